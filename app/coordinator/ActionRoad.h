#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/CapsuleSession.h"
#include "app/coordinator/CoordinatorHooks.h"
#include "app/coordinator/ResultBubblePresenter.h"
#include "app/coordinator/StreamedActionRunner.h"
#include "app/coordinator/WeakSelf.h"
#include "app/executors/ActionExecutionResult.h"
#include "app/executors/ExecutorTable.h"
#include "app/models/MainPage.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/InputEventTap.h"
#include "app/platform/Scheduler.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/palette/PaletteItem.h"

namespace glimmet {

// The road of an action from a click on the capsule or a palette entry to its result: picks the
// stream or the executor, runs it for the session's selection, shows its answer (the button's mark,
// the bubble, the clipboard, the replacement) and answers the bubble's own buttons. Owns the
// executors, the streamed runs, the replacement of the selection and the Ask AI target a retry asks
// again; the selection and the run under way are the CapsuleSession it is given. AppCoordinator
// makes it with the windows it owns and calls it from the capsule, the palette and its dismissals;
// what it asks of the rest of the program goes through Hooks.
class ActionRoad final {
  public:
    struct Ports {
        Scheduler& scheduler;
        CapsuleSession& session;
        // None: nothing is shown there.
        FloatingActionPanelController* capsule = nullptr;
        ResultBubblePresenter* bubble = nullptr;
        std::shared_ptr<const ExecutorTable> executors = nullptr;
        std::unique_ptr<StreamedActionRunner> streamedActions = nullptr;
        std::unique_ptr<SelectionReplacer> selectionReplacer = nullptr;
        std::shared_ptr<Clipboard> clipboard = nullptr;
        std::shared_ptr<HapticPerformer> haptic = nullptr;
        // The pointer, bottom-left origin.
        std::function<ScreenPoint()> mouseLocation = nullptr;
        // Calls off Ask AI's hand-offs still under way; none: they run to their end.
        std::function<void()> cancelHandOffs = nullptr;
    };
    struct Hooks {
        std::function<const AppConfig&()> config;
        std::function<void(MemoryLogRing::LogLevel, MemoryLogRing::LogCategory, std::string)> log;
        std::function<void(std::string)> showNotice;
        std::function<void(std::string)> showWarningNotice;
        // A run went on until now: its connections are kept their while from here.
        std::function<void()> noteActionRan;
        // The run under way was called off (a palette entry still waiting goes with it).
        std::function<void()> runCalledOff;
        std::function<void(bool animated)> dismissFloatingUI;
        std::function<void(MainPage)> openMainWindow;
        // A floating window came or went.
        std::function<void()> panelsChanged;
        // What must reach the person when no window of ours shows.
        std::function<void(const std::string&)> desktopNotification;
        // A palette entry that sends keys runs once the focus came back.
        std::function<void(std::function<void()>)> runWhenFocusBack;
    };

    static constexpr std::chrono::milliseconds successDismissDelay{280};
    static constexpr std::chrono::milliseconds failureResetDelay{700};

    ActionRoad(Ports ports, Hooks hooks);
    ~ActionRoad();

    ActionRoad(const ActionRoad&) = delete;
    ActionRoad& operator=(const ActionRoad&) = delete;

    // Runs the action for the session's selection; nothing without one.
    void perform(const ActionDescriptor& descriptor, ActionModifierState modifiers);
    // A palette entry, after the palette closed and the focus went back.
    void runPaletteEntry(const PaletteItem& item, ActionModifierState modifiers,
                         const std::optional<SelectionContext>& context);
    // Calls off the run or the stream under way.
    void cancel();
    void presentBubble(BubbleContent content, const SelectionContext& context);

    AskAITargetConfig resolveAskAITarget(const ActionDescriptor& descriptor) const;
    static std::optional<std::string> explicitTargetLanguage(const ActionDescriptor& descriptor);
    PolishStyle polishStyle(const ActionDescriptor& descriptor) const;
    // The line box at the pointer, for a selection without any rectangle.
    SelectionRect pointerAnchor() const;

  private:
    const AppConfig& config() const { return hooks_.config(); }
    bool isChineseUI() const;
    bool isBubbleShowing() const { return bubble_ && bubble_->isShowing(); }
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message) const {
        hooks_.log(level, category, std::move(message));
    }
    void runExecutor(ActionExecutor& executor, const ActionDescriptor& descriptor,
                     ActionModifierState modifiers, SelectionContext context);
    void handleResult(ActionExecutionResult result, const ActionDescriptor& descriptor,
                      const SelectionContext& runContext, std::int64_t elapsedMs);
    void setActionState(const std::string& actionID, CapsuleActionFeedbackState state);
    void warnNoRoad(ActionKind kind);
    ResultBubblePresenter::Handlers bubbleHandlers(const SelectionContext& context);
    // Cancels what runs and starts a streamed run; warns when there is no streamed road.
    void startStream(ActionKind kind, const std::function<void(StreamedActionRunner&)>& run);
    void applyTextTransform(TextTransformKind kind, const SelectionContext& context);
    // True when the text is on the clipboard; a refusal is logged and shown.
    bool copyFromBubble(const std::string& text);
    void reportClipboardWriteFailure();
    CoordinatorHooks makeStreamHooks();
    // The weak handle the callbacks hold in place of the road.
    std::function<ActionRoad*()> weakSelf() const;

    Scheduler& scheduler_;
    CapsuleSession& session_;
    FloatingActionPanelController* panel_;
    ResultBubblePresenter* bubble_;
    std::shared_ptr<const ExecutorTable> executors_;
    std::shared_ptr<Clipboard> clipboard_;
    std::shared_ptr<HapticPerformer> haptic_;
    std::function<ScreenPoint()> mouseLocation_;
    std::function<void()> cancelHandOffs_;
    const Hooks hooks_;
    // The target the last inline Ask AI asked: a retry asks it again.
    std::optional<AskAITargetConfig> lastAskAITarget_;
    std::unique_ptr<StreamedActionRunner> streamedActions_;
    std::unique_ptr<SelectionReplacer> selectionReplacer_;
    WeakSelf<ActionRoad> alive_;
};

}  // namespace glimmet
