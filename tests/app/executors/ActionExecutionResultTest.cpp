/*
 * Checks the value that an action hands back when it ends: a success, a replacement, a bubble or a
 * failure. The tests build results through the factory functions, then read them through the
 * accessors, the message, the log description and equality. An accessor for another case answers
 * with a null pointer, which is how callers tell the cases apart.
 */
#include <gtest/gtest.h>

#include "app/executors/ActionExecutionResult.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

TEST(ActionExecutionResultTest, EachCaseKeepsItsPayloadAndMessage) {
    const auto success = ActionExecutionResult::success("已复制");
    ASSERT_NE(success.asSuccess(), nullptr);
    // A success closes the panel unless the second argument says otherwise.
    EXPECT_TRUE(success.asSuccess()->dismissPanel);
    EXPECT_EQ(success.message(), "已复制");
    EXPECT_FALSE(ActionExecutionResult::success("x", false).asSuccess()->dismissPanel);

    const auto replace = ActionExecutionResult::replaceSelection("new text", "已替换");
    ASSERT_NE(replace.asReplaceSelection(), nullptr);
    EXPECT_EQ(replace.asReplaceSelection()->text, "new text");
    EXPECT_EQ(replace.message(), "已替换");

    BubbleContent content;
    content.kind = BubbleContentKind::dictionary;
    const auto bubble = ActionExecutionResult::showBubble(content);
    ASSERT_NE(bubble.asShowBubble(), nullptr);
    EXPECT_EQ(bubble.asShowBubble()->content, content);
    // A bubble has no message of its own, so callers get an empty string.
    EXPECT_EQ(bubble.message(), "");
    EXPECT_EQ(bubble.asFailure(), nullptr);
}

// The log never holds selected text: not the replacement, not a bubble's body, and a failure's
// log form stands in for a message that quotes the selection.
TEST(ActionExecutionResultTest, LogDescriptionCarriesNoSelectedText) {
    // Sixteen bytes long, which is where the "(16 bytes)" in the expected log lines comes from.
    const std::string secret = "secret selection";
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    content.sourceText = secret;
    content.bodyText = secret;
    const struct {
        ActionExecutionResult result;
        std::string expected;
    } cases[] = {
        {ActionExecutionResult::success("已复制色值 " + secret), "success"},
        {ActionExecutionResult::showBubble(content), "showBubble: colorSwatch"},
        {ActionExecutionResult::replaceSelection(secret, "已替换为 " + secret),
         "replaceSelection (16 bytes)"},
        {ActionExecutionResult::failure("无法打开链接"), "failure: 无法打开链接"},
        {ActionExecutionResult::failure("无法识别「" + secret + "」", "unrecognised text (16 bytes)"),
         "failure: unrecognised text (16 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.logDescription(), c.expected);
        // Guards the rule itself, so a later edit of an expected string above can't let the
        // selection slip into the log.
        EXPECT_EQ(c.result.logDescription().find(secret), std::string::npos);
    }
}

TEST(ActionExecutionResultTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ActionExecutionResult::failure("a"), ActionExecutionResult::failure("a"));
    // The separate log form takes part in equality, even when the messages agree.
    EXPECT_NE(ActionExecutionResult::failure("a"), ActionExecutionResult::failure("a", "b"));
    EXPECT_NE(ActionExecutionResult::failure("a"), ActionExecutionResult::success("a"));
    EXPECT_NE(ActionExecutionResult::success("a", true), ActionExecutionResult::success("a", false));
}

}  // namespace
}  // namespace glimmet
