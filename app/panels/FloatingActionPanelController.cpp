/*
 * Drives one capsule window and its view model through showing, changing and hiding. A show fills
 * the model, asks the window for its fitting size, computes a placement from that size and the
 * anchor, and sets the arrow and frame from it; later changes go through the same measuring and
 * placing. Hiding is handed to the dismissal object, whose generation and fading state the other
 * methods consult. The anchor is forgotten on dismissal, so layout reports arriving afterwards
 * move nothing.
 */
#include "app/panels/FloatingActionPanelController.h"

#include <chrono>
#include <cmath>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/CapsuleWindowLevel.h"

namespace glimmet {
namespace {

constexpr double relayoutThreshold = 0.5;

}  // namespace

// The dismissal object reaches the window through a function because panel_ is still empty when
// that member is built. The window is made in the body, once alive_ and the other members its
// callbacks use are ready.
FloatingActionPanelController::FloatingActionPanelController(Scheduler& scheduler, const ScreenList& screens,
                                                             const PanelFactory& makePanel)
    : scheduler_(scheduler),
      screens_(screens),
      viewModel_(std::make_unique<ActionCapsuleViewModel>(
          scheduler, ActionBarPlan{}, CapsuleSkin::deepNavy, CapsuleSize::standard,
          CapsuleDisplayMode::iconAndText, CapsuleArrowDirection::down, 0.0,
          ActionCapsuleViewModel::StateTable{}, false, std::nullopt, false)),
      dismissal_(scheduler, fadeSeconds, [this]() -> CapsulePanelWindow& { return *panel_; },
                 {.beforeHiding = [this] { viewModel_->clearLoadingStates(); },
                  .onFadeStart = [this] { viewModel_->setPresented(false); },
                  .resetToIdle = [this] { viewModel_->clearToIdle(); }}) {
    CapsuleViewCallbacks callbacks;
    callbacks.onAction = [this, alive = std::weak_ptr<int>(alive_)](const ActionDescriptor& action,
                                                                    ActionModifierState modifiers) {
        if (!alive.expired() && onActionHandler_) {
            // A copy: the handler may dismiss the capsule, which drops the stored one.
            const ActionHandler handler = onActionHandler_;
            handler(action, modifiers);
        }
    };
    callbacks.onLayoutChange = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) {
            relayout();
        }
    };
    panel_ = makePanel(*viewModel_, std::move(callbacks));
}

// The window goes first: its content still refers to the model.
FloatingActionPanelController::~FloatingActionPanelController() {
    panel_.reset();
}

// Rounds the content's size up to whole units and applies the minimums: 180.3 by 41.5 becomes 181
// by 60. The size follows the model's present content, so changes to the model come before this
// call.
PanelContentSize FloatingActionPanelController::measure() {
    const PanelContentSize fitting = panel_->fittingContentSize();
    return {std::max(std::ceil(fitting.width), minimumWidth),
            std::max(std::ceil(fitting.height), minimumHeight)};
}

CapsulePlacement FloatingActionPanelController::computeFrame(PanelContentSize size,
                                                             const SelectionRect& anchorRect,
                                                             CapsulePosition preferredPosition) const {
    return CapsulePlacement::compute(size.width, size.height, anchorRect, preferredPosition,
                                     screens_.screens(), screens_.mainScreenIndex());
}

void FloatingActionPanelController::reportVisibility(bool visible) {
    if (onVisibilityChanged) {
        const auto callback = onVisibilityChanged;
        callback(visible);
    }
}

void FloatingActionPanelController::show(const ActionBarPlan& plan, const SelectionRect& anchorRect,
                                         CapsuleSkin skin, CapsuleSize size, CapsulePosition position,
                                         CapsuleDisplayMode displayMode, std::optional<int> sourceWindowLayer,
                                         ActionHandler onAction, DismissHandler onDismiss) {
    // Raised even for an empty plan, so a presenting step still waiting from an earlier show is
    // dropped.
    const std::uint64_t generation = dismissal_.nextGeneration();
    if (plan.isEmpty()) {
        dismiss(false);
        return;
    }
    const bool wasVisible = panel_->isVisible();
    // An interrupted fade never runs its handler.
    const bool wasFading = dismissal_.beginPresentation();

    onActionHandler_ = std::move(onAction);
    onDismissHandler_ = std::move(onDismiss);

    lastAnchorRect_ = anchorRect;
    lastPreferredPosition_ = position;

    viewModel_->resetTransientStates();
    viewModel_->setPlan(plan);
    viewModel_->setSkin(skin);
    viewModel_->setSize(size);
    viewModel_->setDisplayMode(displayMode);

    // A capsule already fully shown stays presented and changes in place. One that was hidden or
    // caught fading goes back to unpresented, so that the step posted below can make it appear.
    const bool stablyShown = wasVisible && !wasFading;
    viewModel_->setPresented(stablyShown);

    const PanelContentSize capsuleSize = measure();
    const CapsulePlacement placement = computeFrame(capsuleSize, anchorRect, position);
    viewModel_->updateArrow(placement.arrowDirection, placement.arrowOffsetX);

    if (wasFading) {
        panel_->cancelFade();
    }
    if (panel_->alpha() != 1) {
        panel_->setAlpha(1);
    }
    if (panel_->frame() != placement.frame) {
        panel_->setFrame(placement.frame);
    }

    CapsuleWindowLevel::applyLevel(*panel_, sourceWindowLayer);
    if (onLaidOut) {
        onLaidOut();
    }
    panel_->orderFront();
    reportVisibility(true);

    if (!stablyShown) {
        // One turn after the frame is set, so the appear animation starts from the new place.
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation] {
            // A later show or a dismissal raises the generation: a capsule dismissed before this
            // turn comes must not be marked presented again.
            if (!alive.expired() && generation == dismissal_.generation()) {
                viewModel_->setPresented(true);
            }
        });
    }
}

void FloatingActionPanelController::dismiss(bool animated) {
    if (dismissal_.isRedundant(animated)) {
        return;
    }
    dismissal_.nextGeneration();
    reportVisibility(false);
    // The handlers and the anchor leave the members before run(), so a button pressed during the
    // fade reaches no handler and a layout report finds no anchor. A moved-from std::function has
    // an unspecified state, hence the explicit null.
    DismissHandler handler = dismissal_.callbackFor(animated, std::move(onDismissHandler_));
    onDismissHandler_ = nullptr;
    onActionHandler_ = nullptr;
    lastAnchorRect_.reset();
    dismissal_.run(animated, std::move(handler));
}

void FloatingActionPanelController::updatePlan(const ActionBarPlan& plan) {
    if (!isVisible() || plan == viewModel_->plan()) {
        return;
    }
    if (plan.isEmpty()) {
        dismiss(true);
        return;
    }
    if (!plan.hasOverflow() && viewModel_->showingOverflow()) {
        viewModel_->setShowingOverflow(false);
    }
    viewModel_->setPlan(plan, CapsuleTransition::spring(0.14, 0.86));
    relayout();
}

void FloatingActionPanelController::refineAnchor(const SelectionRect& anchorRect) {
    if (!isVisible() || !lastAnchorRect_ || *lastAnchorRect_ == anchorRect) {
        return;
    }
    const SelectionRect frame = panel_->frame();
    // The strict comparisons count touching edges as no overlap: a capsule spanning y 200 to 260
    // does not cover a rectangle that starts at y 260. When nothing is covered the old anchor
    // stays stored, so later relayouts still place the capsule by the first guess.
    const bool covers = frame.x < anchorRect.maxX() && anchorRect.x < frame.maxX() &&
                        frame.y < anchorRect.maxY() && anchorRect.y < frame.maxY();
    if (!covers) {
        return;
    }
    lastAnchorRect_ = anchorRect;
    const CapsulePlacement placement = computeFrame(measure(), anchorRect, lastPreferredPosition_);
    viewModel_->updateArrow(placement.arrowDirection, placement.arrowOffsetX);
    if (frame != placement.frame) {
        panel_->setFrame(placement.frame);
    }
}

void FloatingActionPanelController::setActionState(const std::string& actionID,
                                                   CapsuleActionFeedbackState state) {
    if (viewModel_->state(actionID) == state) {
        return;
    }
    viewModel_->setState(state, actionID);
    // The posted step needs no generation check: relayout() works from the anchor and content that
    // hold when it runs, and returns if the capsule is hidden or fading.
    if (panel_->isVisible()) {
        // The button may have changed width.
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) {
                relayout();
            }
        });
    }
}

void FloatingActionPanelController::relayout() {
    if (!panel_->isVisible() || dismissal_.isDismissing() || !lastAnchorRect_) {
        return;
    }
    const PanelContentSize size = measure();
    const SelectionRect current = panel_->frame();
    // Both dimensions must be nearly unchanged to stop here. From a frame of 240 by 60, a measured
    // 241 by 60 differs by 1 in width and is placed afresh against the stored anchor.
    if (std::abs(size.width - current.width) < relayoutThreshold &&
        std::abs(size.height - current.height) < relayoutThreshold) {
        return;
    }
    const CapsulePlacement placement = computeFrame(size, *lastAnchorRect_, lastPreferredPosition_);
    viewModel_->updateArrow(placement.arrowDirection, placement.arrowOffsetX);
    if (current != placement.frame) {
        panel_->setFrame(placement.frame);
    }
}

void FloatingActionPanelController::prewarm(bool isChineseUI) {
    // A call made while the capsule shows leaves the flag unset, so a later one can still draw.
    if (hasPrewarmed_ || panel_->isVisible()) {
        return;
    }
    hasPrewarmed_ = true;
    // The window stays transparent and far from the origin after the samples are drawn; the next
    // show() puts the opacity back to 1 and sets a real frame.
    panel_->setAlpha(0);
    panel_->setFrame({-10000, -10000, 320, 100});

    const CapsuleSkin skin = viewModel_->skin();
    const CapsuleSize size = viewModel_->size();
    viewModel_->resetTransientStates();
    viewModel_->setPlan(ActionCapsulePreviewModel::defaultSamplePlan(isChineseUI));
    viewModel_->setDisplayMode(CapsuleDisplayMode::iconAndText);
    viewModel_->setPresented(false);
    for (const CapsuleDisplayMode mode : allCases<CapsuleDisplayMode>()) {
        viewModel_->setDisplayMode(mode);
        panel_->fittingContentSize();
        panel_->drawUnseen();
    }
    viewModel_->resetTransientStates();
    viewModel_->setPlan(ActionBarPlan{});
    viewModel_->setDisplayMode(CapsuleDisplayMode::iconAndText);
    viewModel_->setPresented(false);
    viewModel_->setSkin(skin);
    viewModel_->setSize(size);
}

// Turns false as soon as a fade starts, though the window itself is still visible; updatePlan(),
// refineAnchor() and contains() rely on this to ignore a capsule on its way out.
bool FloatingActionPanelController::isVisible() const {
    return panel_->isVisible() && !dismissal_.isDismissing();
}

bool FloatingActionPanelController::contains(double x, double y) const {
    if (!isVisible()) {
        return false;
    }
    const SelectionRect frame = panel_->frame();
    // The lower bounds belong to the capsule and the upper ones do not: with x from 100 to 300,
    // 100 is inside and 300 is outside.
    return x >= frame.x && x < frame.maxX() && y >= frame.y && y < frame.maxY();
}

}  // namespace glimmet
