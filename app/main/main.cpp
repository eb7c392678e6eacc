#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordinator/GlimmetApplication.h"
#include "app/main/GlimmetProgram.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/linux/ChildSpawner.h"
#include "app/platform/linux/ProgramSession.h"
#include "app/platform/linux/QuitDeadline.h"
#include "app/platform/linux/QuitSignals.h"
#include "app/platform/linux/ThreadLatency.h"
#include "app/ui/GlimmetIcons.h"
#include "app/update/UpdateSwapJournal.h"
#include "core/config/ConfigStore.h"

namespace {

using glimmet::MemoryLogRing;

// From a quit to the process's end; room is left for the system to take the process down.
constexpr std::chrono::milliseconds quitLimit{1500};

// Glimmet reads other programs' selections and watches input through X11: it needs an X server,
// also under Wayland (XWayland).
bool canReachXDisplay() {
    if (const auto reason = glimmet::LinuxPlatform::unavailableReason()) {
        const std::string message =
            "glimmet: " + *reason + ". Glimmet needs an X11 session (Xorg, or XWayland under Wayland).\n";
        std::fputs(message.c_str(), stderr);
        return false;
    }
    return true;
}

// The diagnostic log also goes to standard error, for the session journal.
void mirrorToStandardError(const MemoryLogRing::LogEntry& entry) {
    std::string line = "glimmet: [";
    for (const char c : glimmet::rawValue(entry.level)) {
        line += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    line += "] [";
    line += glimmet::rawValue(entry.category);
    line += "] ";
    line += MemoryLogRing::printableLine(entry.message);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// The process environment as the updater reads it (its feed address override).
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return environment;
}

}  // namespace

int main(int argc, char** argv) {
    // One heap for every thread, set before any thread allocates. Each thread's heap of its own
    // keeps the holes its short-lived blocks leave between those that stay: the font database, made
    // on the fonts worker with a desktop's thousands of fonts, pinned some 7 MiB there for 3 in use,
    // where the main thread's own allocations fill the shared heap's holes again.
    mallopt(M_ARENA_MAX, 1);
    // The update helper runs the previous copy's own program to put it back in place.
    if (const auto status = glimmet::UpdateSwapJournal::runHelperCommand(argc, argv)) {
        return *status;
    }
    if (!canReachXDisplay()) {
        return 1;
    }
    // Before any thread starts: a group of its own for the scheduler, and the thread that starts
    // children at this priority.
    glimmet::ProgramSession::leaveLaunchersSession();
    glimmet::ChildSpawner::startWithTheProgram();
    // Also under Wayland: the capture works through X11 only.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmet"));
    QApplication::setDesktopFileName(QStringLiteral("glimmet"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(glimmet::glimmetApplicationIcon());

    // Settings, user defaults and the instance lock share the private settings folder.
    const auto configFile = glimmet::ConfigStore::defaultFileURL();
    glimmet::LinuxPlatform platform(configFile.parent_path());
    glimmet::setStandardUserDefaults(platform.userDefaults());
    // Declared before the application, which builds the coordinator with it: the services it builds
    // outlive the coordinator.
    glimmet::GlimmetProgram program(platform, configFile, processEnvironment());
    program.onLog = &mirrorToStandardError;

    glimmet::GlimmetApplication glimmetApp(
        glimmet::GlimmetApplication::parseArguments(QApplication::arguments()),
        program.ports(glimmet::glimmetMenuBarIcon()));
    // From the quit on, the process ends within its bound whatever the bus and the queues hold.
    glimmet::QuitDeadline::prepare(quitLimit);
    const auto quit = [] {
        glimmet::QuitDeadline::arm();
        QApplication::quit();
    };
    glimmetApp.requestQuit = quit;
    glimmetApp.releaseFreeMemory = &glimmet::GlimmetProgram::releaseClosedWindowMemory;
    // Before the instance claims its name: a quit request that comes while it starts is kept and
    // acted on once the event loop runs, instead of killing it without a shutdown.
    // The deadline starts with the signal itself: the main thread may be held when it comes.
    const glimmet::QuitSignals quitSignals(quit, &glimmet::QuitDeadline::arm);
    const auto launch = glimmetApp.finishLaunching();
    if (launch != glimmet::GlimmetApplication::Launch::started) {
        const auto failure = glimmetApp.launchFailure(launch);
        if (failure) {
            std::fputs(failure->c_str(), stderr);
        }
        return failure ? 1 : 0;
    }
    if (!glimmetApp.tray()->isAvailable()) {
        std::fputs(
            "glimmet: this desktop shows no system tray; start Glimmet again to bring its window "
            "forward.\n",
            stderr);
    }
    QObject::connect(&application, &QApplication::aboutToQuit, [&glimmetApp] {
        glimmet::QuitDeadline::arm();
        glimmetApp.tearDown();
    });
    // Starting parses and builds much that it frees again; the allocator keeps those pages until
    // told. Handed back once, at the first turn of the loop, before the tray sits idle.
    QTimer::singleShot(0, [] { malloc_trim(0); });
    // The main thread and the toolkit's own (its display connection's reader, its bus thread)
    // carry input to the capsule: they ask to run as soon as they wake, ahead of CPU-bound work.
    QTimer::singleShot(0, [] { glimmet::ThreadLatency::askForAllThreads(); });
    const int status = QApplication::exec();
    glimmetApp.tearDown();
    return status;
}
