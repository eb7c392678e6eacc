// Not a test: draws the main window on the overview page, the tray popover, the notice toast, the
// error alert, the logs page and the update banners in both languages and both schemes to PNG files
// for a person to look at. Every state comes from the program's coordinator as it runs: stand-ins
// play the desktop (selections captured, the frontmost application, the accessibility grant, a
// stopped dictd, a task list service), the update feed is a server on 127.0.0.1, and the alert is a
// settings file that cannot be written. Run it under Xvfb: tests/desktop/run-under-xvfb
// control_surface_shots FOLDER.
#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/models/CompositorMonitor.h"
#include "app/pages/MainWindow.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/TrayPopover.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/update/UpdateTestFixtures.h"
#include "tests/desktop/PageShots.h"
#include "tests/desktop/ShotProgram.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// Lets the program's virtual time run past its short delays (a settings write, the logs' refresh,
// a notice's time on screen) and its settings writes happen. The updater's queue runs only when a
// shot says so: a download started stays under way.
void runProgram(shots::ShotProgram& program,
                std::chrono::milliseconds time = std::chrono::milliseconds(800)) {
    for (auto passed = std::chrono::milliseconds(0); passed < time;
         passed += std::chrono::milliseconds(200)) {
        program.scheduler().advance(std::chrono::milliseconds(200));
        program.configQueue().runAll();
        program.scheduler().runPosted();
    }
}

// A day of selections as the capture reports them: a few in each two hours, each with its time,
// and the clipboard put back after each copy but one.
void captureADay(shots::ShotProgram& program) {
    const std::vector<int> perTwoHours{0, 1, 3, 2, 6, 9, 4, 8, 12, 7, 3, 5};
    const auto& callbacks = program.capture().callbacks;
    int count = 0;
    for (const int captures : perTwoHours) {
        for (int i = 0; i < captures; ++i) {
            SelectionContext context;
            context.id = Uuid::random();
            context.text = "harbor " + std::to_string(count);
            context.analysis = TextContextDetector::analyzeWithoutFiles(context.text);
            context.selectionRect = SelectionRect{300, 400, 60, 18};
            context.captureLatencyMs = 9 + (count * 7) % 23;
            callbacks.onSelectionCaptured(context);
            ++count;
        }
        program.scheduler().stepWallClock(2 * 60 * 60);
    }
    for (int i = 0; i < 8; ++i) {
        callbacks.onClipboardRestoreRecorded(i != 5);
    }
}

// The feed offers a newer version with its notes in both languages; the person starts the download.
void startDownloadingAnUpdate(shots::ShotProgram& program, ScriptedHttpServer& feed) {
    UpdateManifest offered = updatetest::manifest("9.4.0", feed.baseURL() + "/Glimmet-9.4.0.tar.gz");
    offered.releaseNotes = LocalizedReleaseNotes::make("更快的划词与新的命令面板。\n其他改进",
                                                       "Faster capture and a new palette.\nMore");
    feed.enqueue(
        ScriptedAnswer::response(200, {{"Content-Type", "application/json"}}, encodeJson(offered).dump()));
    program.surface().checkForUpdates();
    for (int round = 0; round < 10; ++round) {
        program.updateQueue().runAll();
        program.scheduler().runPosted();
    }
    if (const auto* available = program.surface().updateState().as<UpdateState::available>()) {
        // The download waits on the program's update queue: the banner shows it under way.
        program.surface().downloadUpdate(available->info);
        program.scheduler().runPosted();
    } else {
        std::fprintf(stderr, "the feed's update was not offered\n");
    }
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        QTemporaryDir home;
        const std::filesystem::path folder(home.path().toStdString());
        const std::filesystem::path configFile = folder / "config.json";
        ScriptedHttpServer feed;
        shots::ShotProgram program(configFile,
                                   {.environment = {{"GLIMMET_UPDATE_URL", feed.baseURL() + "/feed.json"},
                                                    {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                    {"HOME", folder.string()}},
                                    .dictionaryServer = DictionaryLookup::ServerState::stopped,
                                    .taskLists = true});
        CoordinatorControlSurface& surface = program.surface();
        // A fresh install starts in Chinese; the English shots choose English as a person would.
        surface.updateConfig([&language](AppConfig& c) { c.language = language; });
        surface.recheckDictionaryService();
        runProgram(program);
        GlimmetWindowChrome chrome(program.scheduler());

        // The popover at the first start: no accessibility yet, running, no update.
        TrayPopover popover(surface, program.scheduler(), nullptr);
        const GlimmetAppearanceBinding popoverBinding(popover, state, monitor, run.defaults);
        popover.popUp(QPoint(40, 40));
        shots::settle(200);
        run.folder.save(popover.grab(), QStringLiteral("popover-warning-%1.png").arg(suffix));
        popover.dismiss();
        shots::settle(0);

        // A day's use, then an update being downloaded.
        captureADay(program);
        startDownloadingAnUpdate(program, feed);

        // The overview with everything it can show: permission card, banner, counters.
        MainWindow window(surface);
        const GlimmetAppearanceBinding binding(window, state, monitor, run.defaults, &chrome);
        window.resize(1120, 900);
        window.show();
        program.coordinator().setMainWindowVisible(true);
        // The check's notice has had its time.
        runProgram(program, AppCoordinator::noticeDuration + std::chrono::milliseconds(400));
        // The first page fades in.
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("overview-%1.png").arg(suffix));

        // The rows of the services behind reminders and the dictionary, tall enough to show them:
        // the task lists found, dictd installed but stopped.
        window.resize(1120, 1500);
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("overview-services-%1.png").arg(suffix));
        window.resize(1120, 900);
        shots::settle(300);

        // The toast over the page: the settings exported and read back in.
        surface.importConfigData(surface.exportConfigData());
        shots::settle(200);
        run.folder.save(window.grab(), QStringLiteral("toast-%1.png").arg(suffix));
        surface.clearNotice();

        // The start's warning of settings that did not read, as the coordinator words it.
        const std::string resetWarning =
            language == "en"
                ? "2 settings of the settings file could not be read and took the default: "
                  "translate.openAIModel, hotkey. Every other setting is kept; the file as written is kept "
                  "at /home/ann/.config/Glimmet/config.corrupt.1740816000250.json"
                : "设置文件中有 2 项无法读取，已恢复为默认值：translate.openAIModel, "
                  "hotkey。其余设置均已保留，"
                  "原文件已另存为：/home/ann/.config/Glimmet/config.corrupt.1740816000250.json";
        program.coordinator().showWarningNotice(resetWarning, AppCoordinator::startupWarningDuration);
        shots::settle(200);
        run.folder.save(window.grab(), QStringLiteral("toast-settings-reset-%1.png").arg(suffix));
        surface.clearNotice();
        // As at a start: the warning stands before the window is made, which takes its scheme after.
        program.coordinator().showWarningNotice(resetWarning, AppCoordinator::startupWarningDuration);
        {
            MainWindow atStart(surface);
            const GlimmetAppearanceBinding atStartBinding(atStart, state, monitor, run.defaults, &chrome);
            atStart.resize(1120, 900);
            atStart.show();
            shots::settle(600);
            run.folder.save(atStart.grab(),
                            QStringLiteral("toast-settings-reset-at-start-%1.png").arg(suffix));
        }
        surface.clearNotice();

        // The alert, from the screen (it is a window of its own): a switch flipped while the
        // settings file's place is taken by a folder, so the write fails.
        std::filesystem::remove(configFile);
        std::filesystem::create_directories(configFile / "taken");
        surface.toggleClipboardProtection();
        runProgram(program);
        // The window manager maps it a moment later.
        shots::settle(600);
        run.folder.save(window.screen()->grabWindow(0), QStringLiteral("alert-%1.png").arg(suffix));
        surface.clearError();
        std::filesystem::remove_all(configFile);
        surface.toggleClipboardProtection();
        runProgram(program);
        shots::settle(0);

        // The logs page with what the program wrote so far, then narrowed to one category.
        surface.selectPage(MainPage::logs);
        runProgram(program);
        // The page fades in.
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("logs-%1.png").arg(suffix));
        // At the smallest window the chips wrap: each stays whole and clickable.
        window.resize(MainWindow::minimumWindowSize);
        shots::settle(150);
        run.folder.save(window.grab(), QStringLiteral("logs-minimum-%1.png").arg(suffix));
        window.resize(1120, 900);
        shots::settle(0);
        if (auto* lifecycle = window.findChild<QAbstractButton*>(QStringLiteral("logs.chip.lifecycle"))) {
            lifecycle->click();
        } else {
            run.folder.missing(QStringLiteral("logs-filtered-%1.png").arg(suffix));
        }
        shots::settle(0);
        run.folder.save(window.grab(), QStringLiteral("logs-filtered-%1.png").arg(suffix));
        // The translate page keeps its scroll bar shown: it takes the theme's colours.
        surface.selectPage(MainPage::translate);
        shots::settle(600);
        run.folder.save(window.grab(), QStringLiteral("translate-%1.png").arg(suffix));
        surface.selectPage(MainPage::overview);
        shots::settle(0);
        window.hide();
        program.coordinator().setMainWindowVisible(false);

        // The popover with accessibility granted, paused for a quarter of an hour, a text editor in
        // front and the update downloading.
        program.trust().grantOnPrompt = true;
        surface.requestAccessibilityPrompt();
        surface.pauseTemporarily(15);
        program.capture().callbacks.onFrontmostAppChanged(std::string("org.gnome.TextEditor"),
                                                          std::string("Text Editor"));
        runProgram(program);
        popover.popUp(QPoint(40, 40));
        shots::settle(200);
        run.folder.save(popover.grab(), QStringLiteral("popover-%1.png").arg(suffix));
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
