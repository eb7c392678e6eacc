#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/capture/KeyTargetReader.h"
#include "app/executors/ActionExecutionRequest.h"
#include "app/executors/ActionExecutionResult.h"
#include "app/executors/TransientPaste.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/DesktopAppLauncher.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/AskAITargetConfig.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// Delivers a prompt to a desktop AI application: starts or activates it, waits until it is in
// front, optionally presses its new-chat key, pastes through the clipboard and optionally presses
// Return. Before the first keystroke the synthetic-key rule is asked about the application in
// front, and without its yes none goes out; every keystroke goes out only while the application
// is still in front. Main thread; the waits are timed calls on the scheduler, the rule's reads run
// on the reader's queue.
class DesktopAIHandOff {
  public:
    static constexpr std::chrono::milliseconds activationDeadlineRunning{1500};
    static constexpr std::chrono::milliseconds activationDeadlineLaunched{3500};
    static constexpr std::chrono::milliseconds frontmostPollInterval{40};
    // An activation request that did not bring the window forward is repeated no faster than this.
    static constexpr std::chrono::milliseconds activationRetryInterval{500};
    static constexpr std::chrono::milliseconds settleRunning{140};
    static constexpr std::chrono::milliseconds settleLaunched{550};
    static constexpr std::chrono::milliseconds newChatWait{220};
    static constexpr std::chrono::milliseconds beforePaste{35};
    static constexpr std::chrono::milliseconds beforeReturn{60};

    static constexpr std::uint32_t newChatKeyCode = 45;
    static constexpr std::uint32_t returnKeyCode = 36;
    static constexpr std::uint32_t commandModifier = 0x100;

    struct Ports {
        ApplicationCatalogue& catalogue;
        DesktopAppLauncher& launcher;
        WorkspacePort& workspace;
        // Every key of the hand-off, each typed only while the application holds the front.
        SyntheticKeyPoster& keys;
        Clipboard& general;
        TransientPaste& transientPaste;
        Scheduler& scheduler;
        HapticPerformer& haptic;
        KeyTargetReader& keyTargets;
        // How long a started application may take to come to the front.
        std::chrono::milliseconds launchedDeadline = activationDeadlineLaunched;
    };

    explicit DesktopAIHandOff(Ports ports);
    ~DesktopAIHandOff();
    DesktopAIHandOff(const DesktopAIHandOff&) = delete;
    DesktopAIHandOff& operator=(const DesktopAIHandOff&) = delete;

    // `completion` runs once (at once when the application is not found). `cancellation` is heeded while
    // waiting for the application and before the first keystroke; once the paste has begun the hand-off runs
    // to its end.
    void handOff(const std::string& prompt, const AskAITargetConfig& target,
                 const ActionExecutionRequest& request, const CancellationToken& cancellation,
                 std::function<void(ActionExecutionResult)> completion);

    // The application a target names: its path (a leading "~" is the home folder), else its
    // identifier as a desktop-file id or through the table of known identities.
    std::optional<LaunchableApp> desktopApp(const AskAITargetConfig& target);
    static std::optional<LaunchableApp> findDesktopApp(ApplicationCatalogue& catalogue,
                                                       DesktopAppLauncher& launcher,
                                                       const AskAITargetConfig& target);
    bool isDesktopAppInstalled(std::string_view bundleIdentifier, std::string_view appPath);

    std::size_t pendingCount() const { return runs_.size(); }

  private:
    struct Run;
    std::optional<std::int32_t> runningPID(const Run& run);
    // The program the run's keys are for.
    static KeyDestination destinationOf(const Run& run);
    bool isFrontmost(const Run& run);
    void waitForFront(const std::shared_ptr<Run>& run);
    void afterSettle(const std::shared_ptr<Run>& run);
    void askKeyRule(const std::shared_ptr<Run>& run);
    void afterKeyRule(const std::shared_ptr<Run>& run, KeyVerdict verdict);
    void newChat(const std::shared_ptr<Run>& run);
    void afterNewChat(const std::shared_ptr<Run>& run);
    void preparePaste(const std::shared_ptr<Run>& run);
    void paste(const std::shared_ptr<Run>& run);
    void afterPaste(const std::shared_ptr<Run>& run);
    void submit(const std::shared_ptr<Run>& run);
    void succeed(const std::shared_ptr<Run>& run, bool submitted);
    void failNotInFront(const std::shared_ptr<Run>& run);
    void failCalledOff(const std::shared_ptr<Run>& run);
    void later(const std::shared_ptr<Run>& run, std::chrono::milliseconds delay,
               void (DesktopAIHandOff::*step)(const std::shared_ptr<Run>&));
    void finish(const std::shared_ptr<Run>& run, ActionExecutionResult result);

    Ports ports_;
    std::uint64_t nextID_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Run>> runs_;
    // A reader's answer that comes after this object is gone finds it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
