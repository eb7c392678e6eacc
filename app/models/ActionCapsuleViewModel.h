#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/CapsuleActionFeedbackState.h"
#include "app/models/CapsuleTooltipState.h"
#include "app/models/CapsuleTransition.h"
#include "app/platform/Scheduler.h"
#include "core/actions/ActionBarPlan.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The state behind the floating capsule: plan, look, arrow, each button's feedback, overflow page
// and presentation. Every published value is written, and announced, only when it changes; the
// signals carry the transition the views should play.
class ActionCapsuleViewModel final : public QObject {
    Q_OBJECT

  public:
    // Idle buttons have no entry.
    using StateTable = std::map<std::string, CapsuleActionFeedbackState, std::less<>>;

    static constexpr double minimumAutoResetSeconds = 0.5;

    ActionCapsuleViewModel(Scheduler& scheduler, ActionBarPlan plan, CapsuleSkin skin, CapsuleSize size,
                           CapsuleDisplayMode displayMode, CapsuleArrowDirection arrowDirection,
                           double arrowOffsetX, StateTable actionStates, bool showingOverflow,
                           const std::optional<ActionDescriptor>& hoveredAction, bool isPresented);
    ~ActionCapsuleViewModel() override;

    const ActionBarPlan& plan() const { return plan_; }
    CapsuleSkin skin() const { return skin_; }
    CapsuleSize size() const { return size_; }
    CapsuleDisplayMode displayMode() const { return displayMode_; }
    CapsuleArrowDirection arrowDirection() const { return arrowDirection_; }
    double arrowOffsetX() const { return arrowOffsetX_; }
    const StateTable& actionStates() const { return actionStates_; }
    bool showingOverflow() const { return showingOverflow_; }
    bool isPresented() const { return isPresented_; }
    CapsuleTooltipState& tooltipState() { return tooltipState_; }
    const CapsuleTooltipState& tooltipState() const { return tooltipState_; }
    const std::optional<ActionDescriptor>& hoveredAction() const { return tooltipState_.hoveredAction(); }
    void setHoveredAction(const std::optional<ActionDescriptor>& action) {
        tooltipState_.setHoveredAction(action);
    }

    void setPlan(const ActionBarPlan& plan, CapsuleTransition transition = CapsuleTransition::none());
    void setSkin(CapsuleSkin skin);
    void setSize(CapsuleSize size);
    void setDisplayMode(CapsuleDisplayMode mode);
    void setShowingOverflow(bool showing, CapsuleTransition transition = CapsuleTransition::none());
    void setPresented(bool presented);

    CapsuleActionFeedbackState state(std::string_view actionID) const;
    // Leaving `confirming` (or staying out of it) always drops the id's pending auto-reset.
    void setState(CapsuleActionFeedbackState state, const std::string& actionID);
    // Arms the two-tap confirmation of one button (disarming any other) and returns it to idle
    // after max(seconds, 0.5) unless it was left before; then calls `onAutoReset`.
    void enterConfirmation(const std::string& actionID, double autoResetSeconds,
                           std::function<void()> onAutoReset = {});
    void clearConfirmations(std::optional<std::string_view> except = std::nullopt);
    void clearLoadingStates();
    void resetTransientStates();
    void clearToIdle();
    // Moves of 0.25 pt or less keep the stored offset.
    void updateArrow(CapsuleArrowDirection direction, double offsetX);

    bool hasPendingAutoReset(std::string_view actionID) const;

  signals:
    void planChanged(glimmet::CapsuleTransition transition);
    void skinChanged();
    void sizeChanged();
    void displayModeChanged();
    void arrowDirectionChanged();
    void arrowOffsetXChanged();
    void actionStatesChanged(glimmet::CapsuleTransition transition);
    void showingOverflowChanged(glimmet::CapsuleTransition transition);
    void isPresentedChanged();

  private:
    void cancelAutoReset(std::string_view actionID);
    void autoReset(std::string actionID, std::function<void()> onAutoReset);

    Scheduler& scheduler_;
    ActionBarPlan plan_;
    CapsuleSkin skin_;
    CapsuleSize size_;
    CapsuleDisplayMode displayMode_ = CapsuleDisplayMode::iconAndText;
    CapsuleArrowDirection arrowDirection_ = CapsuleArrowDirection::down;
    double arrowOffsetX_ = 0;
    StateTable actionStates_;
    bool showingOverflow_ = false;
    bool isPresented_ = false;
    CapsuleTooltipState tooltipState_;
    std::map<std::string, std::unique_ptr<ScheduledCall>, std::less<>> confirmationResetTasks_;
};

}  // namespace glimmet
