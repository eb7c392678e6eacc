/*
 * Turns taps and hovers into changes of the shared model and calls to the two callbacks. An action
 * that needs confirmation takes two taps: the first puts it into the confirming state, a second
 * while that state lasts runs it. Layout reports after a tap wait for the scheduler, so that
 * several changes share one.
 */
#include "app/models/CapsuleInteraction.h"

#include "app/localization/Localization.h"

namespace glimmet {

CapsuleInteraction::CapsuleInteraction(ActionCapsuleViewModel& model, Scheduler& scheduler)
    : model_(model), scheduler_(scheduler) {}

void CapsuleInteraction::tapAction(const ActionDescriptor& action, ActionModifierState modifiers) {
    const CapsuleActionFeedbackState current = model_.state(action.id);
    if (current == CapsuleActionFeedbackState::loading) {
        return;
    }
    if (action.requiresConfirmation && current != CapsuleActionFeedbackState::confirming) {
        // The model may outlive this object, and its reset task with it.
        model_.enterConfirmation(action.id, confirmationSeconds, [this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) {
                reportLayoutChange();
            }
        });
        // The first tap ends here without calling the handler; the action runs when it is tapped
        // again while still confirming.
        reportLayoutChangeNextTurn();
        return;
    }
    // The state is settled before the handler runs, so that whatever the handler sets on the model
    // is not overwritten afterwards.
    if (current == CapsuleActionFeedbackState::confirming) {
        model_.setState(CapsuleActionFeedbackState::idle, action.id);
    } else {
        model_.clearConfirmations();
    }
    if (onAction_) {
        // A copy: the handler may replace the callbacks while it runs.
        const ActionCallback callback = onAction_;
        callback(action, modifiers);
    }
}

void CapsuleInteraction::actionHoverChanged(const ActionDescriptor& action, bool hovering) {
    if (hovering) {
        model_.setHoveredAction(action);
    } else if (model_.hoveredAction() && model_.hoveredAction()->id == action.id) {
        model_.setHoveredAction(std::nullopt);
    }
}

void CapsuleInteraction::tapOverflow() {
    model_.clearConfirmations();
    model_.tooltipState().clear();
    model_.setShowingOverflow(!model_.showingOverflow(), CapsuleTransition::spring(0.2, 0.86));
    reportLayoutChangeNextTurn();
}

void CapsuleInteraction::overflowHoverChanged(bool isBack, bool hovering) {
    if (hovering) {
        model_.tooltipState().setAuxiliaryTooltip(L(isBack ? "返回主动作" : "更多动作"));
    } else if (model_.tooltipState().auxiliaryTooltip()) {
        model_.tooltipState().setAuxiliaryTooltip(std::nullopt);
    }
}

void CapsuleInteraction::reportLayoutChange() {
    if (onLayoutChange_) {
        const LayoutCallback callback = onLayoutChange_;
        callback();
    }
}

void CapsuleInteraction::reportLayoutChangeNextTurn() {
    // One report covers every change made before it runs.
    if (pendingLayoutReport_ && pendingLayoutReport_->isPending()) {
        return;
    }
    pendingLayoutReport_ = scheduler_.schedule(Scheduler::Duration::zero(), [this] { reportLayoutChange(); });
}

}  // namespace glimmet
