#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/executors/BubbleContent.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubblePlacement.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/PanelDismissal.h"
#include "app/panels/ResultBubbleActions.h"
#include "app/platform/Scheduler.h"
#include "app/platform/ScreenList.h"

namespace glimmet {

// The measurement and streaming-resize bookkeeping of one presentation.
struct BubbleResizeState {
    bool isResizeScheduled = false;
    // Monotonic, so a wall clock stepped back cannot stall the throttle; empty: no measurement yet.
    std::optional<Scheduler::TimePoint> lastResizeTime;
    double lastMeasuredBodyHeight = 0;
    std::size_t lastMeasuredCharCount = 0;
    double lastMeasuredPanelHeight = 0;
    bool bodyReachedMaxHeight = false;
    // The panel never gets shorter while it shows: what streams in, a finished answer, a new
    // language only fill it further.
    double heightFloor = 0;
    // The shown content whose body was measured last, and its height: a finished answer is
    // measured once, not again on every relayout while its rows come.
    std::weak_ptr<const BubbleContent> measuredContent;
    double measuredBody = 0;
};

// The hidden host window of the on-device translation engine, placed on the bubble's screen.
struct TranslationHostPlacement {
    std::function<void(double x, double y)> setPreferredHostOrigin;
    std::function<void()> shutdownFallbackHost;
};

// Owns the floating result bubble for the whole run: shows content beside an anchor without
// taking the focus, grows it smoothly while text streams in, and hides it at once or with a short
// fade. A bubble opens at the size of what it shows, on the side where the tallest its answer may
// grow fits, clear of the selection and of the capsule it came from; it grows away from them,
// never over them, and never shrinks or moves while it shows. Every show and dismissal raises a
// generation; deferred steps of an older one do nothing. The owner calls show() while the bubble
// is hidden or fading, and updateHandlers() then update() while it is visible. Main thread only.
class ResultBubblePanelController {
  public:
    // Builds the window and its card around the model and speech; `cardActions` are the card's
    // buttons, already routed through the controller.
    using PanelFactory = std::function<std::unique_ptr<CapsulePanelWindow>(
        ResultBubbleViewModel&, BubbleSpeechController&, ResultBubbleActions cardActions)>;
    // The laid-out height of a body (with the streaming cursor when `loading`) at `textWidth`,
    // before any cap; 0 for an empty body.
    using BodyMeasure = std::function<double(std::string_view bodyText, bool loading, double textWidth)>;

    static constexpr double fadeSeconds = 0.11;
    static constexpr double minimumPanelHeight = 136;
    static constexpr double largeBodyChange = 8;
    static constexpr double maxHeightSlack = 24;
    static constexpr Scheduler::Duration resizeInterval = std::chrono::milliseconds(60);
    static constexpr Scheduler::Duration minimumResizeWait = std::chrono::microseconds(5000);
    static constexpr Scheduler::Duration settleDelay = std::chrono::milliseconds(140);
    // How long a hidden bubble shown in its loading state waits for its answer before it opens.
    static constexpr Scheduler::Duration loadingGrace = std::chrono::milliseconds(150);

    ResultBubblePanelController(Scheduler& scheduler, const ScreenList& screens,
                                SpeechSynthesizer& synthesizer, const PanelFactory& makePanel,
                                BodyMeasure measureBody, TranslationHostPlacement translationHost = {});
    ~ResultBubblePanelController();
    ResultBubblePanelController(const ResultBubblePanelController&) = delete;
    ResultBubblePanelController& operator=(const ResultBubblePanelController&) = delete;

    // `anchor` in bottom-left coordinates; `sourceWindowLayer` of the selection's window. The
    // content is taken, not copied: a long answer is moved into the model as it stands. Where the
    // bubble has to take the capsule's place, the handlers' onCapsuleInTheWay is told.
    void show(BubbleContent content, const BubbleAnchor& anchor, std::optional<int> sourceWindowLayer,
              ResultBubbleActions handlers);
    void update(BubbleContent content);
    void dismiss(bool animated);
    // Teardown at quit: hides at once and closes the translation host window.
    void invalidate();
    void setCanReplaceOriginal(bool canReplace);
    // Replaces the owner's handlers (its buttons' and the dismissal's) and nothing else; the card's
    // own report that its body grew stays routed to this controller.
    void updateHandlers(ResultBubbleActions handlers);

    // Visible and not fading out.
    bool isVisible() const;
    // A point in bottom-left coordinates falls on the showing bubble.
    bool contains(double x, double y) const;

    // Told true when the bubble is put on screen and false when a dismissal starts.
    std::function<void(bool)> onVisibilityChanged;

    ResultBubbleViewModel& viewModel() { return *viewModel_; }
    BubbleSpeechController& speechController() { return *speech_; }
    CapsulePanelWindow& panel() { return *panel_; }
    std::uint64_t presentationGeneration() const { return dismissal_.generation(); }
    bool isDismissing() const { return dismissal_.isDismissing(); }
    bool placedBelowAnchor() const { return placement_.placedBelowAnchor; }
    // Where the current presentation was placed, and what it keeps clear of.
    const BubblePlacement& placement() const { return placement_; }
    const BubbleResizeState& resizeState() const { return resize_; }
    bool hasPendingResize() const { return pendingResizeTask_ != nullptr; }
    bool hasSettleResize() const { return settleResizeTask_ != nullptr; }
    // Shown in its loading state, still waiting to open.
    bool hasPendingPresentation() const { return pendingPresentation_ != nullptr; }

  private:
    // Loading with nothing to show yet.
    static bool isWaitingContent(const BubbleContent& content);
    // Measures the content now in the model, places and shows the window.
    void present(std::uint64_t generation, std::optional<int> sourceWindowLayer, bool wasFading);
    PanelContentSize measurePanelSize();
    double measureBody(const BubbleContent& content);
    void recordMeasurement(const BubbleContent& content, double panelHeight);
    void resetResizeState();
    void decideResize(const BubbleContent& old, const BubbleContent& next, std::size_t oldCount);
    void requestThrottledResize();
    void scheduleSettleResize();
    void scheduleRelayout();
    void relayoutPanel();
    void reportVisibility(bool visible);
    void updateTranslationHostOrigin(const SelectionRect& anchorRect);
    bool isShowingSteadily() const { return panel_->isVisible() && !dismissal_.isDismissing(); }

    Scheduler& scheduler_;
    const ScreenList& screens_;
    const BodyMeasure measureBody_;
    const TranslationHostPlacement translationHost_;
    const std::unique_ptr<ResultBubbleViewModel> viewModel_;
    const std::unique_ptr<BubbleSpeechController> speech_;
    std::unique_ptr<CapsulePanelWindow> panel_;
    ResultBubbleActions handlers_;
    std::optional<BubbleAnchor> lastAnchor_;
    BubblePlacement placement_;
    BubbleResizeState resize_;
    // Characters of the shown body, counted once per content.
    std::size_t shownCharCount_ = 0;
    std::unique_ptr<ScheduledCall> pendingResizeTask_;
    std::unique_ptr<ScheduledCall> settleResizeTask_;
    std::unique_ptr<ScheduledCall> pendingPresentation_;
    std::optional<int> pendingLayer_;
    PanelDismissal dismissal_;
    // Deferred steps hold this weakly in place of the controller.
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
