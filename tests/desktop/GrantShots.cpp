// Not a test: what the overview (with the sidebar), the settings page's permission and trigger
// sections and the tray popover say before and after the accessibility grant, with the trigger
// hotkey taken by another program, and in a Wayland session, in both languages and both schemes,
// to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb grant_shots FOLDER.
#include <QApplication>
#include <QScrollArea>

#include "app/pages/MainWindow.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/TrayPopover.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        VirtualScheduler scheduler;
        GlimmetWindowChrome chrome(scheduler);
        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        surface.metricsValue.todayTriggerCount = 12;
        surface.metricsValue.averageLatencyMs = 21.0;
        MainWindow window(surface);
        const GlimmetAppearanceBinding binding(window, state, monitor, run.defaults, &chrome);
        scheduler.runPosted();
        window.resize(1120, 900);
        window.show();
        shots::settle(600);
        TrayPopover popover(surface, scheduler, nullptr);
        const GlimmetAppearanceBinding popoverBinding(popover, state, monitor, run.defaults);

        // Each moment: the overview, the settings page at its permissions and at its trigger
        // section, and the popover.
        const auto shoot = [&](const QString& moment) {
            surface.publishPage(MainPage::overview);
            surface.publish();
            shots::settle(600);
            run.folder.save(window.grab(), QStringLiteral("overview-%1-%2.png").arg(moment, suffix));
            surface.publishPage(MainPage::settings);
            shots::settle(600);
            for (const char* section : {"settings.permissions", "settings.trigger"}) {
                auto* scroll = window.page()->findChild<QScrollArea*>();
                auto* card = window.page()->findChild<QWidget*>(QString::fromLatin1(section));
                if (scroll != nullptr && card != nullptr) {
                    scroll->ensureWidgetVisible(card, 0, 0);
                }
                shots::settle(100);
                run.folder.save(window.grab(),
                                QStringLiteral("%1-%2-%3.png")
                                    .arg(QString::fromLatin1(section).replace('.', '-'), moment, suffix));
            }
            popover.popUp(QPoint(40, 40));
            shots::settle(0);
            run.folder.save(popover.grab(), QStringLiteral("popover-%1-%2.png").arg(moment, suffix));
            popover.dismiss();
        };
        surface.trusted = false;
        surface.hotkeyRefused = true;
        shoot(QStringLiteral("before"));
        surface.trusted = true;
        shoot(QStringLiteral("after"));
        // A Wayland session, where no grant can help: no surface offers one.
        surface.trusted = false;
        surface.hotkeyRefused = false;
        surface.blockedBySession = true;
        shoot(QStringLiteral("wayland"));
    });
    return run.folder.exitCode();
}
