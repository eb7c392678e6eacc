/*
 * Lays out the whole drawer once, in the constructor, from the config passed in and the active
 * target taken from it. The header pairs that target's badges and description with a picker, a
 * desktop target adds two switches, and the footer leads to the full AI settings. Data goes one
 * way afterwards: the picker, switches and link call the model, and nothing here reads the config
 * again. The callbacks hold the model by reference, so it must outlive the drawer.
 */
#include "app/pages/AskAIDrawer.h"

#include "app/models/ActionsPageTexts.h"
#include "app/models/AskAIDrawerModel.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/pages/DrawerRows.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

AskAIDrawer::AskAIDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                         bool isActiveTargetInstalled) {
    setObjectName(QStringLiteral("drawer.askAI"));
    const bool zh = model.isChineseUI();
    const AskAITargetConfig active = config.ai.activeAskAITarget();
    // Decides two things below: the installed badge and the pair of switches exist only for a
    // desktop target. For the other launch modes these widgets are not created at all, so a lookup
    // by their object names finds nothing.
    const bool desktop = active.launchMode == AskAILaunchMode::desktopApp;
    QBoxLayout& column = DrawerRows::column(*this);

    QBoxLayout* header = addRow(column, 12);
    QBoxLayout* texts = addColumn(*header, 3);
    QBoxLayout* title = addRow(*texts, 6);
    addTo<SurfaceLabel>(*title, QString::fromUtf8(zh ? "默认问 AI 目标" : "Default Ask AI Target"), 12.5,
                        QFont::DemiBold, theme.inkStrong());
    addTo<GlimmetBadge>(*title, DrawerRows::text(AskAIDrawerModel::kindLabel(active.launchMode, zh)), false,
                        false)
        ->setObjectName(QStringLiteral("askAIKindBadge"));
    if (desktop) {
        addTo<GlimmetBadge>(
            *title, DrawerRows::text(AskAIDrawerModel::installedBadge(active, isActiveTargetInstalled, zh)),
            !isActiveTargetInstalled, true)
            ->setObjectName(QStringLiteral("askAIInstalledBadge"));
    }
    title->addStretch(1);
    // The text comes with a warning flag, which picks the ink of the label: warning ink when it is
    // set, muted otherwise.
    const auto description = AskAIDrawerModel::description(active, isActiveTargetInstalled,
                                                           ActionsPageTexts::effectiveModelName(config), zh);
    addTo<SurfaceLabel>(*texts, DrawerRows::text(description.text), 11, QFont::Normal,
                        description.warning ? theme.warningInk() : theme.muted(), false, true)
        ->setObjectName(QStringLiteral("askAIDescription"));
    // The text column takes the spare width, which keeps the picker at the right edge and gives
    // the description room to wrap.
    header->setStretchFactor(texts, 1);
    // Each entry pairs the text shown with the target's id. The callback receives an id, so two
    // targets with the same label still lead to different choices.
    std::vector<DrawerMenuPicker::Entry> entries;
    for (const AskAITargetConfig& target : AskAIDrawerModel::selectableTargets(config.ai)) {
        entries.push_back({DrawerRows::text(AskAIDrawerModel::entryText(target, zh)), target.id});
    }
    addTo<DrawerMenuPicker>(*header, theme, std::move(entries), active.id, 185, 245,
                            [&model](const std::string& id) { model.chooseAskAITarget(id); })
        ->setObjectName(QStringLiteral("askAIPicker"));

    if (desktop) {
        DrawerRows::divider(column, theme);
        const auto submit = AskAIDrawerModel::autoSubmitTexts(zh);
        // The switch starts from the stored value of the active target. The setter gets only the
        // new value and no target id, so which target it changes is up to the model.
        DrawerRows::switchRow(column, theme, DrawerRows::text(submit.title),
                              DrawerRows::text(submit.description), active.autoSubmit,
                              [&model](bool value) { model.setAskAIAutoSubmit(value); })
            ->setObjectName(QStringLiteral("askAIAutoSubmit"));
        const auto newChat = AskAIDrawerModel::newChatTexts(zh);
        DrawerRows::switchRow(column, theme, DrawerRows::text(newChat.title),
                              DrawerRows::text(newChat.description), active.sendNewChatShortcut,
                              [&model](bool value) { model.setAskAISendNewChatShortcut(value); })
            ->setObjectName(QStringLiteral("askAINewChat"));
    }

    DrawerRows::divider(column, theme);
    QBoxLayout* footer = addRow(column, 8);
    addTo<SurfaceSymbol>(*footer, "sparkles", 11, SymbolWeight::medium, theme.teal());
    auto* note = addTo<SurfaceLabel>(
        *footer,
        QString::fromUtf8(
            zh ? "管理自定义 AI 桌面应用、网页模板、预设提示词与内置流式 API。"
               : "Manage custom desktop apps, web templates, prompt prefixes, and built-in streaming API."),
        11, QFont::Normal, theme.subtle(), false, true);
    footer->setStretchFactor(note, 1);
    auto* link = addTo<GlimmetButton>(
        *footer, QString::fromUtf8(zh ? "打开 AI 助手完整配置 →" : "Open Full AI Settings →"),
        GlimmetButtonStyle::quiet, true);
    link->setObjectName(QStringLiteral("openAISettings"));
    // The drawer is the connection's context, so the link stops working with the drawer, while the
    // lambda itself needs only the model.
    connect(link, &QAbstractButton::clicked, this, [&model] { model.openAIPage(); });
}

}  // namespace glimmet
