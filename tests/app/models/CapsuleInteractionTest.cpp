/*
 * Taps and hovers a capsule's buttons through the interaction object, then checks the actions run,
 * the state left in the view model and the number of layout reports. The model holds the feedback
 * state and tooltip, while the interaction decides whether a tap runs, arms or is ignored. Layout
 * reports and the lapse of an armed confirmation go through the virtual scheduler, so nothing
 * deferred happens until a test runs posted tasks or advances time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CapsuleTestPlans.h"
#include "app/models/CapsuleInteraction.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using State = CapsuleActionFeedbackState;
using testing_support::capsuleTestPlan;

// Declaration order matters: the model is built from the scheduler and plan, and the interaction
// from the model, so each must be declared after what it uses.
class CapsuleInteractionTest : public ::testing::Test {
  protected:
    CapsuleInteractionTest() {
        interaction.setOnAction([this](const ActionDescriptor& action, ActionModifierState modifiers) {
            runs.push_back({action.id, modifiers});
        });
        interaction.setOnLayoutChange([this] { ++layoutChanges; });
    }

    // Index 0 is copy, 1 is search and 2 is terminal, the one primary action that needs
    // confirming. The index is not checked against the plan's size.
    const ActionDescriptor& primary(std::size_t i) const { return plan.primaryActions[i]; }

    struct Run {
        std::string id;
        ActionModifierState modifiers;
        // Lets whole run lists be compared at once, so order, count and modifiers are checked
        // together.
        bool operator==(const Run&) const = default;
    };

    const ActionBarPlan plan = capsuleTestPlan();
    VirtualScheduler scheduler;
    ActionCapsuleViewModel model{scheduler,
                                 plan,
                                 CapsuleSkin::deepNavy,
                                 CapsuleSize::standard,
                                 CapsuleDisplayMode::iconAndText,
                                 CapsuleArrowDirection::down,
                                 0,
                                 {},
                                 false,
                                 std::nullopt,
                                 true};
    CapsuleInteraction interaction{model, scheduler};
    std::vector<Run> runs;
    int layoutChanges = 0;
};

TEST_F(CapsuleInteractionTest, PlainTapRunsTheActionWithTheHeldModifiers) {
    interaction.tapAction(primary(0), ActionModifierState::shift);
    EXPECT_EQ(runs, (std::vector<Run>{{"copy", ActionModifierState::shift}}));
    // Runs whatever was deferred first; without this a wrongly posted report would go unnoticed.
    scheduler.runPosted();
    EXPECT_EQ(layoutChanges, 0);
}

TEST_F(CapsuleInteractionTest, TapWhileLoadingIsIgnored) {
    model.setState(State::loading, "copy");
    interaction.tapAction(primary(0), {});
    // Loading moves to the confirming action, whose first tap would otherwise arm it.
    model.setState(State::loading, "terminal");
    interaction.tapAction(primary(2), {});
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model.state("terminal"), State::loading);  // not armed either
}

TEST_F(CapsuleInteractionTest, ConfirmationTakesTwoTapsAndRunsOnceWithTheSecondTapsModifiers) {
    interaction.tapAction(primary(2), ActionModifierState::option);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model.state("terminal"), State::confirming);
    EXPECT_EQ(layoutChanges, 0);
    scheduler.runPosted();
    EXPECT_EQ(layoutChanges, 1);  // the next turn

    interaction.tapAction(primary(2), ActionModifierState::command);
    EXPECT_EQ(runs, (std::vector<Run>{{"terminal", ActionModifierState::command}}));
    EXPECT_EQ(model.state("terminal"), State::idle);
    // Goes well past the 3.5 second lapse. A timer left over from the arming would add a second
    // layout report here.
    scheduler.advance(10s);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(layoutChanges, 1);  // no auto-reset after the run
}

TEST_F(CapsuleInteractionTest, ArmedConfirmationLapsesAfterThreeAndAHalfSecondsAndReportsTheLayout) {
    interaction.tapAction(primary(2), {});
    // Advancing also runs the report posted by the tap, hence the count of 1. The wait is 3499 ms
    // and then 1 ms, so the lapse falls at exactly 3500 ms.
    scheduler.advance(3499ms);
    EXPECT_EQ(model.state("terminal"), State::confirming);
    EXPECT_EQ(layoutChanges, 1);
    scheduler.advance(1ms);
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_EQ(layoutChanges, 2);

    interaction.tapAction(primary(2), {});  // arms again instead of running
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model.state("terminal"), State::confirming);
}

TEST_F(CapsuleInteractionTest, TapElsewhereDisarmsAndRunsTheOtherAction) {
    interaction.tapAction(primary(2), {});
    // Search needs no confirmation, so this one tap both cancels the armed terminal action and
    // runs search.
    interaction.tapAction(primary(1), {});
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_EQ(runs, (std::vector<Run>{{"search", {}}}));
    // The timer must go along with the state, or it could cut short a later arming of the same
    // action.
    EXPECT_FALSE(model.hasPendingAutoReset("terminal"));
}

TEST_F(CapsuleInteractionTest, OverflowTapDisarmsClearsTheTooltipTogglesAndReportsTheLayout) {
    interaction.tapAction(primary(2), {});
    // Sets a tooltip, so that the check for an empty hovered action below has something to prove.
    interaction.actionHoverChanged(primary(2), true);
    std::vector<CapsuleTransition> overflowTransitions;
    QObject::connect(&model, &ActionCapsuleViewModel::showingOverflowChanged,
                     [&](CapsuleTransition t) { overflowTransitions.push_back(t); });

    interaction.tapOverflow();
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_FALSE(model.hoveredAction());
    EXPECT_TRUE(model.showingOverflow());
    // Comparing the whole list also shows that one tap signals the change once.
    EXPECT_EQ(overflowTransitions, std::vector{CapsuleTransition::spring(0.2, 0.86)});
    scheduler.runPosted();
    EXPECT_EQ(layoutChanges, 1);  // one report for the arming and the toggle together

    interaction.tapOverflow();
    scheduler.runPosted();
    EXPECT_FALSE(model.showingOverflow());
    EXPECT_EQ(layoutChanges, 2);
}

TEST_F(CapsuleInteractionTest, LateHoverLeaveOfAnotherButtonLeavesTheTooltipAlone) {
    interaction.actionHoverChanged(primary(0), true);
    interaction.actionHoverChanged(primary(1), true);
    // A leave clears the tooltip only if its own action is the one shown; here search has already
    // replaced copy.
    interaction.actionHoverChanged(primary(0), false);  // arrives after the next button's enter
    EXPECT_EQ(model.hoveredAction(), primary(1));
    interaction.actionHoverChanged(primary(1), false);
    EXPECT_FALSE(model.hoveredAction());
}

TEST_F(CapsuleInteractionTest, OverflowHoverShowsItsTextUntilAnActionIsHovered) {
    interaction.overflowHoverChanged(false, true);
    EXPECT_EQ(model.tooltipState().auxiliaryTooltip(), "更多动作");
    // No leave came from the overflow button, so the action's enter has to clear that text itself.
    interaction.actionHoverChanged(primary(0), true);  // straight onto an action
    EXPECT_EQ(model.hoveredAction(), primary(0));
    EXPECT_FALSE(model.tooltipState().auxiliaryTooltip());

    // The first argument picks the text: false gave the one for more actions, true gives the one
    // for going back.
    interaction.overflowHoverChanged(true, true);
    EXPECT_EQ(model.tooltipState().auxiliaryTooltip(), "返回主动作");
    interaction.overflowHoverChanged(true, false);
    EXPECT_FALSE(model.tooltipState().auxiliaryTooltip());
}

TEST_F(CapsuleInteractionTest, CallbacksAreReadWhenNeeded) {
    interaction.tapAction(primary(2), {});
    int latest = 0;
    // The tap has already posted its report, so a callback copied at tap time would still raise
    // layoutChanges.
    interaction.setOnLayoutChange([&] { ++latest; });
    scheduler.advance(4s);
    EXPECT_EQ(layoutChanges, 0);
    EXPECT_EQ(latest, 2);  // the deferred report and the lapse both use the new callback
}

TEST_F(CapsuleInteractionTest, ResetTaskOutlivingTheInteractionIsHarmless) {
    auto shortLived = std::make_unique<CapsuleInteraction>(model, scheduler);
    int reports = 0;
    shortLived->setOnLayoutChange([&] { ++reports; });
    shortLived->tapAction(primary(2), {});
    // Destroys the interaction with a layout report and a lapse timer still pending, while the
    // model and scheduler live on.
    shortLived.reset();
    scheduler.advance(4s);
    EXPECT_EQ(reports, 0);
    // The model must not stay armed just because the interaction is gone; only the reports are
    // dropped.
    EXPECT_EQ(model.state("terminal"), State::idle);
}

}  // namespace
}  // namespace glimmet
