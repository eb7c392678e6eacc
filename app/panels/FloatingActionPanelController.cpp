#include "app/panels/FloatingActionPanelController.h"

#include <chrono>
#include <cmath>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/CapsuleWindowLevel.h"

namespace glimmet {
namespace {

constexpr double relayoutThreshold = 0.5;

}  // namespace

FloatingActionPanelController::FloatingActionPanelController(Scheduler& scheduler, const ScreenList& screens,
                                                             const PanelFactory& makePanel)
    : scheduler_(scheduler),
      screens_(screens),
      viewModel_(std::make_unique<ActionCapsuleViewModel>(
          scheduler, ActionBarPlan{}, CapsuleSkin::deepNavy, CapsuleSize::standard,
          CapsuleDisplayMode::iconAndText, CapsuleArrowDirection::down, 0.0,
          ActionCapsuleViewModel::StateTable{}, false, std::nullopt, false)) {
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
    const std::uint64_t generation = ++presentationGeneration_;
    if (plan.isEmpty()) {
        dismiss(false);
        return;
    }
    const bool wasFading = isDismissing_;
    const bool wasVisible = panel_->isVisible();
    isDismissing_ = false;
    panel_->setIgnoresMouseEvents(false);

    onActionHandler_ = std::move(onAction);
    onDismissHandler_ = std::move(onDismiss);
    pendingDismissCallback_ = nullptr;  // an interrupted fade never runs its handler
    fadeCompletion_.reset();

    lastAnchorRect_ = anchorRect;
    lastPreferredPosition_ = position;

    viewModel_->resetTransientStates();
    viewModel_->setPlan(plan);
    viewModel_->setSkin(skin);
    viewModel_->setSize(size);
    viewModel_->setDisplayMode(displayMode);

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
    panel_->orderFront();
    reportVisibility(true);

    if (!stablyShown) {
        // One turn after the frame is set, so the appear animation starts from the new place.
        scheduler_.post([this, alive = std::weak_ptr<int>(alive_), generation] {
            if (!alive.expired() && generation == presentationGeneration_) {
                viewModel_->setPresented(true);
            }
        });
    }
}

void FloatingActionPanelController::dismiss(bool animated) {
    if (animated && isDismissing_) {
        return;
    }
    const std::uint64_t generation = ++presentationGeneration_;
    reportVisibility(false);

    DismissHandler handler;
    if (onDismissHandler_) {
        handler = std::move(onDismissHandler_);
    } else if (!animated && pendingDismissCallback_) {
        handler = std::move(pendingDismissCallback_);
    }
    onDismissHandler_ = nullptr;
    onActionHandler_ = nullptr;
    lastAnchorRect_.reset();

    if (panel_->isVisible()) {
        viewModel_->clearLoadingStates();
        if (animated) {
            isDismissing_ = true;
            panel_->setIgnoresMouseEvents(true);
            pendingDismissCallback_ = std::move(handler);
            viewModel_->setPresented(false);
            panel_->startFadeOut(fadeSeconds);
            const auto fade =
                std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(fadeSeconds));
            fadeCompletion_ =
                scheduler_.schedule(fade, [this, alive = std::weak_ptr<int>(alive_), generation] {
                    if (!alive.expired()) {
                        finishDismiss(generation);
                    }
                });
            return;
        }
        isDismissing_ = false;
        panel_->setIgnoresMouseEvents(false);
        pendingDismissCallback_ = nullptr;
        fadeCompletion_.reset();
        panel_->orderOut();
        panel_->cancelFade();
        panel_->setAlpha(1);
    } else {
        isDismissing_ = false;
        pendingDismissCallback_ = nullptr;
    }
    viewModel_->clearToIdle();
    if (handler) {
        handler();
    }
}

void FloatingActionPanelController::finishDismiss(std::uint64_t generation) {
    if (generation != presentationGeneration_) {
        return;
    }
    isDismissing_ = false;
    panel_->setIgnoresMouseEvents(false);
    panel_->orderOut();
    panel_->setAlpha(1);
    viewModel_->clearToIdle();
    const DismissHandler handler = std::move(pendingDismissCallback_);
    pendingDismissCallback_ = nullptr;
    if (handler) {
        handler();
    }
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

void FloatingActionPanelController::setActionState(const std::string& actionID,
                                                   CapsuleActionFeedbackState state) {
    if (viewModel_->state(actionID) == state) {
        return;
    }
    viewModel_->setState(state, actionID);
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
    if (!panel_->isVisible() || isDismissing_ || !lastAnchorRect_) {
        return;
    }
    const PanelContentSize size = measure();
    const SelectionRect current = panel_->frame();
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

void FloatingActionPanelController::prewarm() {
    if (hasPrewarmed_ || panel_->isVisible()) {
        return;
    }
    hasPrewarmed_ = true;
    panel_->setAlpha(0);
    panel_->setFrame({-10000, -10000, 320, 100});

    const CapsuleSkin skin = viewModel_->skin();
    const CapsuleSize size = viewModel_->size();
    viewModel_->resetTransientStates();
    viewModel_->setPlan(ActionCapsulePreviewModel::defaultSamplePlan());
    viewModel_->setDisplayMode(CapsuleDisplayMode::iconAndText);
    viewModel_->setPresented(false);
    for (const CapsuleDisplayMode mode : allCases<CapsuleDisplayMode>()) {
        viewModel_->setDisplayMode(mode);
        panel_->fittingContentSize();
    }
    viewModel_->resetTransientStates();
    viewModel_->setPlan(ActionBarPlan{});
    viewModel_->setDisplayMode(CapsuleDisplayMode::iconAndText);
    viewModel_->setPresented(false);
    viewModel_->setSkin(skin);
    viewModel_->setSize(size);
}

bool FloatingActionPanelController::isVisible() const {
    return panel_->isVisible() && !isDismissing_;
}

bool FloatingActionPanelController::contains(double x, double y) const {
    if (!isVisible()) {
        return false;
    }
    const SelectionRect frame = panel_->frame();
    return x >= frame.x && x < frame.maxX() && y >= frame.y && y < frame.maxY();
}

}  // namespace glimmet
