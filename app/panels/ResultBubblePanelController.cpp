/*
 * Runs one reusable bubble window through its presentations. show() stores content, anchor and
 * handlers, present() measures, places and raises the window, update() swaps in new content and
 * lets decideResize() pick how soon to lay out again, and dismiss() clears the presentation. Card
 * buttons reach the owner through routes set up in the constructor, which look up the current
 * handlers on each click. Deferred steps carry a weak token and a generation number, so those left
 * from an earlier presentation or a destroyed controller do nothing.
 */
#include "app/panels/ResultBubblePanelController.h"

#include <cmath>

#include "app/panels/BubbleKindMetrics.h"
#include "app/panels/BubblePlacement.h"
#include "app/panels/BubbleWindowLevel.h"
#include "core/text/DrawableText.h"

namespace glimmet {
namespace {

constexpr double bubbleFrameTolerance = 0.5;

// Position and size are each compared with a strict bound: a shift of 0.4 counts as the same
// frame, one of 0.5 as a new one. relayoutPanel() uses this to skip needless window changes.
bool bubbleFramesClose(const SelectionRect& a, const SelectionRect& b) {
    return std::abs(a.x - b.x) < bubbleFrameTolerance && std::abs(a.y - b.y) < bubbleFrameTolerance &&
           std::abs(a.width - b.width) < bubbleFrameTolerance &&
           std::abs(a.height - b.height) < bubbleFrameTolerance;
}

// Calls a handler through a copy: it may dismiss the bubble, which clears the stored one.
template <typename Handler, typename... Args>
void callBubbleHandler(const Handler& handler, Args&&... args) {
    if (handler) {
        const Handler copy = handler;
        copy(std::forward<Args>(args)...);
    }
}

}  // namespace

// The panel is built last, at the end of the body, because its card refers to the model, the
// speech controller and the routes. The dismissal therefore gets a lambda that looks panel_ up
// when called, not a reference to a panel that does not exist yet.
ResultBubblePanelController::ResultBubblePanelController(Scheduler& scheduler, const ScreenList& screens,
                                                         SpeechSynthesizer& synthesizer,
                                                         const PanelFactory& makePanel,
                                                         BodyMeasure measureBody,
                                                         TranslationHostPlacement translationHost)
    : scheduler_(scheduler),
      screens_(screens),
      measureBody_(std::move(measureBody)),
      translationHost_(std::move(translationHost)),
      viewModel_(std::make_unique<ResultBubbleViewModel>(scheduler)),
      speech_(std::make_unique<BubbleSpeechController>(synthesizer, scheduler)),
      dismissal_(scheduler, fadeSeconds, [this]() -> CapsulePanelWindow& { return *panel_; },
                 {.beforeHiding = [this] { viewModel_->setAnimating(false); },
                  .onFadeStart = [this] { viewModel_->setPresented(false); },
                  .resetToIdle =
                      [this] {
                          viewModel_->resetToIdle();
                          // The count describes the model's body text, so it is cleared together
                          // with the model.
                          shownCharCount_ = 0;
                      }}) {
    // Each route tests this token before touching a member, so a card callback that outlives the
    // controller does nothing.
    const std::weak_ptr<int> alive = alive_;
    ResultBubbleActions card;
    card.onCopy = [this, alive](const std::string& text) {
        if (alive.expired() || !handlers_.onCopy) {
            return false;
        }
        // Through a copy: it may dismiss the bubble, which clears the stored one.
        const auto copy = handlers_.onCopy;
        const bool copied = copy(text);
        // The handler may have destroyed the controller, so the token is tested again before the
        // model is touched. The card still gets the handler's answer.
        if (copied && !alive.expired()) {
            viewModel_->markCopied();
        }
        return copied;
    };
    card.onReplace = [this, alive](const std::string& text) {
        if (!alive.expired()) {
            callBubbleHandler(handlers_.onReplace, text);
        }
    };
    card.onRetranslate = [this, alive](const std::string& code) {
        if (!alive.expired()) {
            // Speech stops before the handler runs, so the old answer is not read out while a new
            // one is being made. The other routes that stop speech keep the same order.
            speech_->stop();
            callBubbleHandler(handlers_.onRetranslate, code);
        }
    };
    card.onRepolish = [this, alive](PolishStyle style) {
        if (!alive.expired()) {
            speech_->stop();
            callBubbleHandler(handlers_.onRepolish, style);
        }
    };
    card.onSelectTransform = [this, alive](TextTransformKind kind) {
        if (!alive.expired()) {
            speech_->stop();
            callBubbleHandler(handlers_.onSelectTransform, kind);
        }
    };
    card.onRetry = [this, alive] {
        if (!alive.expired()) {
            speech_->stop();
            callBubbleHandler(handlers_.onRetry);
        }
    };
    card.onOpenTranslateSettings = [this, alive] {
        if (!alive.expired()) {
            speech_->stop();
            callBubbleHandler(handlers_.onOpenTranslateSettings);
        }
    };
    card.onOpenAISettings = [this, alive] {
        if (!alive.expired()) {
            speech_->stop();
            callBubbleHandler(handlers_.onOpenAISettings);
        }
    };
    card.onDismiss = [this, alive] {
        if (!alive.expired()) {
            dismiss(true);
        }
    };
    // Growth reported by the card shares the throttle with streamed text, so a burst of reports
    // leads to one relayout.
    card.onBodyGrew = [this, alive] {
        if (!alive.expired()) {
            requestThrottledResize();
        }
    };
    panel_ = makePanel(*viewModel_, *speech_, std::move(card));
}

// The window goes first: its card still refers to the model and the speech controller.
ResultBubblePanelController::~ResultBubblePanelController() {
    panel_.reset();
}

void ResultBubblePanelController::reportVisibility(bool visible) {
    callBubbleHandler(onVisibilityChanged, visible);
}

void ResultBubblePanelController::show(BubbleContent content, const BubbleAnchor& anchor,
                                       std::optional<int> sourceWindowLayer, ResultBubbleActions handlers) {
    // Taken first, so that deferred steps of the previous presentation no longer match. If a fade
    // was under way the window is still on screen, and present() has to cancel it.
    const std::uint64_t generation = dismissal_.nextGeneration();
    const bool wasFading = dismissal_.beginPresentation();

    resetResizeState();
    speech_->stop();
    viewModel_->resetCopiedFeedback();

    handlers_ = std::move(handlers);
    lastAnchor_ = anchor;

    // The content goes in before the card hosts it, so that the card builds its body once, for it.
    viewModel_->setAnimating(true);
    // The count and the waiting test both read the content, so they come before it is moved into
    // the model.
    shownCharCount_ = characterCount(content.bodyText);
    const bool waiting = isWaitingContent(content);
    viewModel_->setContent(std::move(content));
    viewModel_->setHostedContentActive(true);
    viewModel_->setPresented(false);

    updateTranslationHostOrigin(anchor.selection);

    // A wait left from an earlier show() is dropped, so a pending handle belongs to this
    // presentation.
    pendingPresentation_.reset();
    // An answer that comes at once (a cached translation, a quick engine, a failure) would open
    // the bubble at the loading state's size and change it a moment later: a hidden bubble waits
    // that long for it, and opens at the size of what it shows.
    if (waiting && !wasFading && !panel_->isVisible()) {
        // If update() brings an answer first, it drops this call and opens the bubble itself.
        // Otherwise the bubble opens in its loading state after 150 ms.
        pendingPresentation_ = scheduler_.schedule(
            loadingGrace, [this, alive = std::weak_ptr<int>(alive_), generation, sourceWindowLayer] {
                if (!alive.expired() && generation == dismissal_.generation()) {
                    pendingPresentation_.reset();  // this call's own handle
                    present(generation, sourceWindowLayer, false);
                }
            });
        // Kept for update(), which is given no window layer of its own.
        pendingLayer_ = sourceWindowLayer;
        return;
    }
    present(generation, sourceWindowLayer, wasFading);
}

bool ResultBubblePanelController::isWaitingContent(const BubbleContent& content) {
    // Body text or an error is worth showing even while loading is still set, so either one ends
    // the wait.
    return content.isLoading && content.bodyText.empty() && !content.errorMessage;
}

void ResultBubblePanelController::present(std::uint64_t generation, std::optional<int> sourceWindowLayer,
                                          bool wasFading) {
    const BubbleContent& content = viewModel_->content();
    // Measured free first: the room beside the anchor decides how tall it may be.
    const BubbleAnchor anchor = lastAnchor_.value_or(BubbleAnchor{});
    panel_->setContentHeightLimit(std::nullopt);
    PanelContentSize size = measurePanelSize();
    // The reach is never below the present height. With a height of 180, a reachable height of
    // 420.3 gives 421, and one of 150 gives 180.
    const double reach = std::max(size.height, std::ceil(panel_->reachableContentHeight()));
    placement_ = BubblePlacement::compute(size.width, size.height, reach, anchor, screens_.screens(),
                                          screens_.mainScreenIndex());
    if (placement_.heightLimit < reach) {
        // Less room than the answer may take: its body scrolls sooner.
        panel_->setContentHeightLimit(placement_.heightLimit);
        // The limit can change the card's height, so both size and place are worked out again, now
        // with the limit as the reach. For a reach of 600 and a limit of 400, the second pass
        // places for 400.
        size = measurePanelSize();
        placement_ = BubblePlacement::compute(size.width, size.height, placement_.heightLimit, anchor,
                                              screens_.screens(), screens_.mainScreenIndex());
    }
    const double height = placement_.frame.height;
    // The opening height is the first floor; relayoutPanel() can raise it but not lower it.
    resize_.heightFloor = height;
    recordMeasurement(content, height);

    // The fade is cancelled before the alpha goes back to 1; in the other order it could still
    // lower the alpha again.
    if (wasFading) {
        panel_->cancelFade();
    }
    if (panel_->alpha() != 1) {
        panel_->setAlpha(1);
    }
    // Set before orderFront(), so the window comes up in its place and does not jump there.
    if (panel_->frame() != placement_.frame) {
        panel_->setFrame(placement_.frame);
    }
    BubbleWindowLevel::applyLevel(*panel_, sourceWindowLayer);
    panel_->orderFront();
    reportVisibility(true);
    // The owner may dismiss the bubble from this handler. That raises the generation, and the step
    // posted below then does nothing.
    if (placement_.takesCapsulePlace) {
        callBubbleHandler(handlers_.onCapsuleInTheWay);
    }

    // Posted, not set here, so the window is first put up in the unpresented state and the change
    // follows in a later step.
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation] {
        if (!alive.expired() && generation == dismissal_.generation()) {
            viewModel_->setPresented(true);
        }
    });
}

void ResultBubblePanelController::update(BubbleContent content) {
    // The shown snapshot stays alive for the comparison below: nothing is copied.
    const std::shared_ptr<const BubbleContent> shown = viewModel_->sharedContent();
    const BubbleContent& old = *shown;
    // Equal content stops no speech and asks for no relayout.
    if (content == old) {
        return;
    }
    // Speech would go on reading text that is being replaced. A change of another field alone,
    // with loading off, lets it continue.
    if ((content.isLoading || content.bodyText != old.bodyText) && speech_->isSpeaking()) {
        speech_->stop();
    }
    // Saved before it is overwritten, since decideResize() compares the old and new counts.
    const std::size_t oldCount = shownCharCount_;
    shownCharCount_ = characterCount(content.bodyText);
    viewModel_->setContent(std::move(content));
    const BubbleContent& next = viewModel_->content();
    // Another empty loading state leaves the wait running; text, an error or the end of loading
    // opens the bubble early. No fade has to be cancelled, because a wait begins only for a hidden
    // bubble.
    if (pendingPresentation_ && !isWaitingContent(next)) {
        // What the bubble waited for: it opens now, measured for it.
        pendingPresentation_.reset();
        present(dismissal_.generation(), pendingLayer_, false);
        return;
    }
    if (isShowingSteadily()) {
        decideResize(old, next, oldCount);
    }
}

// Picks one of three paces. A structural change is laid out in the next posted step, a body height
// change of 8 or more goes through the 60 ms throttle, and a smaller one waits until the text has
// been quiet for 140 ms.
void ResultBubblePanelController::decideResize(const BubbleContent& old, const BubbleContent& next,
                                               std::size_t oldCount) {
    const std::size_t count = shownCharCount_;
    // Streaming adds text, so a body that drops from 200 to 180 characters is treated as a new
    // answer.
    const bool structural =
        old.kind != next.kind || old.isLoading != next.isLoading || old.errorMessage != next.errorMessage ||
        old.canReplaceOriginal != next.canReplaceOriginal || old.bodyText.empty() != next.bodyText.empty() ||
        old.detectedColor != next.detectedColor || old.qrPayload != next.qrPayload ||
        old.selectedTransform != next.selectedTransform || count < oldCount;
    if (structural) {
        // The new structure may leave room to grow again, so the mark is lifted. The delayed
        // resizes are dropped because the relayout requested here measures the latest content.
        resize_.bodyReachedMaxHeight = false;
        pendingResizeTask_.reset();
        settleResizeTask_.reset();
        scheduleRelayout();
        return;
    }
    // The body scrolls and the panel has stopped growing, so more text of the same structure is
    // not even measured.
    if (resize_.bodyReachedMaxHeight) {
        return;
    }
    // Both heights in the comparison are capped for the kind. With a cap of 300 and a last height
    // of 296, a body of 500 counts as 300, a change of 4, which is not large.
    const double measured = std::min(measureBody(next), BubbleKindMetrics::forKind(next.kind).bodyHeight);
    if (std::abs(measured - resize_.lastMeasuredBodyHeight) >= largeBodyChange) {
        settleResizeTask_.reset();
        requestThrottledResize();
        return;
    }
    // The relayout on its way measures whatever the model holds by then, so a settle pass would
    // add nothing.
    if (resize_.isResizeScheduled || pendingResizeTask_) {
        return;
    }
    if (count != resize_.lastMeasuredCharCount) {
        scheduleSettleResize();
    }
}

void ResultBubblePanelController::requestThrottledResize() {
    if (!isShowingSteadily() || resize_.isResizeScheduled || pendingResizeTask_) {
        return;
    }
    // With no measurement yet, the full interval counts as elapsed and the relayout is not held
    // back.
    const Scheduler::Duration elapsed =
        resize_.lastResizeTime ? scheduler_.now() - *resize_.lastResizeTime : resizeInterval;
    if (elapsed >= resizeInterval) {
        scheduleRelayout();
        return;
    }
    // After 20 ms the wait is 40 ms; after 58 ms the remaining 2 ms are raised to the 5 ms
    // minimum.
    const Scheduler::Duration wait = std::max(resizeInterval - elapsed, minimumResizeWait);
    pendingResizeTask_ = scheduler_.schedule(
        wait, [this, alive = std::weak_ptr<int>(alive_), generation = dismissal_.generation()] {
            if (alive.expired()) {
                return;
            }
            pendingResizeTask_.reset();  // this call's own handle
            if (generation == dismissal_.generation() && isShowingSteadily()) {
                relayoutPanel();
            }
        });
}

void ResultBubblePanelController::scheduleSettleResize() {
    // Each small change replaces the previous timer, so updates arriving 50 ms apart give one
    // relayout, 140 ms after the last.
    settleResizeTask_ = scheduler_.schedule(settleDelay, [this, alive = std::weak_ptr<int>(alive_),
                                                          generation = dismissal_.generation()] {
        if (alive.expired()) {
            return;
        }
        settleResizeTask_.reset();
        // An equal count means that another relayout has already measured this text.
        if (generation == dismissal_.generation() && isShowingSteadily() && !resize_.bodyReachedMaxHeight &&
            characterCount(viewModel_->content().bodyText) != resize_.lastMeasuredCharCount) {
            relayoutPanel();
        }
    });
}

void ResultBubblePanelController::scheduleRelayout() {
    if (!isShowingSteadily() || resize_.isResizeScheduled) {
        return;
    }
    // The flag folds further requests into the step already posted, so several changes in a row
    // are measured once.
    resize_.isResizeScheduled = true;
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation = dismissal_.generation()] {
        if (alive.expired()) {
            return;
        }
        resize_.isResizeScheduled = false;
        if (generation == dismissal_.generation() && isShowingSteadily()) {
            relayoutPanel();
        }
    });
}

void ResultBubblePanelController::relayoutPanel() {
    if (!isShowingSteadily()) {
        return;
    }
    PanelContentSize size = measurePanelSize();
    const BubbleContent& content = viewModel_->content();
    // While it shows the panel never gets shorter.
    resize_.heightFloor = std::max(resize_.heightFloor, size.height);
    // With a floor of 240, a measured 200 keeps the panel at 240, while 260 raises both floor and
    // panel to 260.
    size.height = resize_.heightFloor;
    // Recorded even if the frame stays as it is, because the throttle and the next comparison
    // start from this measurement.
    recordMeasurement(content, size.height);
    const SelectionRect current = panel_->frame();
    // The placement stored by present() goes in with the current frame, so growth follows the side
    // chosen at opening.
    const SelectionRect frame = BubblePlacement::resized(current, size.width, size.height, placement_,
                                                         screens_.screens(), screens_.mainScreenIndex());
    if (!bubbleFramesClose(frame, current)) {
        panel_->setFrame(frame);
    }
}

PanelContentSize ResultBubblePanelController::measurePanelSize() {
    const BubbleKindMetrics metrics = BubbleKindMetrics::forKind(viewModel_->content().kind);
    // Fractions are rounded up so that the content is not cut, and then the minimums apply: a
    // height of 120.3 becomes 121 and then 136.
    const PanelContentSize fitting = panel_->fittingContentSize();
    return {std::max(std::ceil(fitting.width), metrics.minimumPanelWidth),
            std::max(std::ceil(fitting.height), minimumPanelHeight)};
}

double ResultBubblePanelController::measureBody(const BubbleContent& content) {
    if (content.bodyText.empty()) {
        return 0;
    }
    // The shown content keeps its snapshot while it shows: measured once, not on every relayout.
    const std::shared_ptr<const BubbleContent> shown = viewModel_->sharedContent();
    // Compared by address: just the model's own snapshot uses the cached height, and a copy with
    // the same text is measured anew.
    const bool isShown = shown.get() == &content;
    // The weak pointer locks to null once its snapshot is gone, so new content at a reused address
    // cannot pick up an old height.
    if (isShown && resize_.measuredContent.lock() == shown) {
        return resize_.measuredBody;
    }
    const double measured = std::ceil(measureBody_(content.bodyText, content.isLoading,
                                                   BubbleKindMetrics::forKind(content.kind).textWidth));
    if (isShown) {
        resize_.measuredContent = shown;
        resize_.measuredBody = measured;
    }
    return measured;
}

void ResultBubblePanelController::recordMeasurement(const BubbleContent& content, double panelHeight) {
    // The throttle counts its 60 ms from here, so the opening measurement also holds back the
    // first streamed resize.
    resize_.lastResizeTime = scheduler_.now();
    // Always the shown content, counted when it arrived.
    resize_.lastMeasuredCharCount = shownCharCount_;
    if (content.bodyText.empty()) {
        resize_.lastMeasuredBodyHeight = 0;
    } else {
        const double bodyHeight = BubbleKindMetrics::forKind(content.kind).bodyHeight;
        const double measured = measureBody(content);
        // Stored with the cap applied, to match what decideResize() compares it with.
        resize_.lastMeasuredBodyHeight = std::min(measured, bodyHeight);
        // The body already scrolls and the panel stopped growing with it.
        if (measured > bodyHeight + maxHeightSlack && resize_.lastMeasuredPanelHeight > 0 &&
            std::abs(panelHeight - resize_.lastMeasuredPanelHeight) < bubbleFrameTolerance) {
            // With a body cap of 300, a body of 330 passes the slack of 24, and a panel height of
            // 420 twice running sets the mark. The first measurement cannot set it, as the
            // previous panel height is still 0.
            resize_.bodyReachedMaxHeight = true;
        }
    }
    // Written last, because the test above needs the previous height.
    resize_.lastMeasuredPanelHeight = panelHeight;
}

void ResultBubblePanelController::resetResizeState() {
    pendingResizeTask_.reset();
    settleResizeTask_.reset();
    // This also clears the height floor, so the next presentation may open smaller than the last
    // one grew.
    resize_ = BubbleResizeState{};
}

void ResultBubblePanelController::updateTranslationHostOrigin(const SelectionRect& anchorRect) {
    if (!translationHost_.setPreferredHostOrigin) {
        return;
    }
    const std::vector<ScreenGeometry> screens = screens_.screens();
    // Without a screen there is no area to place the host in, so its preferred origin is left
    // alone.
    if (screens.empty()) {
        return;
    }
    // The inset area's corner less the inset, i.e. the visible frame's corner.
    const SelectionRect area = BubblePlacement::area(anchorRect, screens, screens_.mainScreenIndex());
    translationHost_.setPreferredHostOrigin(area.x - BubblePlacement::screenInset + 4,
                                            area.y - BubblePlacement::screenInset + 4);
}

void ResultBubblePanelController::dismiss(bool animated) {
    if (dismissal_.isRedundant(animated)) {
        return;
    }
    dismissal_.nextGeneration();
    pendingPresentation_.reset();
    resetResizeState();
    speech_->stop();
    reportVisibility(false);
    // onDismiss is moved out before the handlers are cleared, or it would be lost. The clearing
    // comes before run(), so a callback that calls show() again keeps the handlers and anchor it
    // sets.
    std::function<void()> callback = dismissal_.callbackFor(animated, std::move(handlers_.onDismiss));
    handlers_ = ResultBubbleActions{};
    lastAnchor_.reset();
    dismissal_.run(animated, std::move(callback));
}

void ResultBubblePanelController::invalidate() {
    dismiss(false);
    // Reached even when the bubble was already hidden and dismiss() returned early.
    callBubbleHandler(translationHost_.shutdownFallbackHost);
}

void ResultBubblePanelController::setCanReplaceOriginal(bool canReplace) {
    if (!isVisible()) {
        return;
    }
    const BubbleContent& content = viewModel_->content();
    // Dictionary and QR results and errors keep the flag they came with, and an unchanged flag
    // needs no update.
    if (content.kind == BubbleContentKind::dictionary || content.kind == BubbleContentKind::qrCode ||
        content.errorMessage || content.canReplaceOriginal == canReplace) {
        return;
    }
    // The shown content is a read-only snapshot, so a copy is changed. update() then treats the
    // new flag as structural and lays the card out again.
    BubbleContent next = content;
    next.canReplaceOriginal = canReplace;
    update(std::move(next));
}

void ResultBubblePanelController::updateHandlers(ResultBubbleActions handlers) {
    handlers_ = std::move(handlers);
}

bool ResultBubblePanelController::isVisible() const {
    return isShowingSteadily();
}

bool ResultBubblePanelController::contains(double x, double y) const {
    if (!isVisible()) {
        return false;
    }
    const SelectionRect frame = panel_->frame();
    // The lower edges belong to the bubble and the upper ones do not: a frame at x 100 with width
    // 360 covers 100 up to, but not including, 460.
    return x >= frame.x && x < frame.maxX() && y >= frame.y && y < frame.maxY();
}

}  // namespace glimmet
