/*
 * Runs the result bubble's model on a virtual scheduler, so the wait that ends the copied feedback
 * is tested by advancing time and not by sleeping. The tests watch the model from two sides: its
 * getters for the present state, and its signals for how often that state was published.
 */
#include <gtest/gtest.h>

#include "app/models/ResultBubbleViewModel.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// The scheduler is declared before the model because the model is built from it and must be
// destroyed first, while the scheduler can still drop its pending task. copiedChanges keeps the
// order of the signals, which the getter alone cannot show.
struct ResultBubbleViewModelTest : testing::Test {
    ResultBubbleViewModelTest() {
        QObject::connect(&model, &ResultBubbleViewModel::copiedFeedbackActiveChanged,
                         [this](bool active, bool) { copiedChanges.push_back(active); });
    }
    VirtualScheduler scheduler;
    ResultBubbleViewModel model{scheduler};
    std::vector<bool> copiedChanges;
};

TEST_F(ResultBubbleViewModelTest, CopiedFeedbackLastsUntilOnePointOneSecondsAfterTheLastCopy) {
    model.markCopied();
    EXPECT_TRUE(model.copiedFeedbackActive());
    scheduler.advance(500ms);
    model.markCopied();  // restarts the wait
    // The second copy came at 500 ms, so the feedback ends at 500 + 1100 = 1600 ms. This stops at
    // 1599 ms, well past the 1100 ms at which the first wait would have ended.
    scheduler.advance(1099ms);
    EXPECT_TRUE(model.copiedFeedbackActive());
    scheduler.advance(1ms);
    EXPECT_FALSE(model.copiedFeedbackActive());
    // On once and off once: the second copy did not flicker the state.
    EXPECT_EQ(copiedChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ResultBubbleViewModelTest, ResetEndsTheFeedbackAndItsPendingTask) {
    model.markCopied();
    model.resetCopiedFeedback();
    EXPECT_FALSE(model.copiedFeedbackActive());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Nothing is left to end, so this second reset must not add another false to copiedChanges.
    model.resetCopiedFeedback();
    EXPECT_EQ(copiedChanges, (std::vector<bool>{true, false}));
}

TEST_F(ResultBubbleViewModelTest, ResetToIdleClearsEveryFlagAndPublishesNothingWhenIdle) {
    int published = 0;
    // One counter serves all five signals; Qt lets a slot take fewer arguments than the signal
    // sends.
    const auto count = [&] { ++published; };
    QObject::connect(&model, &ResultBubbleViewModel::contentChanged, count);
    QObject::connect(&model, &ResultBubbleViewModel::animatingChanged, count);
    QObject::connect(&model, &ResultBubbleViewModel::presentedChanged, count);
    QObject::connect(&model, &ResultBubbleViewModel::hostedContentActiveChanged, count);
    QObject::connect(&model, &ResultBubbleViewModel::copiedFeedbackActiveChanged, count);

    model.resetToIdle();
    EXPECT_EQ(published, 0);

    BubbleContent content;
    content.kind = BubbleContentKind::aiAnswer;
    content.bodyText = "answer";
    model.setContent(content);
    // Setting equal content again publishes nothing, so the six calls up to markCopied() count as
    // five.
    model.setContent(content);
    model.setAnimating(true);
    model.setPresented(true);
    model.setHostedContentActive(true);
    model.markCopied();
    EXPECT_EQ(published, 5);

    model.resetToIdle();
    EXPECT_EQ(published, 10);
    EXPECT_EQ(model.content(), ResultBubbleViewModel::idleContent());
    EXPECT_FALSE(model.isAnimating() || model.isPresented() || model.isHostedContentActive() ||
                 model.copiedFeedbackActive());
    // Goes past the 1.1 s wait: no task left over from markCopied() may publish once the model is
    // idle.
    scheduler.advance(2s);
    EXPECT_EQ(published, 10);
}

TEST_F(ResultBubbleViewModelTest, IdleContentIsAnEmptyInfo) {
    const auto& idle = ResultBubbleViewModel::idleContent();
    EXPECT_EQ(idle.kind, BubbleContentKind::info);
    EXPECT_TRUE(idle.title.empty() && idle.bodyText.empty() && idle.sourceText.empty());
    EXPECT_FALSE(idle.qrPayload || idle.detectedColor || idle.errorMessage || idle.targetLanguageCode);
    EXPECT_FALSE(idle.isLoading || idle.canReplaceOriginal);
}

TEST_F(ResultBubbleViewModelTest, APendingResetDiesWithTheModel) {
    auto shortLived = std::make_unique<ResultBubbleViewModel>(scheduler);
    shortLived->markCopied();
    shortLived.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Passes the time at which the task would have run; had it stayed queued, it would act on a
    // destroyed model.
    scheduler.advance(2s);
}

}  // namespace
}  // namespace glimmet
