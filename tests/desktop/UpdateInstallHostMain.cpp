// The program side of the self-update test: an updater on the real Linux host that checks the
// loopback feed, downloads, installs and quits, or reports what an earlier failed relaunch left.
// Everything it does goes to the report file named by GLIMMET_TEST_REPORT.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/linux/LinuxSelfInstallHost.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/update/UpdateManager.h"
#include "app/update/UpdateSigningKey.h"
#include "app/update/UpdateSwapJournal.h"
#include "core/net/HttpSession.h"

// Read by processEnvironment to hand the manager the environment this process was started with.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

// Opens, appends and closes for each line, because several processes write to the same file one
// after another and each line must be there before the next process starts. Without the variable
// nothing is written.
void report(const std::string& line) {
    if (const char* file = std::getenv("GLIMMET_TEST_REPORT")) {
        std::ofstream(file, std::ios::app) << line << "\n";
    }
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign only, so a value may contain more of them: "KEY=ab=="
        // gives "KEY" and "ab==".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return environment;
}

}  // namespace

// One program with three roles: a helper command that ends at once, a start after a failed install
// that reports the error, and a normal start that runs the update from check to install.
int main(int argc, char** argv) {
    // Must come first: a helper run then needs no QApplication and leaves no "old started" line in
    // the report.
    if (const auto status = glimmet::UpdateSwapJournal::runHelperCommand(argc, argv)) {
        return *status;
    }
    QApplication application(argc, argv);
    report("old started " + std::to_string(::getpid()));
    const char* keyText = std::getenv("GLIMMET_TEST_UPDATE_KEY");
    glimmet::HttpSessionOptions options;
    // The feed is on the loopback interface, so a proxy set on the machine must not get in
    // between.
    options.proxyMode = glimmet::HttpProxyMode::none;
    const auto running = glimmet::SemanticVersion::parse("1.2.0").value_or(glimmet::SemanticVersion{});
    glimmet::UpdateManager manager(
        [] {
            // Has to agree with the version in the installed bundle's descriptor and stay below
            // the offered 1.3.0.
            return glimmet::UpdateManager::RunningVersion{"1.2.0", std::nullopt};
        },
        glimmet::UpdateManager::Ports{std::make_shared<glimmet::QtScheduler>(),
                                      std::make_shared<glimmet::ThreadSerialQueue>("updater"),
                                      std::make_shared<glimmet::MemoryUserDefaults>(),
                                      std::make_shared<glimmet::LinuxSelfInstallHost>(), nullptr,
                                      glimmet::decodeUpdateSigningKey(keyText != nullptr ? keyText : "")},
        processEnvironment(),
        std::make_shared<const glimmet::UpdateFeedClient>(glimmet::UpdateFeedClient::withDefaults(
            std::make_shared<glimmet::HttpSession>(options), running)));
    manager.configProvider = [] {
        auto config = glimmet::AppConfig::defaultConfig();
        // The test compares the error with its English text, so the language is fixed.
        config.language = "en";
        return config;
    };
    // Set before reportLastInstallResult, whose log line the test looks for.
    manager.onLog = [](glimmet::UpdateManager::LogLevel, std::string message) { report("log: " + message); };

    manager.reportLastInstallResult();
    if (const auto* failed = manager.state().as<glimmet::UpdateState::error>()) {
        report("error: " + failed->message);
        // Ends before any check is made, so the restored copy does not try the same update again.
        return 0;
    }
    QObject::connect(&manager, &glimmet::UpdateManager::stateChanged, [&manager] {
        const auto& state = manager.state();
        // No exit is called for this state. The calls to exit in this file pass 1 or 2, so a
        // status of 0 comes from the quit that the install brings about.
        if (state.is<glimmet::UpdateState::readyToInstall>()) {
            manager.installAndRelaunch();
        } else if (const auto* failed = state.as<glimmet::UpdateState::error>()) {
            report("error: " + failed->message);
            QApplication::exit(1);
        } else if (const auto* manual = state.as<glimmet::UpdateState::manualInstallRequired>()) {
            report("manual: " + std::string(glimmet::rawValue(manual->reason)));
            QApplication::exit(1);
        }
    });
    manager.checkForUpdates(true, [&manager] {
        // The download starts here and its outcome arrives through the stateChanged handler above.
        if (manager.state().is<glimmet::UpdateState::available>()) {
            manager.downloadUpdate();
        } else {
            report("no update offered");
            QApplication::exit(1);
        }
    });
    // Shorter than the 30 seconds the test waits, so a stall ends with this line in the report.
    QTimer::singleShot(20000, [] {
        report("timed out");
        QApplication::exit(2);
    });
    const int status = QApplication::exec();
    // The manager is stopped before the last line is written, so "old exiting" closes this
    // process's part of the report.
    manager.stop();
    report("old exiting " + std::to_string(status));
    return status;
}
