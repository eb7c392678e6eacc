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
// or with Shift their plain-text variants. A key goes only where the capture found positive
// evidence that it copies, cuts and pastes (SelectionContext::takesClipboardKeys) and the source
// still has the focus; elsewhere the action writes and reads the clipboard itself, writes through
// accessibility, and says so where it did less than a formatted copy, cut or paste.
class ClipboardExecutor final : public ActionExecutor {
  public:
    static constexpr std::chrono::milliseconds changeWait{120};
    static constexpr std::chrono::milliseconds changePoll{10};

    struct Ports {
        Clipboard& general;
        ClipboardSnapshotter& snapshotter;
        SyntheticKeyPoster& keys;
        TransientPaste& transientPaste;
        WorkspacePort& workspace;
        Scheduler& scheduler;
        HapticPerformer& haptic;
        // Through accessibility, off the main thread.
        ReplaceFocusedSelection replaceSelection;
    };

    explicit ClipboardExecutor(Ports ports);
    ~ClipboardExecutor() override;

    std::vector<ActionKind> supportedKinds() const override {
        return {ActionKind::copy, ActionKind::cut, ActionKind::paste};
    }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    bool isSourceAppFrontmost(const SelectionContext& context);
    // The rule's yes, and the source still in front to take the key.
    bool mayTypeKeys(const SelectionContext& context);

  private:
    void copy(const ActionExecutionRequest& request, Completion completion);
    void cut(const ActionExecutionRequest& request, Completion completion);
    void cutWithKeys(const ActionExecutionRequest& request, Completion completion);
    void paste(const ActionExecutionRequest& request, Completion completion);
    void pasteText(const ActionExecutionRequest& request, bool keys, std::optional<std::string> text,
                   Completion completion);
    // Answers whether the change count moved away from `before`, polling up to changeWait.
    void waitForChange(std::int64_t before, std::function<void(bool)> answer);
    void poll(std::uint64_t id, std::int64_t before, int pollsLeft, std::function<void(bool)> answer);
    ActionExecutionResult succeed(const ActionExecutionRequest& request, std::string message);
    // Done in plain text where the program's own formatted copy, cut or paste needed a key.
    ActionExecutionResult succeedInPlainText(const ActionExecutionRequest& request, std::string message);

    Ports ports_;
    std::uint64_t nextWaitID_ = 1;
    std::map<std::uint64_t, std::unique_ptr<ScheduledCall>> waits_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
