// Not a test: draws the custom actions page and its editor in both languages and both schemes to
// PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb custom_actions_page_shots FOLDER.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/pages/CustomActionEditor.h"
#include "app/pages/CustomActionsPage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace {

std::vector<glimmet::CustomActionConfig> sampleActions(bool zh) {
    using namespace glimmet;
    return {
        CustomActionConfig{.id = "1",
                           .name = zh ? "维基百科搜索" : "Wikipedia Search",
                           .iconName = "globe",
                           .template_ = "https://en.wikipedia.org/w/index.php?search={{text}}"},
        CustomActionConfig{.id = "2",
                           .name = zh ? "统计字数" : "Count Words",
                           .iconName = "",
                           .executionKind = CustomActionExecutionKind::shell,
                           .template_ =
                               "printf %s {{text}} | wc -w\n# a second line that is long enough to be "
                               "cut off at the end of the row with an ellipsis"},
        CustomActionConfig{.id = "3",
                           .name = zh ? "记到备忘录" : "Quick Note",
                           .iconName = "note.text",
                           .executionKind = CustomActionExecutionKind::shortcut,
                           .outputMode = CustomActionOutputMode::silent,
                           .template_ = "Quick Note",
                           .enabled = false},
    };
}

}  // namespace

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        const bool zh = language == "zh-Hans";

        testing_support::FakeControlSurface surface;
        surface.configValue = AppConfig::defaultConfig();
        surface.configValue.language = language;
        // As on a Linux desktop: the shortcut action stays listed and says why it is not offered.
        surface.availability.appleScript = false;
        surface.availability.shortcuts = false;
        CustomActionsPage page(surface);
        const GlimmetAppearanceBinding binding(page, state, monitor, run.defaults);
        // The narrowest page the main window gives.
        page.resize(740, 1300);
        page.show();
        shots::settle(150);
        run.folder.grab(page, QStringLiteral("page-empty-%1.png").arg(suffix));

        surface.configValue.customActions = sampleActions(zh);
        surface.configValue.ecosystem.enablePallidoAction = true;
        surface.configValue.actionOrder.push_back({ActionKind::pallidoSearch, true});
        for (auto& entry : surface.configValue.actionOrder) {
            if (entry.id == ActionKind::pallidoSearch) {
                entry.enabled = true;
            }
        }
        page.model().addQuickTemplate(QuickTemplatePreset::defaultPresets()[1]);
        page.resize(900, 1500);
        shots::settle(150);
        run.folder.grab(page, QStringLiteral("page-list-%1.png").arg(suffix));

        page.presentNewActionEditor();
        shots::settle(150);
        run.folder.grab(*page.editor(), QStringLiteral("editor-new-%1.png").arg(suffix));
        // A shell draft with a name only: the output section and the validation line show.
        page.editor()->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QString());
        page.editor()->reject();
        shots::settle(150);
        page.presentEditor(surface.configValue.customActions[1]);
        shots::settle(150);
        run.folder.grab(*page.editor(), QStringLiteral("editor-shell-%1.png").arg(suffix));
        page.editor()->findChild<QPlainTextEdit*>(QStringLiteral("templateEdit"))->clear();
        shots::settle(150);
        // The validation line is at the form's foot.
        QScrollBar* bar = page.editor()->findChild<QScrollArea*>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        shots::settle(150);
        run.folder.grab(*page.editor(), QStringLiteral("editor-invalid-%1.png").arg(suffix));
        // A script that hands the text to a variable another program runs: refused, naming it.
        page.editor()
            ->findChild<QPlainTextEdit*>(QStringLiteral("templateEdit"))
            ->setPlainText(QStringLiteral("GIT_SSH_COMMAND={{text}} git fetch"));
        shots::settle(150);
        bar->setValue(bar->maximum());
        shots::settle(150);
        run.folder.grab(*page.editor(), QStringLiteral("editor-refused-%1.png").arg(suffix));
        page.editor()->reject();
        shots::settle(150);
    });
    return run.folder.exitCode();
}
