/*
 * Runs the settings preview of the action capsule on virtual time and checks its sample buttons,
 * its click feedback and its reaction to changed inputs. Taps enter through interaction(), reach
 * the click callback, which records the id, and leave a success mark in the preview's model. The
 * scheduler takes the mark away again when a test advances the clock. Changing skin, size, arrow,
 * display mode or plan must update that same model instead of replacing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using State = CapsuleActionFeedbackState;

class ActionCapsulePreviewModelTest : public ::testing::Test {
  protected:
    // Finds a sample button by id among primary and overflow actions alike and returns a copy. An
    // unknown id throws, so a mistyped one fails the test instead of tapping some other button.
    static ActionDescriptor sample(const std::string& id) {
        for (const auto& action : ActionCapsulePreviewModel::defaultSamplePlan(true).allActions()) {
            if (action.id == id) {
                return action;
            }
        }
        throw std::out_of_range(id);
    }

    // The scheduler and the list come before the preview because it uses both. Members are
    // destroyed in reverse order, so they also outlive it.
    VirtualScheduler scheduler;
    std::vector<std::string> clicked;
    ActionCapsulePreviewModel preview{scheduler,
                                      ActionCapsulePreviewModel::defaultSamplePlan(true),
                                      CapsuleSkin::deepNavy,
                                      CapsuleSize::standard,
                                      CapsuleDisplayMode::iconAndText,
                                      CapsuleArrowDirection::down,
                                      [this](const ActionDescriptor& a) { clicked.push_back(a.id); }};
};

TEST_F(ActionCapsulePreviewModelTest, SamplePlanHasTheFixedButtons) {
    const ActionBarPlan& plan = ActionCapsulePreviewModel::defaultSamplePlan(true);
    // The lines below index into the primary actions up to [4], so a wrong count has to stop the
    // test here.
    ASSERT_EQ(plan.primaryActions.size(), 5u);
    ASSERT_EQ(plan.overflowActions.size(), 3u);
    const ActionDescriptor& askAI = plan.primaryActions[3];
    EXPECT_EQ(askAI.id, "preview.askAI");
    EXPECT_EQ(askAI.shortTitle, "问AI");
    EXPECT_EQ(askAI.modifierHint, (ActionModifierHint{"⌥", "粘贴并直接发送"}));
    EXPECT_EQ(plan.primaryActions[1].shortTitle, "搜索");      // absent short titles take the title
    EXPECT_FALSE(plan.primaryActions[4].systemImage.empty());  // the kind's default symbol
    for (const auto& action : plan.allActions()) {
        EXPECT_FALSE(action.isPrimary) << action.id;
        EXPECT_FALSE(action.requiresConfirmation) << action.id;
        EXPECT_FALSE(action.payload) << action.id;
    }
    EXPECT_TRUE(preview.model().isPresented());
}

TEST_F(ActionCapsulePreviewModelTest, TheEnglishSampleHasTheSameButtonsInEnglish) {
    const auto chinese = ActionCapsulePreviewModel::defaultSamplePlan(true).allActions();
    const auto english = ActionCapsulePreviewModel::defaultSamplePlan(false).allActions();
    ASSERT_EQ(english.size(), chinese.size());
    // One hit is enough: 搜 is E6 90 9C and its lead byte matches. Continuation bytes are 0x80 to
    // 0xBF and signs such as … or ⌥ begin with 0xE2, so neither sets it off in English text.
    const auto hasCJK = [](const std::string& text) {
        // Lead bytes of the three-byte UTF-8 forms of U+3000…U+9FFF and the full-width forms.
        return std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0xE3 && byte <= 0xEF;
        });
    };
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i].id, chinese[i].id);
        EXPECT_EQ(english[i].kind, chinese[i].kind);
        EXPECT_FALSE(hasCJK(english[i].title) || hasCJK(english[i].shortTitle) || hasCJK(english[i].tooltip))
            << english[i].id;
        // Compares just whether a hint exists, since its words differ between the languages.
        EXPECT_EQ(english[i].modifierHint.has_value(), chinese[i].modifierHint.has_value()) << english[i].id;
    }
}

TEST_F(ActionCapsulePreviewModelTest, ClickShowsTheSuccessMarkForEightTenthsOfASecondFromTheFirstClick) {
    preview.interaction().tapAction(sample("preview.search"), ActionModifierState::shift);
    EXPECT_EQ(clicked, std::vector<std::string>{"preview.search"});
    EXPECT_EQ(preview.model().state("preview.search"), State::success);
    scheduler.advance(500ms);
    // The second click calls the callback again but does not prolong the mark. It comes at 500 ms,
    // so 299 ms later the clock is at 799 and the mark still shows; one more millisecond makes 800
    // and it goes.
    preview.interaction().tapAction(sample("preview.search"), {});
    EXPECT_EQ(clicked.size(), 2u);
    scheduler.advance(299ms);
    EXPECT_EQ(preview.model().state("preview.search"), State::success);
    scheduler.advance(1ms);
    EXPECT_EQ(preview.model().state("preview.search"), State::idle);
    // Goes past the time at which a timer counted from the second click would have ended, to show
    // that nothing changes afterwards.
    scheduler.advance(2s);
    EXPECT_EQ(preview.model().state("preview.search"), State::idle);
}

TEST_F(ActionCapsulePreviewModelTest, NoSampleArmsAConfirmationAndNoLayoutChangeIsReported) {
    // Each primary button is tapped once. The tap on the overflow button that follows is not an
    // action, so the callback count stays at five.
    for (const auto& action : ActionCapsulePreviewModel::defaultSamplePlan(true).primaryActions) {
        preview.interaction().tapAction(action, {});
        EXPECT_NE(preview.model().state(action.id), State::confirming);
    }
    preview.interaction().tapOverflow();
    scheduler.advance(5s);  // the preview has no layout callback to call: nothing may break
    EXPECT_EQ(clicked.size(), 5u);
}

TEST_F(ActionCapsulePreviewModelTest, InputChangesKeepTheModelAndItsTransientState) {
    // The address is kept to prove identity: a rebuilt model could hold the same inputs but would
    // have lost the open overflow page and the success mark. The clock is not advanced, so the
    // mark cannot run out meanwhile.
    ActionCapsuleViewModel* const before = &preview.model();
    preview.interaction().tapOverflow();
    preview.interaction().tapAction(sample("preview.polish"), {});
    preview.setSkin(CapsuleSkin::porcelainLight);
    preview.setSize(CapsuleSize::compact);
    preview.setArrowDirection(CapsuleArrowDirection::up);
    EXPECT_EQ(&preview.model(), before);
    EXPECT_TRUE(preview.model().showingOverflow());
    EXPECT_EQ(preview.model().state("preview.polish"), State::success);
    EXPECT_EQ(preview.model().skin(), CapsuleSkin::porcelainLight);
    EXPECT_EQ(preview.model().arrowDirection(), CapsuleArrowDirection::up);

    // Unlike the other inputs, a new display mode drops the hovered action.
    preview.interaction().actionHoverChanged(sample("preview.polish"), true);
    preview.setDisplayMode(CapsuleDisplayMode::iconOnly);
    EXPECT_FALSE(preview.model().hoveredAction());
    EXPECT_EQ(preview.model().displayMode(), CapsuleDisplayMode::iconOnly);
}

TEST_F(ActionCapsulePreviewModelTest, PlanWithoutOverflowReturnsToThePrimaryActions) {
    preview.interaction().tapOverflow();
    ActionBarPlan withOverflow = ActionCapsulePreviewModel::defaultSamplePlan(true);
    // Makes the plan really differ while its overflow actions remain, so the open overflow page
    // has to survive the change.
    withOverflow.primaryActions.pop_back();
    preview.setPlan(withOverflow);
    EXPECT_TRUE(preview.model().showingOverflow());

    ActionBarPlan primaryOnly = withOverflow;
    primaryOnly.overflowActions.clear();
    // With no overflow actions left the open page would be empty, so the model has to go back to
    // the primary ones by itself.
    preview.setPlan(primaryOnly);
    EXPECT_FALSE(preview.model().showingOverflow());
    EXPECT_EQ(preview.model().plan(), primaryOnly);
}

}  // namespace
}  // namespace glimmet
