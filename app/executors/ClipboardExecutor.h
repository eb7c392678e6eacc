#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/AccessibilitySelectionWriter.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/ActionExecutor.h"
#include "app/executors/TransientPaste.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/Scheduler.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// The capsule's copy, cut and paste on another program's selection: the program's own keystrokes,
// or with Shift their plain-text variants.
class ClipboardExecutor final : public ActionExecutor {
  public:
    // How the selection's program takes the synthetic keys.
    using KeyProfileProvider = std::function<SyntheticKeyProfile(const SelectionContext&)>;

    static constexpr std::chrono::milliseconds changeWait{120};
    static constexpr std::chrono::milliseconds changePoll{10};

    struct Ports {
        Clipboard& general;
        ClipboardSnapshotter& snapshotter;
        SyntheticKeyPoster& keys;
        TransientPaste& transientPaste;
        // Through PRIMARY, for the programs that paste it with Shift+Insert.
        TransientPaste& primaryPaste;
        WorkspacePort& workspace;
        Scheduler& scheduler;
        HapticPerformer& haptic;
        // Through accessibility, off the main thread.
        ReplaceFocusedSelection replaceSelection;
        KeyProfileProvider keyProfile;
    };

    explicit ClipboardExecutor(Ports ports);
    ~ClipboardExecutor() override;

    std::vector<ActionKind> supportedKinds() const override {
        return {ActionKind::copy, ActionKind::cut, ActionKind::paste};
    }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    bool isSourceAppFrontmost(const SelectionContext& context);

  private:
    void copy(const ActionExecutionRequest& request, Completion completion);
    void cut(const ActionExecutionRequest& request, Completion completion);
    void cutWithKeys(const ActionExecutionRequest& request, Completion completion);
    void paste(const ActionExecutionRequest& request, Completion completion);
    void pasteText(const ActionExecutionRequest& request, const SyntheticKeyProfile& profile, bool plainText,
                   std::optional<std::string> text, Completion completion);
    // Answers whether the change count moved away from `before`, polling up to changeWait.
    void waitForChange(std::int64_t before, std::function<void(bool)> answer);
    void poll(std::uint64_t id, std::int64_t before, int pollsLeft, std::function<void(bool)> answer);
    SyntheticKeyProfile profileFor(const SelectionContext& context) const;
    // The answers, in the request's interface language.
    ActionExecutionResult succeed(const ActionExecutionRequest& request, std::string_view chinese,
                                  std::string_view english);
    static ActionExecutionResult fail(const ActionExecutionRequest& request, std::string_view chinese,
                                      std::string_view english);
    static ActionExecutionResult writeRefused(const ActionExecutionRequest& request);

    Ports ports_;
    std::uint64_t nextWaitID_ = 1;
    std::map<std::uint64_t, std::unique_ptr<ScheduledCall>> waits_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
