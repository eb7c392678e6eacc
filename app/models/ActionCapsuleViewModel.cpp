/*
 * Holds the capsule's display state and tells the views about it through Qt signals. Plain setters
 * compare, store and then emit, so a slot reading the getter sees the new value. Button feedback
 * lives in one table keyed by action id, and a second map keyed the same way holds the scheduled
 * call that ends each timed confirmation. The two maps must stay in step: code that takes a button
 * out of confirming also drops its scheduled call. The reset methods bring the feedback, overflow
 * page and tooltip back to their resting values.
 */
#include "app/models/ActionCapsuleViewModel.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace glimmet {
namespace {

// A day is far beyond any sensible confirmation window and keeps the conversion to nanoseconds
// in range; a value that is not a number counts as the minimum.
constexpr double maximumAutoResetSeconds = 86400;

// With the bounds 0.5 and 86400, 0.2 becomes 0.5, 3 stays 3, and infinity becomes 86400.
double boundedAutoResetSeconds(double seconds) {
    // Has to come first: comparisons with NaN are false, so std::max and std::min would both hand
    // the NaN on to the duration conversion.
    if (std::isnan(seconds)) {
        return ActionCapsuleViewModel::minimumAutoResetSeconds;
    }
    return std::min(std::max(seconds, ActionCapsuleViewModel::minimumAutoResetSeconds),
                    maximumAutoResetSeconds);
}

}  // namespace

ActionCapsuleViewModel::ActionCapsuleViewModel(Scheduler& scheduler, ActionBarPlan plan, CapsuleSkin skin,
                                               CapsuleSize size, CapsuleDisplayMode displayMode,
                                               CapsuleArrowDirection arrowDirection, double arrowOffsetX,
                                               StateTable actionStates, bool showingOverflow,
                                               const std::optional<ActionDescriptor>& hoveredAction,
                                               bool isPresented)
    : scheduler_(scheduler),
      plan_(std::move(plan)),
      skin_(skin),
      size_(size),
      displayMode_(displayMode),
      arrowDirection_(arrowDirection),
      arrowOffsetX_(arrowOffsetX),
      actionStates_(std::move(actionStates)),
      showingOverflow_(showingOverflow),
      isPresented_(isPresented) {
    // A missing entry already means idle, so idle entries passed in are removed to keep that the
    // only form. Otherwise actionStates() would list buttons that have no feedback.
    std::erase_if(actionStates_,
                  [](const auto& entry) { return entry.second == CapsuleActionFeedbackState::idle; });
    if (hoveredAction) {
        tooltipState_.setHoveredAction(hoveredAction);
    }
}

ActionCapsuleViewModel::~ActionCapsuleViewModel() = default;

// The transition only travels with the signal and is not stored; an equal plan emits nothing, so
// its transition is dropped too.
void ActionCapsuleViewModel::setPlan(const ActionBarPlan& plan, CapsuleTransition transition) {
    if (plan != plan_) {
        plan_ = plan;
        emit planChanged(transition);
    }
}

void ActionCapsuleViewModel::setSkin(CapsuleSkin skin) {
    if (skin != skin_) {
        skin_ = skin;
        emit skinChanged();
    }
}

void ActionCapsuleViewModel::setSize(CapsuleSize size) {
    if (size != size_) {
        size_ = size;
        emit sizeChanged();
    }
}

void ActionCapsuleViewModel::setDisplayMode(CapsuleDisplayMode mode) {
    if (mode != displayMode_) {
        displayMode_ = mode;
        emit displayModeChanged();
    }
}

void ActionCapsuleViewModel::setShowingOverflow(bool showing, CapsuleTransition transition) {
    if (showing != showingOverflow_) {
        showingOverflow_ = showing;
        emit showingOverflowChanged(transition);
    }
}

void ActionCapsuleViewModel::setPresented(bool presented) {
    if (presented != isPresented_) {
        isPresented_ = presented;
        emit isPresentedChanged();
    }
}

CapsuleActionFeedbackState ActionCapsuleViewModel::state(std::string_view actionID) const {
    const auto it = actionStates_.find(actionID);
    return it == actionStates_.end() ? CapsuleActionFeedbackState::idle : it->second;
}

// Setting confirming here starts no timer; only enterConfirmation() schedules the return to idle.
// The cancel runs before the equality check, so a leftover call is dropped even when the state
// itself stays the same.
void ActionCapsuleViewModel::setState(CapsuleActionFeedbackState state, const std::string& actionID) {
    if (state != CapsuleActionFeedbackState::confirming) {
        cancelAutoReset(actionID);
    }
    // The parameter hides the method of the same name, hence the explicit this.
    if (this->state(actionID) == state) {
        return;
    }
    if (state == CapsuleActionFeedbackState::idle) {
        actionStates_.erase(actionID);
    } else {
        actionStates_[actionID] = state;
    }
    emit actionStatesChanged(CapsuleTransition::easeInOut(0.14));
}

void ActionCapsuleViewModel::enterConfirmation(const std::string& actionID, double autoResetSeconds,
                                               std::function<void()> onAutoReset) {
    // Other buttons are disarmed before this one is armed, so listeners do not see two armed by
    // this method at once.
    clearConfirmations(actionID);
    // Arming an armed button restarts its time without a second signal: armed at 0 s for 3 s and
    // again at 2 s, it resets at 5 s. The earlier onAutoReset is dropped uncalled.
    cancelAutoReset(actionID);
    if (state(actionID) != CapsuleActionFeedbackState::confirming) {
        actionStates_[actionID] = CapsuleActionFeedbackState::confirming;
        emit actionStatesChanged(CapsuleTransition::spring(0.2, 0.84));
    }
    const auto delay = std::chrono::duration_cast<Scheduler::Duration>(
        std::chrono::duration<double>(boundedAutoResetSeconds(autoResetSeconds)));
    // The handle lives in this model, so the call never outlives it.
    confirmationResetTasks_[actionID] = scheduler_.schedule(
        delay, [this, actionID, callback = std::move(onAutoReset)] { autoReset(actionID, callback); });
}

// Takes copies: dropping the task's handle below may release the call that holds the originals.
void ActionCapsuleViewModel::autoReset(std::string actionID, std::function<void()> onAutoReset) {
    // A button that has moved on to another state keeps it, and the callback is skipped.
    if (state(actionID) != CapsuleActionFeedbackState::confirming) {
        return;
    }
    actionStates_.erase(actionID);
    emit actionStatesChanged(CapsuleTransition::easeOut(0.14));
    // The handle goes before the callback runs. If onAutoReset arms the same button again, the new
    // handle is stored after this erase and survives.
    confirmationResetTasks_.erase(actionID);
    if (onAutoReset) {
        onAutoReset();
    }
}

void ActionCapsuleViewModel::clearConfirmations(std::optional<std::string_view> except) {
    // The ids are copied first because erasing inside the loop would invalidate its iterator, and
    // a slot reacting to the signal may change the table as well. One signal goes out per cleared
    // button, and the onAutoReset callbacks are not called.
    std::vector<std::string> armed;
    for (const auto& [id, state] : actionStates_) {
        if (state == CapsuleActionFeedbackState::confirming && (!except || id != *except)) {
            armed.push_back(id);
        }
    }
    for (const std::string& id : armed) {
        cancelAutoReset(id);
        actionStates_.erase(id);
        emit actionStatesChanged(CapsuleTransition::easeOut(0.12));
    }
}

// Loading buttons have no timer of their own here, so only the table entry is removed. Ids are
// gathered first for the same reason as in clearConfirmations().
void ActionCapsuleViewModel::clearLoadingStates() {
    std::vector<std::string> loading;
    for (const auto& [id, state] : actionStates_) {
        if (state == CapsuleActionFeedbackState::loading) {
            loading.push_back(id);
        }
    }
    for (const std::string& id : loading) {
        actionStates_.erase(id);
        emit actionStatesChanged(CapsuleTransition::none());
    }
}

void ActionCapsuleViewModel::resetTransientStates() {
    // Timers go first, so no confirmation is left to fire on the emptied table. The table is then
    // cleared as a whole with a single signal, unlike the methods that clear button by button.
    confirmationResetTasks_.clear();
    if (!actionStates_.empty()) {
        actionStates_.clear();
        emit actionStatesChanged(CapsuleTransition::none());
    }
    setShowingOverflow(false);
    tooltipState_.clear();
}

// The plan is emptied last, so slots for the earlier signals still find the old buttons. Skin,
// size, display mode and arrow keep their values.
void ActionCapsuleViewModel::clearToIdle() {
    resetTransientStates();
    setPresented(false);
    if (!plan_.isEmpty()) {
        plan_ = ActionBarPlan{};
        emit planChanged(CapsuleTransition::none());
    }
}

void ActionCapsuleViewModel::updateArrow(CapsuleArrowDirection direction, double offsetX) {
    if (direction != arrowDirection_) {
        arrowDirection_ = direction;
        emit arrowDirectionChanged();
    }
    // The distance is measured from the stored offset, not from the last one passed in, so small
    // moves add up. With 10 stored, 10.2 is ignored, but a following 10.4 is 0.4 away and gets
    // stored.
    if (std::abs(offsetX - arrowOffsetX_) > 0.25) {
        arrowOffsetX_ = offsetX;
        emit arrowOffsetXChanged();
    }
}

bool ActionCapsuleViewModel::hasPendingAutoReset(std::string_view actionID) const {
    const auto it = confirmationResetTasks_.find(actionID);
    // A handle may still be in the map after its call has run, so finding one is not enough.
    return it != confirmationResetTasks_.end() && it->second->isPending();
}

void ActionCapsuleViewModel::cancelAutoReset(std::string_view actionID) {
    const auto it = confirmationResetTasks_.find(actionID);
    if (it != confirmationResetTasks_.end()) {
        // Erased by iterator because std::map accepts a string_view key in erase() only from C++23
        // on, while find() takes it through std::less<>.
        confirmationResetTasks_.erase(it);
    }
}

}  // namespace glimmet
