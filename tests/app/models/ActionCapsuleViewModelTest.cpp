/*
 * Checks the capsule's view model: the table of button states, the timed confirmation, the
 * overflow page, the arrow and the tooltip. A state change is published once with the transition
 * that animates it, and setting a value that is already there publishes nothing. Confirmations
 * disarm themselves through a scheduler, which runs here on virtual time, so delays are checked to
 * the millisecond. The fixture collects the transitions in order and counts the other signals
 * together, and tests clear both before the step they measure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CapsuleTestPlans.h"
#include "app/models/ActionCapsuleViewModel.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using State = CapsuleActionFeedbackState;
using testing_support::capsuleTestPlan;

class ActionCapsuleViewModelTest : public ::testing::Test {
  protected:
    ActionCapsuleViewModelTest() {
        // The transition travels with the signal, so the list holds both how many state
        // publications there were and how each was to be animated.
        QObject::connect(&model, &ActionCapsuleViewModel::actionStatesChanged,
                         [this](CapsuleTransition t) { transitions.push_back(t); });
        // One counter serves all the signals below. A test that expects a number must therefore
        // know which properties its step changes.
        const auto count = [this] { ++otherPublications; };
        QObject::connect(&model, &ActionCapsuleViewModel::planChanged, count);
        QObject::connect(&model, &ActionCapsuleViewModel::showingOverflowChanged, count);
        QObject::connect(&model, &ActionCapsuleViewModel::isPresentedChanged, count);
        QObject::connect(&model, &ActionCapsuleViewModel::arrowDirectionChanged, count);
        QObject::connect(&model, &ActionCapsuleViewModel::arrowOffsetXChanged, count);
        QObject::connect(&model.tooltipState(), &CapsuleTooltipState::hoveredActionChanged, count);
        QObject::connect(&model.tooltipState(), &CapsuleTooltipState::auxiliaryTooltipChanged, count);
    }

    // Declared before the model, which keeps using it for its pending resets, and so destroyed
    // after it.
    VirtualScheduler scheduler;
    // Starts at rest but presented: arrow offset 0, no button states, overflow page closed,
    // nothing hovered.
    ActionCapsuleViewModel model{scheduler,
                                 capsuleTestPlan(),
                                 CapsuleSkin::deepNavy,
                                 CapsuleSize::standard,
                                 CapsuleDisplayMode::iconAndText,
                                 CapsuleArrowDirection::down,
                                 0,
                                 {},
                                 false,
                                 std::nullopt,
                                 true};
    std::vector<CapsuleTransition> transitions;
    int otherPublications = 0;
};

TEST_F(ActionCapsuleViewModelTest, FeedbackFromTheControllerFollowsTheStateTable) {
    model.setState(State::loading, "copy");
    model.setState(State::success, "copy");
    model.setState(State::failure, "search");
    model.setState(State::idle, "copy");
    EXPECT_EQ(model.state("copy"), State::idle);
    EXPECT_EQ(model.state("search"), State::failure);
    EXPECT_EQ(model.actionStates().count("copy"), 0u);  // idle is absence
    // Four calls, four real changes, and the same short ease for each, the return to idle
    // included.
    EXPECT_EQ(transitions, std::vector<CapsuleTransition>(4, CapsuleTransition::easeInOut(0.14)));

    transitions.clear();
    model.setState(State::failure, "search");  // unchanged
    // The button has no entry, which already means idle, so there is nothing to change or publish.
    model.setState(State::idle, "never-set");
    EXPECT_TRUE(transitions.empty());
}

TEST_F(ActionCapsuleViewModelTest, ConfirmationResetsItselfAfterTheDelayUnlessLeftFirst) {
    int autoResets = 0;
    // Arms the button and starts its timer. When that runs out the button goes idle and the
    // callback is called once; the checks at 3499 ms and 3500 ms pin down the 3.5 seconds.
    model.enterConfirmation("terminal", 3.5, [&] { ++autoResets; });
    EXPECT_EQ(model.state("terminal"), State::confirming);
    EXPECT_EQ(transitions.back(), CapsuleTransition::spring(0.2, 0.84));
    scheduler.advance(3499ms);
    EXPECT_EQ(model.state("terminal"), State::confirming);
    scheduler.advance(1ms);
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_EQ(transitions.back(), CapsuleTransition::easeOut(0.14));
    EXPECT_EQ(autoResets, 1);
    EXPECT_FALSE(model.hasPendingAutoReset("terminal"));

    // Leaving the state by any road drops the pending reset.
    model.enterConfirmation("terminal", 3.5, [&] { ++autoResets; });
    // Had the first timer survived this, it would turn the loading mark idle after 3.5 seconds and
    // call the callback a second time.
    model.setState(State::loading, "terminal");
    scheduler.advance(10s);
    EXPECT_EQ(model.state("terminal"), State::loading);
    EXPECT_EQ(autoResets, 1);
}

TEST_F(ActionCapsuleViewModelTest, ShortOrNonsensicalDelaysWaitAtLeastHalfASecond) {
    // Too short, zero, negative and not-a-number delays are all raised to half a second, so the
    // button cannot disarm before a person has seen it.
    for (const double seconds : {0.1, -3.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        model.enterConfirmation("terminal", seconds);
        scheduler.advance(499ms);
        EXPECT_EQ(model.state("terminal"), State::confirming) << seconds;
        scheduler.advance(1ms);
        EXPECT_EQ(model.state("terminal"), State::idle) << seconds;
    }
    // Infinity is not treated like the nonsensical values: an hour later the button is still
    // armed.
    model.enterConfirmation("terminal", std::numeric_limits<double>::infinity());
    scheduler.advance(3600s);
    EXPECT_EQ(model.state("terminal"), State::confirming);
}

TEST_F(ActionCapsuleViewModelTest, OnlyOneButtonIsArmedAtATime) {
    model.setState(State::success, "copy");
    model.enterConfirmation("terminal", 3.5);
    transitions.clear();
    // Arming a second button first disarms the one before and cancels its timer.
    model.enterConfirmation("custom:wipe", 3.5);
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_EQ(model.state("custom:wipe"), State::confirming);
    EXPECT_EQ(model.state("copy"), State::success);  // other marks stay
    // The order matters: the old button eases out before the new one springs in, as two
    // publications.
    EXPECT_EQ(transitions,
              (std::vector{CapsuleTransition::easeOut(0.12), CapsuleTransition::spring(0.2, 0.84)}));
    EXPECT_FALSE(model.hasPendingAutoReset("terminal"));
    EXPECT_TRUE(model.hasPendingAutoReset("custom:wipe"));
}

// The first timer would end at 3.5 seconds. Arming again at 3 moves the end to 6.5, so the button
// is still armed at 6 and idle half a second later.
TEST_F(ActionCapsuleViewModelTest, RearmingRestartsTheDelay) {
    model.enterConfirmation("terminal", 3.5);
    scheduler.advance(3s);
    model.enterConfirmation("terminal", 3.5);
    scheduler.advance(3s);
    EXPECT_EQ(model.state("terminal"), State::confirming);
    scheduler.advance(500ms);
    EXPECT_EQ(model.state("terminal"), State::idle);
}

TEST_F(ActionCapsuleViewModelTest, ClearingConfirmationsSparesTheNamedOneAndPublishesNothingWhenNoneIsArmed) {
    model.clearConfirmations();
    EXPECT_TRUE(transitions.empty());
    model.enterConfirmation("terminal", 3.5);
    // The id given is the exception. The sole armed button carries it, so nothing is cleared; the
    // call without an id then disarms it and drops its timer.
    model.clearConfirmations("terminal");
    EXPECT_EQ(model.state("terminal"), State::confirming);
    model.clearConfirmations();
    EXPECT_EQ(model.state("terminal"), State::idle);
    EXPECT_FALSE(model.hasPendingAutoReset("terminal"));
}

TEST_F(ActionCapsuleViewModelTest, ClearingLoadingStatesKeepsTheMarks) {
    model.setState(State::loading, "copy");
    model.setState(State::success, "search");
    model.enterConfirmation("terminal", 3.5);
    // Takes out the loading entries alone. Success marks and an armed confirmation stay, and the
    // change is published without animation.
    model.clearLoadingStates();
    EXPECT_EQ(model.state("copy"), State::idle);
    EXPECT_EQ(model.state("search"), State::success);
    EXPECT_EQ(model.state("terminal"), State::confirming);
    EXPECT_EQ(transitions.back(), CapsuleTransition::none());
}

TEST_F(ActionCapsuleViewModelTest, ResetAndClearToIdleReturnEverythingToRestInOnePublicationEach) {
    model.setState(State::loading, "copy");
    model.enterConfirmation("terminal", 3.5);
    model.setShowingOverflow(true);
    model.tooltipState().setAuxiliaryTooltip("更多动作");
    // The preparations above published signals of their own, so both records start afresh for the
    // step being measured.
    transitions.clear();
    otherPublications = 0;

    model.clearToIdle();
    EXPECT_TRUE(model.actionStates().empty());
    // Two entries leave the table, the loading one and the armed one, yet there is a single
    // publication without animation.
    EXPECT_EQ(transitions, std::vector{CapsuleTransition::none()});
    EXPECT_FALSE(model.showingOverflow());
    EXPECT_FALSE(model.tooltipState().auxiliaryTooltip());
    EXPECT_FALSE(model.isPresented());
    EXPECT_TRUE(model.plan().isEmpty());
    EXPECT_EQ(otherPublications, 4);  // overflow, tooltip, presented, plan
    // The confirmation was still waiting for its 3.5 seconds. Its timer has to be gone from the
    // scheduler, not merely without effect.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    transitions.clear();
    otherPublications = 0;
    model.clearToIdle();  // already at rest
    EXPECT_TRUE(transitions.empty());
    EXPECT_EQ(otherPublications, 0);
}

TEST_F(ActionCapsuleViewModelTest, ArrowOffsetMovesOnlyBeyondAQuarterPoint) {
    struct Case {
        double offset;
        double stored;
    };
    model.updateArrow(CapsuleArrowDirection::down, 10);
    // Offsets are compared with the stored one, and a difference of exactly 0.25 is still too
    // small. From 10, both 10.25 and 9.75 are ignored and 10.26 is taken; 10.0 then lies 0.26 away
    // and is taken as well.
    for (const Case c :
         {Case{10.25, 10}, Case{9.75, 10}, Case{10.26, 10.26}, Case{10.0, 10.0}, Case{-5, -5}}) {
        model.updateArrow(CapsuleArrowDirection::down, c.offset);
        EXPECT_DOUBLE_EQ(model.arrowOffsetX(), c.stored) << c.offset;
    }
    otherPublications = 0;
    // The offset differs from the stored -5 by 0.1 and is ignored, but that must not hold back the
    // new direction.
    model.updateArrow(CapsuleArrowDirection::up, -5.1);
    EXPECT_EQ(model.arrowDirection(), CapsuleArrowDirection::up);
    EXPECT_EQ(otherPublications, 1);  // direction only
}

TEST_F(ActionCapsuleViewModelTest, AResetTaskDiesWithItsModel) {
    int autoResets = 0;
    {
        // Lives in an inner block while the scheduler goes on. The reset is due after one second,
        // when the model no longer exists, so destroying the model has to cancel it.
        ActionCapsuleViewModel shortLived(scheduler, capsuleTestPlan(), CapsuleSkin::deepNavy,
                                          CapsuleSize::standard, CapsuleDisplayMode::iconAndText,
                                          CapsuleArrowDirection::down, 0, {}, false, std::nullopt, false);
        shortLived.enterConfirmation("terminal", 1, [&] { ++autoResets; });
    }
    scheduler.advance(5s);
    EXPECT_EQ(autoResets, 0);
}

TEST(ActionCapsuleViewModelInitTest, StoresTheGivenValuesAndTheHoveredAction) {
    VirtualScheduler scheduler;
    const auto plan = capsuleTestPlan();
    const ActionCapsuleViewModel model(scheduler, plan, CapsuleSkin::liquidGlass, CapsuleSize::large,
                                       CapsuleDisplayMode::textOnly, CapsuleArrowDirection::up, 7.5,
                                       {{"copy", State::success}, {"search", State::idle}}, true,
                                       plan.primaryActions[1], true);
    EXPECT_EQ(model.skin(), CapsuleSkin::liquidGlass);
    EXPECT_EQ(model.size(), CapsuleSize::large);
    EXPECT_EQ(model.displayMode(), CapsuleDisplayMode::textOnly);
    EXPECT_EQ(model.arrowDirection(), CapsuleArrowDirection::up);
    EXPECT_EQ(model.arrowOffsetX(), 7.5);
    // The idle entry passed for "search" is left out of the table from the start, so the rule that
    // idle means absence also holds for initial values.
    EXPECT_EQ(model.actionStates(), (ActionCapsuleViewModel::StateTable{{"copy", State::success}}));
    EXPECT_TRUE(model.showingOverflow());
    EXPECT_EQ(model.hoveredAction(), plan.primaryActions[1]);
    EXPECT_TRUE(model.isPresented());
}

TEST(CapsuleTooltipStateTest, HoveredActionAndAuxiliaryTextReplaceEachOther) {
    CapsuleTooltipState tooltip;
    int hoverPublications = 0;
    QObject::connect(&tooltip, &CapsuleTooltipState::hoveredActionChanged, [&] { ++hoverPublications; });
    const auto copy = testing_support::capsuleAction("copy");

    tooltip.setAuxiliaryTooltip("更多动作");
    // Hovering a button removes the auxiliary text, so at most one of the two is there to show.
    tooltip.setHoveredAction(copy);
    EXPECT_EQ(tooltip.hoveredAction(), copy);
    EXPECT_FALSE(tooltip.auxiliaryTooltip());
    // The same action again is no change, so the count stays at 1.
    tooltip.setHoveredAction(copy);
    EXPECT_EQ(hoverPublications, 1);

    tooltip.setAuxiliaryTooltip(std::nullopt);  // clearing the text leaves the hover alone
    EXPECT_EQ(tooltip.hoveredAction(), copy);
    // A real text does push out the hovered action, unlike the empty value before it.
    tooltip.setAuxiliaryTooltip("返回主动作");
    EXPECT_FALSE(tooltip.hoveredAction());
    tooltip.clear();
    EXPECT_FALSE(tooltip.auxiliaryTooltip());
}

}  // namespace
}  // namespace glimmet
