/*
 * Drives the capsule's controller through showing, updating, fading and hiding, with no real
 * window, screen or clock behind it. The fixture's show() numbers its calls and hands the
 * controller handlers that record those numbers, so a test can tell whose handler ran. Commands go
 * in through the controller, clicks and layout changes go in through the callbacks kept by the
 * fake window, and results are read from that window, the view model and the recorded lists. Work
 * put off to a later turn, and the end of a fade, happen only when a test calls runPosted() or
 * advance(), so the place of those calls is part of each check.
 */
#include <gtest/gtest.h>

#include <climits>

#include "../models/CapsuleTestPlans.h"
#include "FakeCapsulePanelWindow.h"
#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/CapsuleWindowLevel.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using State = CapsuleActionFeedbackState;
using testing_support::capsuleTestPlan;
using testing_support::FakeCapsulePanelWindow;

const SelectionRect word{700, 400, 40, 18};
// Centred on the word: 700 + 40 / 2 and 620 + 200 / 2 are both 720. The y axis grows upwards, and
// the bottom edge sits 4 above the word's top: 400 + 18 + 4 = 422.
const SelectionRect placedAboveWord{620, 422, 200, 60};

class FloatingActionPanelControllerTest : public ::testing::Test {
  protected:
    FloatingActionPanelControllerTest() {
        // The word lies far from every edge of this screen, so the expected frames follow from the
        // anchor and the measured size alone.
        screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        controller.onVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
        QObject::connect(&controller.viewModel(), &ActionCapsuleViewModel::isPresentedChanged,
                         [this] { presentedChanges.push_back(controller.viewModel().isPresented()); });
    }

    // The default layer is empty, which stands for a source window of unknown level. Tests that
    // need other looks or no handlers call the controller directly.
    void show(const ActionBarPlan& plan = capsuleTestPlan(), SelectionRect anchor = word,
              std::optional<int> layer = std::nullopt) {
        // Captured by value below, so the handlers of an earlier show keep their own number after
        // later shows.
        const int index = ++shows;
        controller.show(
            plan, anchor, CapsuleSkin::porcelainLight, CapsuleSize::large, CapsulePosition::above,
            CapsuleDisplayMode::iconOnly, layer,
            [this, index](const ActionDescriptor& action, ActionModifierState modifiers) {
                // Show number, action id and raw modifiers: shift on "copy" in the second show
                // gives "2:copy:1".
                actions.push_back(std::to_string(index) + ":" + action.id + ":" +
                                  std::to_string(modifiers.rawValue));
            },
            [this, index] { dismissals.push_back(index); });
    }

    VirtualScheduler scheduler;
    FakeScreenList screens;
    // Not owned. The window belongs to the controller, and this stays null until the factory below
    // has run.
    FakeCapsulePanelWindow* panel = nullptr;
    // Must stay below scheduler, screens and panel: members are built in declaration order, the
    // first two are passed in here, and the factory writes to the third.
    FloatingActionPanelController controller{scheduler, screens,
                                             [this](ActionCapsuleViewModel&, CapsuleViewCallbacks callbacks) {
                                                 auto window = std::make_unique<FakeCapsulePanelWindow>();
                                                 // Kept so that a test can play the view's part and
                                                 // report a click or a layout change itself.
                                                 window->callbacks = std::move(callbacks);
                                                 panel = window.get();
                                                 return window;
                                             }};
    // Every report in order, repeats included, so a second false in a row is seen too.
    std::vector<bool> visibility;
    std::vector<bool> presentedChanges;
    // Numbers of the shows whose dismissal handler ran, in the order they ran.
    std::vector<int> dismissals;
    std::vector<std::string> actions;
    int shows = 0;
};

TEST_F(FloatingActionPanelControllerTest, ShowPlacesTheCapsuleOrdersItFrontAndPresentsItOneTurnLater) {
    show();
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(panel->currentFrame, placedAboveWord);  // 199.2 × 47 measured as 200 × 60
    EXPECT_EQ(panel->currentLevel, CapsuleWindowLevel::baseLevel);
    // Last in the log, so the frame and level are already in place when the window comes to the
    // front.
    EXPECT_EQ(panel->log.back(), "front");
    EXPECT_EQ(visibility, std::vector{true});
    const ActionCapsuleViewModel& model = controller.viewModel();
    EXPECT_EQ(model.plan(), capsuleTestPlan());
    EXPECT_EQ(model.skin(), CapsuleSkin::porcelainLight);
    EXPECT_EQ(model.size(), CapsuleSize::large);
    EXPECT_EQ(model.displayMode(), CapsuleDisplayMode::iconOnly);
    EXPECT_EQ(model.arrowDirection(), CapsuleArrowDirection::down);
    // The model starts out not presented and flips in a later turn; that change is what the appear
    // animation runs on.
    EXPECT_FALSE(model.isPresented());
    scheduler.runPosted();
    EXPECT_TRUE(model.isPresented());
    EXPECT_EQ(controller.presentationGeneration(), 1u);
}

// The empty plan comes in as show 2, yet the handler that runs is that of show 1, the capsule it
// takes down.
TEST_F(FloatingActionPanelControllerTest, EmptyPlanHidesAtOnceAndRunsThePreviousDismissalHandler) {
    show();
    show(ActionBarPlan{});
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(dismissals, std::vector{1});
    EXPECT_EQ(visibility, (std::vector{true, false}));
    EXPECT_EQ(controller.presentationGeneration(), 3u);  // the show and its dismissal
    // The first show's flip to presented is still queued at this point; running it must not
    // present a capsule that is already hidden.
    scheduler.runPosted();
    EXPECT_FALSE(controller.viewModel().isPresented());
}

TEST_F(FloatingActionPanelControllerTest, SecondShowWhileUpKeepsItPresentedAndSwapsTheHandlers) {
    show();
    scheduler.runPosted();
    // A leftover mark for the next show to clear.
    controller.viewModel().setState(State::success, "copy");
    panel->log.clear();
    presentedChanges.clear();

    show();
    EXPECT_TRUE(presentedChanges.empty());                         // no appear animation
    EXPECT_EQ(panel->log, std::vector<std::string>{"front"});      // same place: nothing else written
    EXPECT_EQ(controller.viewModel().state("copy"), State::idle);  // transient state reset
    EXPECT_TRUE(dismissals.empty());

    // The window still holds the callbacks it was made with; the click reaches the second show's
    // handler because the controller looks up the current one.
    panel->callbacks.onAction(capsuleTestPlan().primaryActions[0], ActionModifierState::shift);
    EXPECT_EQ(actions, std::vector<std::string>{"2:copy:1"});

    show(capsuleTestPlan(), {900, 400, 40, 18});
    // The anchor's centre is 900 + 20 = 920, less half the width of 200.
    EXPECT_EQ(panel->currentFrame.x, 820);
    controller.dismiss(false);
    // Handlers 1 and 2 were replaced while the capsule stayed up, so they are dropped without
    // being run.
    EXPECT_EQ(dismissals, std::vector{3});
}

TEST_F(FloatingActionPanelControllerTest, ShowDuringAFadeSnapsBackAndDropsTheInterruptedHandler) {
    show();
    scheduler.runPosted();
    // Handler 1 now waits for the end of the fade, which the next show prevents.
    controller.dismiss(true);
    EXPECT_TRUE(panel->fading);
    EXPECT_TRUE(panel->ignoresMouse);
    // Drops the false written by the dismissal, so that only the new show's change is left to
    // compare.
    presentedChanges.clear();

    show();
    EXPECT_FALSE(panel->fading);
    EXPECT_EQ(panel->currentAlpha, 1);
    EXPECT_FALSE(panel->ignoresMouse);
    EXPECT_TRUE(controller.isVisible());
    scheduler.advance(1s);  // the fade's end comes and goes
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(dismissals.empty());
    EXPECT_EQ(presentedChanges, std::vector{true});  // appear animation runs again
    controller.dismiss(false);
    EXPECT_EQ(dismissals, std::vector{2});
}

TEST_F(FloatingActionPanelControllerTest, InterruptedFadesHandlerIsDroppedEvenWithoutANewOne) {
    show();
    controller.dismiss(true);
    // Called directly because the helper always passes handlers. If a null handler left the old
    // one in place, the dismissal below would record 1.
    controller.show(capsuleTestPlan(), word, CapsuleSkin::deepNavy, CapsuleSize::standard,
                    CapsulePosition::above, CapsuleDisplayMode::iconAndText, std::nullopt, nullptr, nullptr);
    controller.dismiss(false);
    // Long enough for the interrupted fade's end to pass as well, which must not bring the handler
    // back.
    scheduler.advance(1s);
    EXPECT_TRUE(dismissals.empty());
}

TEST_F(FloatingActionPanelControllerTest, AnimatedDismissalFadesForElevenHundredthsThenHides) {
    show();
    scheduler.runPosted();
    controller.dismiss(true);
    controller.dismiss(true);  // ignored while fading
    // One for the show and one for the first dismissal; the ignored call adds nothing.
    EXPECT_EQ(controller.presentationGeneration(), 2u);
    // Hiding is reported when the fade starts, not when the window goes.
    EXPECT_EQ(visibility, (std::vector{true, false}));
    EXPECT_FALSE(controller.isVisible());
    // During a fade the two answers differ: the controller already counts as hidden while the
    // window is still on screen.
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(controller.viewModel().isPresented());
    EXPECT_EQ(panel->fadeSeconds, 0.11);

    // One millisecond short of 0.11 s; the next step of 1 ms completes it.
    scheduler.advance(109ms);
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(dismissals.empty());
    scheduler.advance(1ms);
    EXPECT_FALSE(panel->visible);
    // Opacity and mouse handling are put back once the window is hidden, so nothing of the fade is
    // left for the next show.
    EXPECT_EQ(panel->currentAlpha, 1);
    EXPECT_FALSE(panel->ignoresMouse);
    EXPECT_EQ(dismissals, std::vector{1});
    EXPECT_TRUE(controller.viewModel().plan().isEmpty());
    // The handler was used up at the fade's end and must not run again.
    scheduler.advance(1s);
    EXPECT_EQ(dismissals, std::vector{1});
}

TEST_F(FloatingActionPanelControllerTest, ImmediateDismissalDuringAFadeRunsThePendingHandlerAtOnce) {
    show();
    controller.dismiss(true);
    controller.dismiss(false);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(panel->fading);
    EXPECT_FALSE(panel->ignoresMouse);
    EXPECT_EQ(dismissals, std::vector{1});
    scheduler.advance(1s);
    EXPECT_EQ(dismissals, std::vector{1});
    // Unlike a repeated animated dismissal, an immediate one during a fade goes through and
    // reports false again.
    EXPECT_EQ(visibility, (std::vector{true, false, false}));
}

TEST_F(FloatingActionPanelControllerTest, DismissOfAHiddenCapsuleStillReportsAndRunsAnUnconsumedHandler) {
    // Nothing has been shown yet, so there is no handler to run, but the report is still made.
    controller.dismiss(true);
    EXPECT_EQ(visibility, std::vector{false});
    show();
    panel->visible = false;  // closed behind the controller's back
    // With the window already gone there is nothing to fade, so the handler runs in this call
    // although the scheduler never advances.
    controller.dismiss(true);
    EXPECT_EQ(dismissals, std::vector{1});
    controller.dismiss(false);
    EXPECT_EQ(dismissals, std::vector{1});  // consumed
}

TEST_F(FloatingActionPanelControllerTest, DismissalClearsLoadingMarksAndTheClickHandler) {
    show();
    // Two kinds of mark, since dismissal treats them differently: loading goes at once, while a
    // result stays readable until the window is hidden.
    controller.setActionState("copy", State::loading);
    controller.setActionState("search", State::success);
    controller.dismiss(true);
    EXPECT_EQ(controller.viewModel().state("copy"), State::idle);
    EXPECT_EQ(controller.viewModel().state("search"), State::success);  // until the fade ends
    // The fading window is still on screen and its callback can still fire, but the controller has
    // let go of the click handler.
    panel->callbacks.onAction(capsuleTestPlan().primaryActions[0], {});
    EXPECT_TRUE(actions.empty());
    scheduler.advance(110ms);
    EXPECT_TRUE(controller.viewModel().actionStates().empty());
}

TEST_F(FloatingActionPanelControllerTest, AppearFlipOfAnOlderShowDoesNothing) {
    show();
    // Comes before the posted flip, which then belongs to a generation that has passed.
    controller.dismiss(false);
    scheduler.runPosted();
    EXPECT_FALSE(controller.viewModel().isPresented());
}

TEST_F(FloatingActionPanelControllerTest, UpdatePlanOnlyWhileShowingAndOnlyWhenChanged) {
    // The same plan with one more button, so it compares unequal to the one shown.
    ActionBarPlan enriched = capsuleTestPlan();
    enriched.primaryActions.push_back(testing_support::capsuleAction("spelling:word", ActionKind::spelling));
    controller.updatePlan(enriched);  // hidden
    EXPECT_TRUE(controller.viewModel().plan().isEmpty());

    show();
    std::vector<CapsuleTransition> planTransitions;
    QObject::connect(&controller.viewModel(), &ActionCapsuleViewModel::planChanged,
                     [&](CapsuleTransition t) { planTransitions.push_back(t); });
    controller.updatePlan(capsuleTestPlan());  // identical
    EXPECT_TRUE(planTransitions.empty());

    // Only the width grows: 720 - 260 / 2 = 590, and the height of 47 is again taken as 60.
    panel->fitting = {260, 47};
    controller.updatePlan(enriched);
    EXPECT_EQ(controller.viewModel().plan(), enriched);
    EXPECT_EQ(planTransitions, std::vector{CapsuleTransition::spring(0.14, 0.86)});
    EXPECT_EQ(panel->currentFrame, (SelectionRect{590, 422, 260, 60}));  // measured and placed again

    // Leaves the overflow page open, so that a plan without overflow actions has to close it.
    controller.viewModel().setShowingOverflow(true);
    ActionBarPlan primaryOnly = enriched;
    primaryOnly.overflowActions.clear();
    controller.updatePlan(primaryOnly);
    EXPECT_FALSE(controller.viewModel().showingOverflow());

    // An empty update acts as an animated dismissal. The plan itself is kept while fading, which
    // is why the last check still finds primaryOnly.
    controller.updatePlan(ActionBarPlan{});
    EXPECT_TRUE(controller.isDismissing());
    controller.updatePlan(enriched);  // fading
    EXPECT_EQ(controller.viewModel().plan(), primaryOnly);
}

TEST_F(FloatingActionPanelControllerTest, FeedbackStateRelayoutsOnlyWhenItChanges) {
    show();
    const int measured = panel->measurements;
    // The button is idle already, so no relayout may be queued; the turn that follows would run
    // it.
    controller.setActionState("copy", State::idle);
    scheduler.runPosted();
    EXPECT_EQ(panel->measurements, measured);

    // Around the same centre: 720 - 230 / 2 = 605.
    panel->fitting = {230, 47};
    controller.setActionState("copy", State::loading);
    EXPECT_EQ(panel->currentFrame.width, 200);  // the relayout runs a turn later
    scheduler.runPosted();
    EXPECT_EQ(panel->measurements, measured + 1);
    EXPECT_EQ(panel->currentFrame, (SelectionRect{605, 422, 230, 60}));
}

TEST_F(FloatingActionPanelControllerTest, RelayoutIgnoresSizeChangesUnderHalfAPoint) {
    show();
    panel->log.clear();
    panel->fitting = {199.9, 59.6};  // still 200 × 60
    panel->callbacks.onLayoutChange();
    EXPECT_TRUE(panel->log.empty());

    // The bottom edge stays at 422 and the extra height goes upwards; 90 is above 60 and is used
    // as it is. For x, 720 - 150 / 2 = 645.
    panel->fitting = {150, 90};
    panel->callbacks.onLayoutChange();
    EXPECT_EQ(panel->log, std::vector<std::string>{"frame"});  // no alpha, level or ordering
    EXPECT_EQ(panel->currentFrame, (SelectionRect{645, 422, 150, 90}));
    EXPECT_EQ(visibility, std::vector{true});

    controller.dismiss(true);
    panel->fitting = {300, 90};
    panel->callbacks.onLayoutChange();  // fading: left alone
    EXPECT_EQ(panel->currentFrame.width, 150);
}

TEST_F(FloatingActionPanelControllerTest, ContainsOnlyWhileShowing) {
    show();
    EXPECT_TRUE(controller.contains(620, 422));
    // The frame spans 620 to 820 and 422 to 482, with the lower edges inside and the upper ones
    // outside: 819 and 481 are in, 820 is out.
    EXPECT_TRUE(controller.contains(819, 481));
    EXPECT_FALSE(controller.contains(820, 450));
    controller.dismiss(true);
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(controller.contains(700, 450));
}

TEST_F(FloatingActionPanelControllerTest, PrewarmLaysOutEveryDisplayModeOffScreenOnce) {
    std::vector<CapsuleDisplayMode> measuredModes;
    // Also gives the controller a skin and a display mode to carry into the prewarm, both checked
    // below.
    show();
    controller.prewarm(false);  // visible: left for later
    EXPECT_FALSE(controller.hasPrewarmed());
    controller.dismiss(false);

    QObject::connect(&controller.viewModel(), &ActionCapsuleViewModel::displayModeChanged,
                     [&] { measuredModes.push_back(controller.viewModel().displayMode()); });
    const int before = panel->measurements;
    panel->log.clear();
    controller.prewarm(false);
    EXPECT_TRUE(controller.hasPrewarmed());
    // One measurement for each of the three display modes.
    EXPECT_EQ(panel->measurements - before, 3);
    // Drawn once per mode as well, so the first real showing finds its fonts and icons ready.
    EXPECT_EQ(panel->unseenDrawings, 3);
    // Four changes for three layouts: the show left iconOnly, each mode is then set in turn, and
    // the last entry sets iconAndText again after the measuring.
    EXPECT_EQ(measuredModes, (std::vector{CapsuleDisplayMode::iconAndText, CapsuleDisplayMode::iconOnly,
                                          CapsuleDisplayMode::textOnly, CapsuleDisplayMode::iconAndText}));
    EXPECT_EQ(panel->currentFrame, (SelectionRect{-10000, -10000, 320, 100}));
    EXPECT_EQ(panel->currentAlpha, 0);
    EXPECT_FALSE(panel->visible);
    const ActionCapsuleViewModel& model = controller.viewModel();
    EXPECT_TRUE(model.plan().isEmpty());
    EXPECT_EQ(model.skin(), CapsuleSkin::porcelainLight);  // kept from the last show
    EXPECT_FALSE(model.isPresented());

    // Already done, so neither measured nor drawn again.
    controller.prewarm(false);
    EXPECT_EQ(panel->measurements - before, 3);
    EXPECT_EQ(panel->unseenDrawings, 3);

    // The prewarm left the window transparent and far off screen; a show has to undo both.
    show();
    EXPECT_EQ(panel->currentAlpha, 1);
    EXPECT_EQ(panel->currentFrame, placedAboveWord);
}

// One above the source window's layer, but at least 102 and at most 1499: 101 gives 102, 102 gives
// 103, and 1498 gives 1499. INT_MAX has no successor in an int, so the cap has to apply without
// adding 1 to it first.
TEST(CapsuleWindowLevelTest, LevelFollowsTheSourceWindowUpToTheCap) {
    struct Case {
        std::optional<int> layer;
        int level;
    };
    for (const Case c :
         {Case{std::nullopt, 102}, Case{0, 102}, Case{-20, 102}, Case{101, 102}, Case{102, 103},
          Case{500, 501}, Case{1498, 1499}, Case{1499, 1499}, Case{5000, 1499}, Case{INT_MAX, 1499}}) {
        EXPECT_EQ(CapsuleWindowLevel::levelFor(c.layer), c.level) << (c.layer ? *c.layer : -1);
    }
}

TEST_F(FloatingActionPanelControllerTest, LevelIsWrittenOnlyWhenItChanges) {
    show(capsuleTestPlan(), word, 102);
    EXPECT_EQ(panel->currentLevel, 103);
    panel->log.clear();
    show(capsuleTestPlan(), word, 102);
    // Searches for the level entry alone, because a repeated show still logs "front".
    EXPECT_EQ(std::count(panel->log.begin(), panel->log.end(), "level 103"), 0);
    show(capsuleTestPlan(), word, 3000);
    EXPECT_EQ(panel->currentLevel, CapsuleWindowLevel::levelCap);
}

// The sample is in the person's language: one in another script loaded that script's fonts (a
// CJK face for an English capsule) and kept them for nothing.
TEST_F(FloatingActionPanelControllerTest, DefaultSamplePlanIsWhatThePrewarmLaysOut) {
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        std::vector<ActionBarPlan> plans;
        // Watches one pass only. The lambda refers to this pass's vector, so it is disconnected
        // before that vector goes away.
        const QMetaObject::Connection watch =
            QObject::connect(&controller.viewModel(), &ActionCapsuleViewModel::planChanged,
                             [&] { plans.push_back(controller.viewModel().plan()); });
        // A finished prewarm makes later calls do nothing, so the second language needs this
        // reset.
        controller.drawAheadAgain();
        controller.prewarm(chinese);
        QObject::disconnect(watch);
        // The sample and then the empty plan that clears it. An assertion that stops the test, as
        // the lines below index into the list.
        ASSERT_EQ(plans.size(), 2u);
        EXPECT_EQ(plans[0], ActionCapsulePreviewModel::defaultSamplePlan(chinese));
        // The samples of the two languages differ, so the check above cannot pass with the wrong
        // one.
        EXPECT_NE(plans[0], ActionCapsulePreviewModel::defaultSamplePlan(!chinese));
        EXPECT_TRUE(plans[1].isEmpty());
    }
}

}  // namespace
}  // namespace glimmet
