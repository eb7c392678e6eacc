// Not a test: draws the main window on the overview page, the tray popover, the notice toast, the
// error alert and the update banners in both languages and both schemes to PNG files for a person
// to look at. Run it under Xvfb: tests/desktop/run-under-xvfb control_surface_shots FOLDER.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/models/CompositorMonitor.h"
#include "app/pages/MainWindow.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/TrayPopover.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace glimmet {
namespace {

UpdateState downloadingUpdate() {
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0";
    info.manifest.releaseNotes = LocalizedReleaseNotes::make("更快的划词与新的命令面板。\n其他改进",
                                                             "Faster capture and a new palette.\nMore");
    return UpdateState{UpdateState::downloading{.info = info, .progress = 0.125}};
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        VirtualScheduler scheduler;
        GlimmetWindowChrome chrome(scheduler);

        // The overview with everything it can show: permission card, banner, counters.
        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        surface.trusted = false;
        surface.update = downloadingUpdate();
        surface.metricsValue.todayTriggerCount = 42;
        surface.metricsValue.averageLatencyMs = 18.4;
        surface.metricsValue.clipboardRestoreSuccessCount = 7;
        surface.metricsValue.clipboardRestoreTotalCount = 8;
        surface.metricsValue.sparklineSamples = {0, 1, 3, 2, 6, 9, 4, 8, 12, 7, 3, 5};
        MainWindow window(surface);
        const GlimmetAppearanceBinding binding(window, state, monitor, run.defaults, &chrome);
        scheduler.runPosted();
        window.resize(1120, 900);
        window.show();
        // The first page fades in.
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("overview-%1.png").arg(suffix));

        // The rows of the services behind reminders and the dictionary, tall enough to show them:
        // the task lists found, dictd installed but stopped.
        surface.remindersState = RemindersServiceState::available;
        surface.dictionaryService = DictionaryServiceState::stopped;
        surface.publish();
        window.resize(1120, 1500);
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("overview-services-%1.png").arg(suffix));
        window.resize(1120, 900);
        shots::settle(300);

        // The toast over the page.
        surface.publishNotice(language == "en" ? "Copied to the clipboard" : "已复制到剪贴板");
        shots::settle(0);
        run.folder.save(window.grab(), QStringLiteral("toast-%1.png").arg(suffix));
        surface.publishNotice(std::nullopt);

        // The alert, from the screen (it is a window of its own).
        surface.publishError(language == "en" ? "The settings file could not be written."
                                              : "设置文件无法写入。");
        // A window of its own: the window manager maps it a moment later.
        shots::settle(600);
        run.folder.save(window.screen()->grabWindow(0), QStringLiteral("alert-%1.png").arg(suffix));
        surface.clearError();
        shots::settle(0);

        // The logs page with a row of every level, then narrowed to nothing.
        using Level = MemoryLogRing::LogLevel;
        using Category = MemoryLogRing::LogCategory;
        surface.ring.append(Level::info, Category::lifecycle,
                            "Glimmet 0.3.2 started (accessibility: granted)");
        surface.ring.append(Level::debug, Category::engine,
                            "Selection captured (42 chars) via accessibility");
        surface.ring.append(Level::info, Category::translate, "Translated 42 chars with DeepL in 318 ms");
        surface.ring.append(Level::warning, Category::clipboard,
                            "Clipboard restore skipped: the clipboard changed meanwhile");
        surface.ring.append(Level::error, Category::ai,
                            "Request failed: HTTP 401 from the endpoint\nCheck the API key");
        surface.publishPage(MainPage::logs);
        // The page fades in.
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("logs-%1.png").arg(suffix));
        // At the smallest window the chips wrap: each stays whole and clickable.
        window.resize(MainWindow::minimumWindowSize);
        shots::settle(150);
        run.folder.save(window.grab(), QStringLiteral("logs-minimum-%1.png").arg(suffix));
        window.resize(1120, 900);
        shots::settle(0);
        if (auto* rules = window.findChild<QWidget*>(QStringLiteral("logs.chip.rules"))) {
            static_cast<QAbstractButton*>(rules)->click();
        }
        shots::settle(0);
        run.folder.save(window.grab(), QStringLiteral("logs-filtered-%1.png").arg(suffix));
        surface.ring.clear();
        // The translate page keeps its scroll bar shown: it takes the theme's colours.
        surface.publishPage(MainPage::translate);
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("translate-%1.png").arg(suffix));
        surface.publishPage(MainPage::overview);
        shots::settle(0);
        window.hide();

        // The popover: a timed pause, a frontmost application and the update banner.
        testing_support::FakeControlSurface popoverSurface;
        popoverSurface.configValue.language = language;
        popoverSurface.configValue.triggerMode = TriggerMode::paused;
        popoverSurface.resumeDate = Date::fromUnixSeconds(1767312900);  // 00:15 UTC
        popoverSurface.frontmostID = "org.gnome.TextEditor";
        popoverSurface.frontmostName = "Text Editor";
        popoverSurface.update = downloadingUpdate();
        TrayPopover popover(popoverSurface, scheduler, nullptr);
        const GlimmetAppearanceBinding popoverBinding(popover, state, monitor, run.defaults);
        shots::settle(0);
        popover.popUp(QPoint(40, 40));
        shots::settle(0);
        run.folder.save(popover.grab(), QStringLiteral("popover-%1.png").arg(suffix));
        popover.dismiss();
        // Without Accessibility, running, no update.
        popoverSurface.trusted = false;
        popoverSurface.configValue.triggerMode = TriggerMode::auto_;
        popoverSurface.resumeDate.reset();
        popoverSurface.update = UpdateState{};
        popover.popUp(QPoint(40, 40));
        shots::settle(0);
        run.folder.save(popover.grab(), QStringLiteral("popover-warning-%1.png").arg(suffix));
        popover.dismiss();
        shots::settle(0);

        // As the screen shows it without a compositor (this X server runs none): cut to its body,
        // its corners show the desktop.
        FakeCompositorWatch noCompositor(false);
        const CompositorMonitor compositor(noCompositor);
        popover.followCompositor(compositor);
        popover.popUp(QPoint(40, 40));
        // A window of its own: the window manager maps it a moment later.
        shots::settle(600);
        run.folder.save(popover.screen()->grabWindow(0, 20, 20, popover.width() + 40, popover.height() + 40),
                        QStringLiteral("popover-screen-%1.png").arg(suffix));
        popover.dismiss();
        shots::settle(0);
    });
    return run.folder.exitCode();
}
