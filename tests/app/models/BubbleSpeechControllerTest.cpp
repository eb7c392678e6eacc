/*
 * Drives a speech controller through a fake synthesizer and a virtual scheduler, so each stage of
 * an utterance is forced by hand. A toggle hands text to the synthesizer, a report names an
 * utterance by its id, and the controller acts on that report once the scheduler runs its posted
 * tasks. Tests therefore call runPosted between a report and the check of isSpeaking. The last two
 * tests need no fixture: they check the static choice of a voice from a language code or, failing
 * that, from the text.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/models/BubbleSpeechController.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using Report = SpeechSynthesizer::Report;

// Members are destroyed in reverse order, so the controller goes before the synthesizer and
// scheduler it was built on.
struct BubbleSpeechControllerTest : testing::Test {
    VirtualScheduler scheduler;
    FakeSpeechSynthesizer synthesizer;
    std::unique_ptr<BubbleSpeechController> controller =
        std::make_unique<BubbleSpeechController>(synthesizer, scheduler);
};

TEST_F(BubbleSpeechControllerTest, ToggleSpeaksTheTrimmedTextThenStops) {
    controller->toggle("  \n hello world \t", std::nullopt);
    ASSERT_EQ(synthesizer.utterances.size(), 1u);
    EXPECT_EQ(synthesizer.utterances[0].text, "hello world");
    EXPECT_EQ(synthesizer.utterances[0].voiceLanguage, "en-US");
    EXPECT_TRUE(controller->isSpeaking());

    // The text is passed already trimmed and still counts as a press on the bubble being spoken,
    // so it stops speech and adds no utterance.
    controller->toggle("hello world", std::nullopt);
    EXPECT_FALSE(controller->isSpeaking());
    EXPECT_EQ(synthesizer.stopCount, 1);
    EXPECT_EQ(synthesizer.utterances.size(), 1u);
}

TEST_F(BubbleSpeechControllerTest, BlankTextChangesNothing) {
    int changes = 0;
    QObject::connect(controller.get(), &BubbleSpeechController::speakingChanged, [&] { ++changes; });
    // The ideographic space U+3000 counts as blank too, so trimming must go beyond ASCII.
    controller->toggle(" \n\u3000", std::string("en"));
    controller->toggle("", std::nullopt);
    EXPECT_TRUE(synthesizer.utterances.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(synthesizer.stopCount, 0);
}

TEST_F(BubbleSpeechControllerTest, FinishReportOfTheCurrentUtteranceReturnsToIdleOnTheMainThread) {
    controller->toggle("one", std::nullopt);
    // Joining first means the report has been delivered before the checks, so the result does not
    // depend on thread timing.
    std::thread([&] { synthesizer.report(1, Report::finished); }).join();
    EXPECT_TRUE(controller->isSpeaking());  // not before the main thread runs the report
    scheduler.runPosted();
    EXPECT_FALSE(controller->isSpeaking());
}

TEST_F(BubbleSpeechControllerTest, LateCancelOfAnOldUtteranceNeverClearsTheNewOne) {
    controller->toggle("text A", std::nullopt);
    controller->stop();  // a retranslate stops speech
    controller->toggle("text B", std::nullopt);
    ASSERT_EQ(synthesizer.utterances.size(), 2u);
    // The old id arrives while text B is being spoken; a controller that ignored the id would go
    // idle here.
    synthesizer.report(synthesizer.utterances[0].id, Report::cancelled);
    scheduler.runPosted();
    EXPECT_TRUE(controller->isSpeaking());
    synthesizer.report(synthesizer.utterances[1].id, Report::finished);
    scheduler.runPosted();
    EXPECT_FALSE(controller->isSpeaking());
}

TEST_F(BubbleSpeechControllerTest, WithoutASpeechServiceTheButtonStaysIdle) {
    synthesizer.available = false;
    int changes = 0;
    QObject::connect(controller.get(), &BubbleSpeechController::speakingChanged, [&] { ++changes; });
    controller->toggle("hello", std::nullopt);
    EXPECT_FALSE(controller->isSpeaking());
    EXPECT_EQ(changes, 0);
}

TEST_F(BubbleSpeechControllerTest, ReportsAfterTheControllerIsGoneDoNothing) {
    controller->toggle("hello", std::nullopt);
    synthesizer.report(1, Report::finished);  // posted while the controller lives
    // One report is still queued at this point, so running it afterwards must not touch the
    // destroyed controller.
    controller.reset();
    EXPECT_FALSE(synthesizer.hasReportHandler());
    scheduler.runPosted();
    synthesizer.report(1, Report::cancelled);
    scheduler.runPosted();
}

TEST(BubbleSpeechLanguageTest, VoiceCodes) {
    const struct {
        std::optional<std::string> code;
        std::string text;
        std::string voice;
    } cases[] = {
        {"zh-Hans", "x", "zh-CN"},
        {"ZH-CN", "x", "zh-CN"},
        {"zh", "x", "zh-CN"},
        {"zh-Hant", "x", "zh-TW"},
        {"zh-TW", "x", "zh-TW"},
        {"en-GB", "中文", "en-US"},
        {"English", "x", "en-US"},
        {"ja", "x", "ja-JP"},
        {"ko-KR", "x", "ko-KR"},
        {"zh_Hans", "x", "zh_Hans"},
        {" Fr-CA \n", "x", "Fr-CA"},
        {std::nullopt, "汉字", "zh-CN"},
        {std::nullopt, "かなカナ", "en-US"},
        {std::nullopt, "한국어", "en-US"},
        {" \t", "\u3400", "zh-CN"},
        {std::nullopt, "", "en-US"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BubbleSpeechController::speechLanguageCode(c.code, c.text), c.voice)
            << c.code.value_or("(none)") << " / " << c.text;
    }
}

// Both ends of the blocks are probed: U+4E00 and U+9FFF for the ideographs, U+4DBF for the end of
// Extension A.
TEST(BubbleSpeechLanguageTest, CJKRangesAreTheUnifiedIdeographsAndExtensionA) {
    EXPECT_TRUE(BubbleSpeechController::containsCJKCharacters("abc \u4E00"));
    EXPECT_TRUE(BubbleSpeechController::containsCJKCharacters("\u9FFF"));
    EXPECT_TRUE(BubbleSpeechController::containsCJKCharacters("\u4DBF"));
    // Each is a neighbour just outside: U+33FF precedes U+3400, U+4DC0 follows U+4DBF and U+A000
    // follows U+9FFF.
    EXPECT_FALSE(BubbleSpeechController::containsCJKCharacters("\u33FF\u4DC0\uA000"));
    EXPECT_FALSE(BubbleSpeechController::containsCJKCharacters(""));
    // These are the first two of the three bytes of U+4E00 (E4 B8 80).
    EXPECT_FALSE(BubbleSpeechController::containsCJKCharacters("\xE4\xB8"));    // cut short
    EXPECT_FALSE(BubbleSpeechController::containsCJKCharacters("\U00020000"));  // Extension B
}

}  // namespace
}  // namespace glimmet
