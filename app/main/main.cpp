#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/main/SettingsTestEngines.h"
#include "app/platform/linux/QuitSignals.h"
#include "app/platform/linux/ThreadCpuTime.h"
#include "app/ui/GlimmetIcons.h"
#include "app/update/UpdateSwapJournal.h"

namespace {

using glimmet::MemoryLogRing;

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
    // The update helper runs the previous copy's own program to put it back in place.
    if (const auto status = glimmet::UpdateSwapJournal::runHelperCommand(argc, argv)) {
        return *status;
    }
    if (!canReachXDisplay()) {
        return 1;
    }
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
    glimmet::UserDefaults::setStandard(platform.userDefaults());
    // Built with the coordinator, once this process is the only instance; declared before the
    // application object that owns the coordinator, so it outlives it.
    std::optional<glimmet::LinuxDesktop> desktop;
    // The engines of the settings pages' tests, likewise.
    std::optional<glimmet::SettingsTestEngines> settingsEngines;

    glimmet::GlimmetApplication::Ports ports{
        .lock = platform.makeInstanceLock(),
        .scheduler = platform.scheduler(),
        .channel = platform.makeSingleInstanceChannel(),
        .tray = platform.makeTrayIcon(glimmet::glimmetMenuBarIcon()),
        .appearance = platform.makeSystemAppearance(),
        .makeCoordinator =
            [&](const glimmet::SystemAppearanceMonitor* appearance) {
                glimmet::LinuxDesktop& desktopServices = desktop.emplace(platform, appearance);
                const glimmet::SettingsTestEngines& engines = settingsEngines.emplace(
                    platform, desktopServices.clipboard(), desktopServices.haptic(),
                    glimmet::SettingsTestEngines::Shared{desktopServices.aiServices().keys(),
                                                         desktopServices.aiServices().languageDetector(),
                                                         desktopServices.aiServices().translationCache()});
                auto coordinator =
                    std::make_unique<glimmet::AppCoordinator>(glimmet::AppCoordinator::Services{
                        .configStore = std::make_shared<glimmet::ConfigStoreAdapter>(configFile),
                        .scheduler = platform.scheduler(),
                        .configIOQueue = platform.makeSerialQueue("app.harbisle.glimmet.config-io"),
                        .userDefaults = platform.userDefaults(),
                        .updateQueue = platform.makeSerialQueue("app.harbisle.glimmet.updater"),
                        .environment = processEnvironment(),
                        .updateInstallHost = platform.makeSelfInstallHost(),
                        .updateURLOpener = platform.makeURLOpener(),
                        .permissions = {platform.makeAccessibilityTrust(), platform.makeRemindersAccess(),
                                        platform.makeLoginItemService(), platform.makeSystemSettingsPanes()},
                        .makeSelectionCapture =
                            [&desktopServices](std::function<glimmet::AppConfig()> configProvider,
                                               glimmet::MemoryLogRing& logRing) {
                                return desktopServices.makeSelectionCapture(std::move(configProvider),
                                                                            logRing);
                            },
                        .screens = desktopServices.screens(),
                        .makeCapsuleWindow = desktopServices.capsuleWindowFactory(),
                        .resultBubble = desktopServices.makeResultBubble(),
                        .commandPalette = desktopServices.makeCommandPalette(),
                        .executors = desktopServices.executors(),
                        .streamedActions = desktopServices.makeStreamedActions(),
                        .selectionReplacer = desktopServices.makeSelectionReplacer(),
                        .clipboard = desktopServices.clipboard(),
                        .haptic = desktopServices.haptic(),
                        .mouseLocation = [&desktopServices] { return desktopServices.mouseLocation(); },
                        .settingsTests = engines.services(),
                        .warmupTranslation =
                            [&desktopServices](const glimmet::TranslateConfig& translate) {
                                desktopServices.aiServices().warmupTranslation(translate);
                            },
                        .warmupAI =
                            [&desktopServices](const glimmet::AppConfig& config) {
                                desktopServices.aiServices().warmupAI(config);
                            },
                        .keys = engines.keys(),
                        .translateExecutor = engines.translateExecutor(),
                        .languageDetector = engines.languageDetector(),
                        .onDeviceTranslation = engines.onDeviceTranslation(),
                        .threadCpuTime = &glimmet::currentThreadCpuTime,
                        .capabilities = &platform,
                    });
                QObject::connect(coordinator.get(), &glimmet::AppCoordinator::logAppended,
                                 &mirrorToStandardError);
                return coordinator;
            },
        .applications = platform.makeApplicationCatalogue(),
        .applicationDirectory = platform.makeApplicationDirectory(),
        .localKeys = platform.makeLocalKeyMonitor(),
        .actionsPage = {.programs = platform.makeProgramLauncher(),
                        .urls = platform.makeURLOpener(),
                        .catalogue = platform.makeApplicationCatalogue(),
                        .desktopApps = platform.makeDesktopAppLauncher(),
                        .reminders = platform.makeRemindersStore()},
    };

    glimmet::GlimmetApplication glimmetApp(
        glimmet::GlimmetApplication::parseArguments(QApplication::arguments()), std::move(ports));
    glimmetApp.requestQuit = [] { QApplication::quit(); };
    // Before the instance claims its name: a quit request that comes while it starts is kept and
    // acted on once the event loop runs, instead of killing it without a shutdown.
    const glimmet::QuitSignals quitSignals([] { QApplication::quit(); });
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
    QObject::connect(&application, &QApplication::aboutToQuit, [&glimmetApp] { glimmetApp.tearDown(); });
    const int status = QApplication::exec();
    glimmetApp.tearDown();
    return status;
}
