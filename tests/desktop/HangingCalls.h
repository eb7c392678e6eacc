// Hand-wired, not GlimmetProgram: the real LinuxPlatform and LinuxDesktop (the program's own
// bubble, executors, clipboard and key store) under an AppCoordinator built here with a settings
// store in memory, in a settings folder of their own; no window, tray or capture. Then the three
// calls that wait for a peer: saving an API key (the keyring), showing a file (the file manager) and
// reading the bubble aloud (speech). With SilentPeers none of them ever answers. Needs a
// QApplication on a real X server and a session bus (run-under-xvfb).
#pragma once

#include <QObject>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/executors/ExecutorTable.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/StandardUserDefaults.h"
#include "tests/app/coordinator/FakeConfigStore.h"

namespace glimmet::rig {

class HangingCalls {
  public:
    explicit HangingCalls(const std::filesystem::path& folder) : folder_(folder), platform_(folder) {
        std::ofstream(folder_ / "shown.txt") << "x";
        // The string lookup reads the interface language from here, as in the program.
        setStandardUserDefaults(platform_.userDefaults());
        desktop_ = std::make_unique<LinuxDesktop>(platform_, nullptr);
        auto bubblePort = desktop_->makeResultBubble();
        bubble_ = static_cast<PanelResultBubble*>(bubblePort.get());
        config_.language = "en";
        coordinator_ = std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(config_),
            .scheduler = platform_.scheduler(),
            .configIOQueue = platform_.makeSerialQueue("hanging.config-io"),
            .userDefaults = platform_.userDefaults(),
            .updateQueue = platform_.makeSerialQueue("hanging.updater"),
            .environment = {{"GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json"}},
            .resultBubble = std::move(bubblePort),
            .executors = desktop_->executors(),
            .clipboard = desktop_->clipboard(),
            .haptic = desktop_->haptic(),
            .keys = desktop_->aiServices().keys(),
        });
        surface_ = std::make_unique<CoordinatorControlSurface>(*coordinator_, *platform_.scheduler());
        QObject::connect(&speech(), &BubbleSpeechController::speakingChanged,
                         [this](bool speaking) { speechEnded = !speaking; });
    }

    // The three, one after the other, each as a click would start it.
    void start() {
        surface_->saveAPIKey("sk-waiting", KeyAccount::aiAPIKey, [this](const KeyOperationOutcome& outcome) {
            keyReports.push_back(outcome.kind);
        });
        ActionDescriptor reveal;
        reveal.kind = ActionKind::revealInFileManager;
        SelectionContext context;
        context.analysis.filePaths = {(folder_ / "shown.txt").string()};
        desktop_->executors()
            ->executorFor(ActionKind::revealInFileManager)
            ->execute(ActionExecutionRequest{reveal, context, {}, config_},
                      [this](ActionExecutionResult result) { revealed = std::move(result); });
        speech().toggle("Read this aloud.", std::string("en"));
    }

    bool keySaveEnded() const {
        return !keyReports.empty() && keyReports.back() != KeyOperationOutcome::Kind::unanswered;
    }
    // How many of the three have ended.
    int ended() const { return (keySaveEnded() ? 1 : 0) + (revealed ? 1 : 0) + (speechEnded ? 1 : 0); }

    CoordinatorControlSurface& surface() { return *surface_; }
    BubbleSpeechController& speech() { return bubble_->controller().speechController(); }

    std::vector<KeyOperationOutcome::Kind> keyReports;
    std::optional<ActionExecutionResult> revealed;
    bool speechEnded = false;

  private:
    const std::filesystem::path folder_;
    AppConfig config_ = AppConfig::defaultConfig();
    const LinuxPlatform platform_;
    std::unique_ptr<LinuxDesktop> desktop_;
    PanelResultBubble* bubble_ = nullptr;
    std::unique_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<CoordinatorControlSurface> surface_;
};

}  // namespace glimmet::rig
