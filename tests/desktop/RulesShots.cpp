// Not a test: draws the settings page's trigger section (idle, and one row recording with its
// requirement note) and the rules page, in both languages and both schemes, to PNG files for a
// person to look at. Run it under Xvfb: tests/desktop/run-under-xvfb rules_shots FOLDER.
#include <QApplication>

#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/ThemedScrollBars.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace glimmet {
namespace {

// Builds a filled disc of one colour on a transparent square. The pixel indices run from 0 to 31,
// so the centre is 15.5, and the radius is 15. At y = 15, x = 0 gives 240.25 + 0.25 = 240.5, not
// below 225 and so outside, while x = 1 gives 210.5 and is inside.
ApplicationIcon shotIcon(QColor color) {
    ApplicationIcon icon{32, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool inside = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 15 * 15;
            // Pushed row by row, top to bottom, so the vector ends with 32 * 32 = 1024 entries, as
            // the declared width and height require.
            icon.argb.push_back(inside ? color.rgba() : 0);
        }
    }
    return icon;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    // Must exist before the first widget is made, and outlives every page below.
    QApplication app(argc, argv);
    // As the main window gives every themed window's scroll bars the theme's look.
    const ThemedScrollBars themedBars;
    shots::PageShotRun run(argc, argv);
    // The surface and the pages are made anew for each style, so the rule changes near the end of
    // one pass don't carry over into the next.
    run.forEachStyle([&](const shots::PageStyle& style) {
        // Bound by the order of PageStyle's members, not by their names: reordering that struct
        // changes what these mean.
        const auto& [language, dark, suffix, monitor, appearance] = style;

        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        surface.configValue.hotkey = {40, 0x900, "⌥⌘K"};
        surface.configValue.dragThresholdPoints = 6;
        surface.configValue.debounceMilliseconds = 35;
        // The three differ in what the surface knows of them: Gedit is in `installed` with an
        // icon, xterm is in `running` without one, and com.utmapp.UTM is in neither.
        surface.configValue.rules.excludedBundleIDs = {"org.gnome.Gedit", "com.utmapp.UTM", "xterm"};
        surface.configValue.rules.excludedBrowserDomains = {"figma.com", "docs.google.com"};
        surface.installed["org.gnome.Gedit"] = {"org.gnome.Gedit", "Text Editor",
                                                shotIcon(QColor(70, 130, 220))};
        surface.running = {
            {"org.mozilla.firefox", "Firefox", shotIcon(QColor(235, 120, 40))},
            {"xterm", "XTerm", std::nullopt},
            {"org.gnome.Nautilus", language == "en" ? "Files" : "文件", shotIcon(QColor(90, 90, 200))},
            {"code", "Visual Studio Code", shotIcon(QColor(40, 140, 220))},
            {"org.libreoffice.LibreOffice", "LibreOffice", std::nullopt},
        };

        SettingsPage settings(surface, SettingsPageDialogs{});
        // Declared after the page it is given, so it is destroyed before that page.
        const GlimmetAppearanceBinding binding(settings, appearance, monitor, run.defaults);
        settings.resize(900, 2600);
        settings.show();
        settings.rebuildNow();
        shots::settle(80);
        // Looks the card up again at each call, so no pointer to it is kept from the idle shot to
        // the recording one. A card that isn't found is reported to the folder and the run goes
        // on.
        const auto grabTrigger = [&](const QString& name) {
            QWidget* card = settings.body()->findChild<QWidget*>(QStringLiteral("settings.trigger"));
            const QString file = QStringLiteral("%1-%2.png").arg(name, suffix);
            if (card == nullptr) {
                run.folder.missing(file);
            } else {
                run.folder.grab(*card, file);
            }
        };
        grabTrigger(QStringLiteral("trigger"));
        // The recorder has to be listening before the key press, and the shot has to come before
        // stopRecording. The callback drops whatever is recorded.
        settings.paletteHotkeyRecorder().startRecording([](const HotkeyConfig&) {});
        surface.keyMonitor.press(40);
        shots::settle(80);
        grabTrigger(QStringLiteral("trigger-recording"));
        settings.paletteHotkeyRecorder().stopRecording();
        settings.hide();

        RulesPage rules(surface, RulesPageDialogs{});
        const GlimmetAppearanceBinding rulesBinding(rules, appearance, monitor, run.defaults);
        rules.resize(900, 1450);
        rules.show();
        rules.rebuildNow();
        shots::settle(80);
        run.folder.grab(rules, QStringLiteral("rules-%1.png").arg(suffix));
        rules.hide();

        // The application picker: while the catalogue reads, then the installed applications.
        {
            // Filled before the picker opens. With the twelve added by the loop the list holds 19
            // applications.
            surface.installedList = {
                fakeInstalledApplication("firefox-esr", "Firefox ESR", "firefox-esr"),
                fakeInstalledApplication("org.gnome.Terminal", "Terminal", "utilities-terminal",
                                         {{"zh_CN", "终端"}}),
                fakeInstalledApplication("org.gnome.TextEditor", "Text Editor", "accessories-text-editor",
                                         {{"zh_CN", "文本编辑器"}}),
                fakeInstalledApplication("org.gnome.Nautilus", "Files", "system-file-manager",
                                         {{"zh_CN", "文件"}}),
                fakeInstalledApplication("libreoffice-writer", "LibreOffice Writer", "libreoffice-writer"),
                fakeInstalledApplication("xterm", "XTerm", "xterm-color"),
                fakeInstalledApplication("no-icon", "Stand-alone Tool", "glimmet-no-such-icon",
                                         {{"zh_CN", "独立工具"}}),
            };
            // Enough of them that the list scrolls, with the theme's bar.
            for (int i = 1; i <= 12; ++i) {
                surface.installedList.push_back(fakeInstalledApplication(
                    "tool" + std::to_string(i), "Utility " + std::to_string(i), "glimmet-no-such-icon"));
            }
            // The window takes ownership of the page, which is why the next line casts it back
            // from page(). Both end with this block, before the rules change below.
            shots::DialogWindow window(style, run, std::make_unique<RulesPage>(surface));
            static_cast<RulesPage&>(window.page()).presentApplicationPicker();
            shots::settle(200);
            if (auto* loading = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                run.folder.grab(*loading, QStringLiteral("dialog-apps-loading-%1.png").arg(suffix));
            }
            // The listing is held back until here, so the loading shot must be taken first.
            surface.answerListings();
            window.shootDialog(run.folder, QStringLiteral("dialog-apps-%1.png").arg(suffix));
        }

        // Only the domain list is emptied: excludedBundleIDs keeps its three entries under the
        // include mode. The changes come before the new page is built from this surface.
        surface.configValue.rules.mode = AppRuleMode::include;
        surface.configValue.rules.enableBrowserDomainRules = false;
        surface.configValue.rules.excludedBrowserDomains.clear();
        RulesPage empty(surface, RulesPageDialogs{});
        const GlimmetAppearanceBinding emptyBinding(empty, appearance, monitor, run.defaults);
        empty.resize(900, 1250);
        empty.show();
        empty.rebuildNow();
        shots::settle(80);
        run.folder.grab(empty, QStringLiteral("rules-empty-%1.png").arg(suffix));
    });
    // The folder received the grabs and the missing cards of all styles, so the exit status comes
    // from it.
    return run.folder.exitCode();
}
