/*
 * Lays out the terminal drawer from top to bottom in its constructor: the target terminal with its
 * status and picker, the run mode, two switches and a note. What it shows comes from the config
 * and program passed in, while user choices leave through the model's setters. The handlers here
 * don't touch the drawer's widgets, so the status line and note keep the text they were built
 * with. They hold the model by reference, so it must outlive the drawer.
 */
#include "app/pages/TerminalDrawer.h"

#include "app/executors/TerminalPrograms.h"
#include "app/models/ActionsPageTexts.h"
#include "app/models/TerminalDrawerModel.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/pages/DrawerRows.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// Decodes the chosen text as UTF-8, which the Chinese literals need.
QString terminalText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

}  // namespace

TerminalDrawer::TerminalDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                               const std::optional<std::string>& program) {
    // An empty program is the sign that the terminal is not installed; it switches the dot and the
    // status text to the warning colours.
    const bool isTerminalInstalled = program.has_value();
    setObjectName(QStringLiteral("drawer.terminal"));
    const bool zh = model.isChineseUI();
    const TerminalConfig& terminal = config.terminal;
    QBoxLayout& column = DrawerRows::column(*this);

    // Target application with its installed line.
    QBoxLayout* appRow = addRow(column, 12);
    QBoxLayout* labels = addColumn(*appRow, 2);
    addTo<SurfaceLabel>(*labels, terminalText(zh, "目标终端应用", "Target Terminal App"), 12.5,
                        QFont::DemiBold, theme.inkStrong());
    QBoxLayout* status = addRow(*labels, 5);
    addTo<GlimmetStatusDot>(*status, isTerminalInstalled ? theme.success() : theme.warning(), 6);
    addTo<SurfaceLabel>(*status, DrawerRows::text(TerminalDrawerModel::statusText(terminal.app, program, zh)),
                        11, QFont::Normal, isTerminalInstalled ? theme.muted() : theme.warningInk())
        ->setObjectName(QStringLiteral("terminalStatus"));
    // Keeps the dot and its text together at the left when the column is wider than they are.
    status->addStretch(1);
    appRow->setStretchFactor(labels, 1);
    // The former default is no Linux program; a stored one shows as the desktop's terminal it runs in, and
    // stays stored until another choice is made.
    std::vector<DrawerMenuPicker::Entry> entries;
    // Lists just the terminals that stand for themselves. One that effective() maps to another is
    // skipped, so it can be stored but not chosen.
    for (const TerminalApp app : allCases<TerminalApp>()) {
        if (app != TerminalPrograms::effective(app)) {
            continue;
        }
        // The first text is shown in the interface language; the second is the raw value that
        // comes back to the handler as the tag.
        entries.push_back({DrawerRows::text(std::string(displayName(app, zh))), std::string(rawValue(app))});
    }
    // Selects by the effective terminal, because the raw value of a mapped one has no entry in the
    // list. Showing it this way writes nothing; the model is called only from the handler.
    addTo<DrawerMenuPicker>(*appRow, theme, std::move(entries),
                            std::string(rawValue(TerminalPrograms::effective(terminal.app))), 150, 190,
                            [&model](const std::string& tag) {
                                // A tag that matches no terminal is ignored and leaves the setting
                                // alone.
                                if (const auto app = fromRawValue<TerminalApp>(tag)) {
                                    model.setTerminalApp(*app);
                                }
                            })
        ->setObjectName(QStringLiteral("terminalPicker"));

    // Run mode.
    QBoxLayout* modeRow =
        DrawerRows::settingRow(column, theme, terminalText(zh, "执行方式", "Execution Mode"),
                               terminalText(zh, "按住 Alt 点击可仅粘贴命令而不执行",
                                            "Hold Alt while clicking to paste without pressing Enter"));
    std::vector<TerminalRunMode> modes(allCases<TerminalRunMode>().begin(),
                                       allCases<TerminalRunMode>().end());
    // Starts on the stored mode. The title callback captures zh by value, so it can still be
    // called after the constructor has returned.
    addTo<GlimmetModePill<TerminalRunMode>>(
        *modeRow, modes, terminal.runMode,
        [zh](const TerminalRunMode& mode) {
            return DrawerRows::text(ActionsPageTexts::runModeTitle(mode, zh));
        },
        std::function<void(const TerminalRunMode&)>(
            [&model](const TerminalRunMode& mode) { model.setTerminalRunMode(mode); }))
        ->setObjectName(QStringLiteral("runModePill"));

    DrawerRows::divider(column, theme);
    // Both switch rows start from the config and pass the new state straight to their own model
    // setter.
    DrawerRows::switchRow(
        column, theme,
        terminalText(zh, "高危命令执行前二次确认", "Confirm Dangerous Commands Before Running"),
        terminalText(zh, "识别到 rm -rf / sudo / dd / mkfs 等破坏性命令时，先在胶囊内二次点击确认",
                     "Requires an in-capsule second tap for destructive commands like rm -rf, "
                     "sudo, or dd"),
        terminal.confirmDangerousCommands, [&model](bool value) { model.setConfirmDangerousCommands(value); })
        ->setObjectName(QStringLiteral("confirmDangerous"));
    DrawerRows::switchRow(
        column, theme, terminalText(zh, "仅在识别到命令特征时显示", "Show Only for Detected Shell Commands"),
        terminalText(zh, "关闭时所有 5 行以内的短文本都会显示终端动作；开启后仅命令行文本显示",
                     "When off, any short selection (≤5 lines) offers Terminal; when on, only "
                     "shell-like commands trigger it"),
        terminal.showOnlyForCommands, [&model](bool value) { model.setShowOnlyForCommands(value); })
        ->setObjectName(QStringLiteral("showOnlyForCommands"));

    // How the chosen terminal is driven here.
    QBoxLayout* note = addRow(column, 8);
    note->setContentsMargins(0, 2, 0, 0);
    auto* symbol = addTo<SurfaceSymbol>(*note, "terminal", 11, SymbolWeight::medium, theme.subtle());
    // Keeps the symbol beside the first line when the note wraps onto several.
    note->setAlignment(symbol, Qt::AlignTop);
    // The note is asked for with the stored terminal, as the status text is, and not with the
    // effective one the picker shows.
    auto* noteText =
        addTo<SurfaceLabel>(*note, DrawerRows::text(TerminalDrawerModel::deliveryNote(terminal.app, zh)), 11,
                            QFont::Normal, theme.subtle(), false, true);
    noteText->setObjectName(QStringLiteral("terminalNote"));
    // Gives the wrapping text the rest of the row's width.
    note->setStretchFactor(noteText, 1);
}

}  // namespace glimmet
