/*
 * Drives the polish playground against a fake control surface, with the test playing the part of
 * the service. A run lands in the list of asked polishes together with its callbacks, and the test
 * then sends partial text, a result or a failure by hand. Time comes from the surface's virtual
 * scheduler, so the measured delays are exact. The model is built and shown on the first
 * playground() call, so configuration it reads at that moment has to be set before it.
 */
#include <gtest/gtest.h>

#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "app/models/PolishPlaygroundModel.h"
#include "core/support/Utf8.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

// One polish the fake surface was asked for, answered when the test says so.
struct AskedPolish {
    std::string text;
    PolishStyle style = PolishStyle::natural;
    // Takes the text so far, not just the new piece, and then the model name: "Draft" is followed
    // by "Draft text.".
    TextPolishExecutor::PartialHandler onPartial;
    // Ends the run with a success or a failure. Until a test calls it, the run stays in flight.
    std::function<void(TextPolishExecutor::PolishResult)> done;
};

class PolishPlaygroundModelTest : public ::testing::Test {
  protected:
    PolishPlaygroundModelTest() {
        surface.configValue.language = "en";
        // The hook stores the callbacks and answers nothing, so run() returns while the request is
        // still open and the state in between can be checked.
        surface.polishHook = [this](const std::string& text, PolishStyle style,
                                    TextPolishExecutor::PartialHandler onPartial,
                                    std::function<void(TextPolishExecutor::PolishResult)> done) {
            asked.push_back({text, style, std::move(onPartial), std::move(done)});
        };
    }
    // Later calls return the same object without another appear(), so a test of a second visit has
    // to call appear() itself.
    PolishPlaygroundModel& playground() {
        if (!model) {
            PolishPlaygroundModel::Hooks hooks;
            // The count rises even when the commit is refused. That separates a run stopped by the
            // drafts from one that never got as far as them.
            hooks.commitDrafts = [this] {
                ++commits;
                return draftsStored;
            };
            // Reads the member at the time of the call, so a test can change the name after the
            // model exists.
            hooks.effectiveModelName = [this] { return modelName; };
            hooks.copyText = [this](const std::string& text) { copied.push_back(text); };
            model = std::make_unique<PolishPlaygroundModel>(surface, std::move(hooks));
            model->appear();
        }
        return *model;
    }
    void pass(std::chrono::milliseconds time) { surface.virtualScheduler.advance(time); }
    static TextPolishExecutor::PolishResult success(const std::string& text, PolishStyle style,
                                                    const std::string& modelName) {
        return TextPolishExecutor::PolishResult::success(
            TextPolishExecutor::PolishOutput{text, style, modelName});
    }
    static TextPolishExecutor::PolishResult failure(std::exception_ptr error) {
        return TextPolishExecutor::PolishResult::failure(std::move(error));
    }

    FakeControlSurface surface;
    std::vector<AskedPolish> asked;
    int commits = 0;
    bool draftsStored = true;
    // Padded on both sides to show the trimming: the model reports "qwen2.5:7b".
    std::string modelName = "  qwen2.5:7b ";
    std::vector<std::string> copied;
    // Declared last and so destroyed first, while the surface and the members its hooks capture
    // are still alive.
    std::unique_ptr<PolishPlaygroundModel> model;
};

TEST_F(PolishPlaygroundModelTest, TheSamplesAndTheirSwap) {
    // Bytes and Unicode scalars are pinned separately, 271 against 93, because Chinese characters
    // take several bytes in UTF-8. An edit to the sample has to update both numbers.
    EXPECT_EQ(PolishPlaygroundModel::chineseSample.size(), 271u);
    EXPECT_EQ(utf8::scalarCount(PolishPlaygroundModel::chineseSample), 93u);
    EXPECT_EQ(PolishPlaygroundModel::englishSample.size(), 288u);
    const std::string chinese(PolishPlaygroundModel::chineseSample);
    const std::string english(PolishPlaygroundModel::englishSample);
    EXPECT_EQ(playground().testInput(), english) << "the English interface starts with the English sample";
    // The input is compared without its surrounding whitespace. The Chinese sample gives the
    // English one; the English sample, other text and empty input all give the Chinese one.
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {chinese, english},         {"\n  " + chinese + " ", english},
        {english, chinese},         {"  " + english + "\n", chinese},
        {"anything else", chinese}, {"", chinese},
    };
    for (const auto& c : cases) {
        playground().editInput(c.before);
        playground().swapSample();
        EXPECT_EQ(playground().testInput(), c.after) << c.before;
    }
}

TEST_F(PolishPlaygroundModelTest, TheChineseInterfaceStartsWithTheChineseSample) {
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(playground().testInput(), PolishPlaygroundModel::chineseSample);
}

TEST_F(PolishPlaygroundModelTest, AStreamedRunTimesTheFirstTextAndTheWhole) {
    surface.configValue.ai.polish.defaultStyle = PolishStyle::concise;
    playground().editInput("  draft text \n");
    std::vector<std::optional<std::string>> timings;
    // Notes the timing line at each change signal. The check near the end then proves that the
    // streaming line was announced to listeners, not merely available when asked for.
    QObject::connect(&playground(), &PolishPlaygroundModel::changed,
                     [this, &timings] { timings.push_back(model->timingText()); });
    playground().run();
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "draft text");
    EXPECT_EQ(asked[0].style, PolishStyle::concise);
    EXPECT_TRUE(playground().isTesting());
    // One run at a time: while this one is open, another cannot be started.
    EXPECT_FALSE(playground().canRun());
    EXPECT_EQ(playground().streamingModelName(), "qwen2.5:7b");
    EXPECT_FALSE(playground().showsResultPanel());
    EXPECT_EQ(playground().timingText(), std::nullopt);

    // An empty partial does not count as first text. The clock runs on to the first one with
    // content, at 20 + 20 = 40 ms.
    pass(20ms);
    asked[0].onPartial("", "");
    EXPECT_EQ(playground().ttftMs(), std::nullopt);
    pass(20ms);
    asked[0].onPartial("Draft", "");
    EXPECT_EQ(playground().ttftMs(), 40);
    EXPECT_TRUE(playground().showsResultPanel());
    EXPECT_TRUE(playground().isStreaming());
    // An empty model name keeps the one from the start.
    EXPECT_EQ(playground().resultModelName(), "qwen2.5:7b");
    EXPECT_EQ(playground().timingText(), "TTFT 40 ms · Streaming…");
    // The texts are built in the language configured when they are read, so switching it in the
    // middle of a run changes the line without restarting anything.
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(playground().timingText(), "首字 40 ms · 流式输出中…");
    surface.configValue.language = "en";
    pass(30ms);
    // At 70 ms the text and the model name are replaced, but the first-text time stays at 40 ms.
    asked[0].onPartial("Draft text.", "served-model");
    EXPECT_EQ(playground().ttftMs(), 40);
    EXPECT_EQ(playground().streamingText(), "Draft text.");
    EXPECT_EQ(playground().resultModelName(), "served-model");
    pass(25ms);
    asked[0].done(success("Draft text.", PolishStyle::concise, "served-model"));
    EXPECT_FALSE(playground().isTesting());
    ASSERT_TRUE(playground().output());
    // The total runs from run() to the final answer: 20 + 20 + 30 + 25 = 95 ms.
    EXPECT_EQ(playground().elapsedMs(), 95);
    EXPECT_EQ(playground().timingText(), "TTFT 40 ms · Total 95 ms");
    EXPECT_EQ(playground().resultStyleName(), "Concise");
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(playground().timingText(), "首字 40 ms · 总计 95 ms");
    EXPECT_EQ(playground().resultStyleName(), "精简干练");
    EXPECT_NE(
        std::find(timings.begin(), timings.end(), std::optional<std::string>("TTFT 40 ms · Streaming…")),
        timings.end());

    playground().copyResult();
    EXPECT_EQ(copied, (std::vector<std::string>{"Draft text."}));
    // The notice is Chinese because the language was switched a few lines above.
    EXPECT_EQ(surface.notice, "已复制润色结果");
}

TEST_F(PolishPlaygroundModelTest, ARunWithoutTextOnTheWayTakesTheTotalAsFirstTextTime) {
    playground().run();
    pass(12ms);
    // This partial brings a model name but no text, so no first-text time is taken. When the
    // result arrives at 12 ms, that total serves for both numbers.
    asked[0].onPartial("", "m");
    asked[0].done(success("Done.", PolishStyle::natural, "m"));
    EXPECT_EQ(playground().timingText(), "TTFT 12 ms · Total 12 ms");
    EXPECT_EQ(playground().resultModelName(), "m");
}

TEST_F(PolishPlaygroundModelTest, FailuresReplaceTheResultAndTheNextRunClearsThem) {
    // A finished result is put on show first, so that the first failure has something to replace.
    playground().run();
    asked[0].done(success("Fine.", PolishStyle::natural, "m"));
    ASSERT_TRUE(playground().showsResultPanel());

    // A chat error shows its own description and a cancellation has its own wording. Any other
    // exception, here a thrown int, reads as an invalid response.
    const struct {
        std::exception_ptr error;
        std::string message;
    } cases[] = {
        // The English interface reads the English text.
        {std::make_exception_ptr(AIChatError::networkError("connection refused")),
         "The AI request failed: connection refused"},
        {std::make_exception_ptr(RequestCancelled()), "Polish test cancelled."},
        {std::make_exception_ptr(42), AIChatError::invalidResponse().description(false)},
    };
    for (const auto& c : cases) {
        playground().run();
        // Half an answer is already on show when the failure comes. It is dropped along with the
        // timing, not kept beside the error.
        asked.back().onPartial("Half", "m");
        asked.back().done(failure(c.error));
        EXPECT_FALSE(playground().output());
        EXPECT_FALSE(playground().showsResultPanel());
        EXPECT_TRUE(playground().showsFailure());
        EXPECT_EQ(playground().errorMessage(), c.message);
        EXPECT_EQ(playground().streamingText(), "");
        EXPECT_EQ(playground().timingText(), std::nullopt);
    }
    // The old error goes as soon as a new run starts, before any answer to it.
    playground().run();
    EXPECT_FALSE(playground().showsFailure());
    EXPECT_EQ(playground().errorMessage(), std::nullopt);
}

TEST_F(PolishPlaygroundModelTest, NothingRunsForBlankInputOrWhenTheDraftsCannotBeStored) {
    playground().editInput(" \n\t ");
    EXPECT_FALSE(playground().canRun());
    playground().run();
    // Blank input stops the run before the drafts are committed, so nothing is stored for a run
    // that cannot happen.
    EXPECT_EQ(commits, 0);

    playground().editInput("text");
    draftsStored = false;
    playground().run();
    // Here the commit is tried and refused. No request goes out, and the model stays ready for
    // another attempt.
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(playground().isTesting());
    EXPECT_TRUE(playground().canRun());
}

TEST_F(PolishPlaygroundModelTest, OnlyTheRunInFlightCanBeCancelled) {
    playground().run();
    asked[0].done(success("Done.", PolishStyle::natural, "m"));
    playground().run();
    ASSERT_EQ(surface.polishCancellations.size(), 2U);
    // Two runs were made and the second is still open. Leaving the page has to cancel that one's
    // token and leave the first untouched.
    playground().disappear();
    EXPECT_FALSE(surface.polishCancellations[0].isCancelled()) << "a finished run is left alone";
    EXPECT_TRUE(surface.polishCancellations[1].isCancelled());
}

TEST_F(PolishPlaygroundModelTest, TheRunKeepsTheStyleAndTextItStartedWith) {
    playground().setTestStyle(PolishStyle::academic);
    playground().editInput("first");
    playground().run();
    // The request took its text and style when it started, so edits made while it is open belong
    // to the next run.
    playground().editInput("second");
    playground().setTestStyle(PolishStyle::proofread);
    EXPECT_EQ(asked[0].text, "first");
    EXPECT_EQ(asked[0].style, PolishStyle::academic);
    asked[0].done(success("First.", PolishStyle::academic, "m"));
    // The name follows the style carried by the result, although proofread is selected by now.
    EXPECT_EQ(playground().resultStyleName(), "Academic");
}

TEST_F(PolishPlaygroundModelTest, LeavingThePageAbandonsTheRunAndItsLateAnswersChangeNothing) {
    playground().run();
    asked[0].onPartial("Early", "m");
    ASSERT_EQ(surface.polishCancellations.size(), 1U);
    EXPECT_FALSE(surface.polishCancellations[0].isCancelled());
    playground().disappear();
    EXPECT_TRUE(surface.polishCancellations[0].isCancelled()) << "the request itself ends";
    EXPECT_FALSE(playground().isTesting());
    EXPECT_FALSE(playground().showsResultPanel());
    // The callbacks can still fire after the cancellation, since a request may answer late. The
    // model has to recognise that the run was abandoned and ignore them.
    asked[0].onPartial("Early and late", "m");
    asked[0].done(success("Early and late.", PolishStyle::natural, "m"));
    EXPECT_FALSE(playground().output());
    EXPECT_EQ(playground().elapsedMs(), std::nullopt);
    EXPECT_FALSE(playground().showsFailure());
    EXPECT_TRUE(playground().canRun());

    // A page that is gone takes nothing at all, and its request ends with it.
    playground().run();
    auto late = std::move(asked.back());
    // The callbacks outlive the model here, so neither may touch it once it is destroyed.
    model.reset();
    EXPECT_TRUE(surface.polishCancellations.back().isCancelled());
    late.onPartial("x", "m");
    late.done(success("x", PolishStyle::natural, "m"));
}

TEST_F(PolishPlaygroundModelTest, TheStyleStartsAtTheStoredDefaultEachVisit) {
    surface.configValue.ai.polish.defaultStyle = PolishStyle::professional;
    EXPECT_EQ(playground().testStyle(), PolishStyle::professional);
    playground().setTestStyle(PolishStyle::concise);
    playground().disappear();
    // A new visit reads the stored default again; the style picked during the last visit was never
    // saved.
    playground().appear();
    EXPECT_EQ(playground().testStyle(), PolishStyle::professional);
    // A name of nothing but spaces counts as no name, and the default model steps in.
    modelName = " ";
    EXPECT_EQ(playground().effectiveModelName(), AIModelConfig::defaultModel);
}

}  // namespace
}  // namespace glimmet
