/*
 * Runs the inline tools for math, colours, QR codes and text transforms on a fake clipboard and
 * checks the exact answer, in Chinese or English. The run() helper builds a selection and a
 * request from its arguments and returns the answer at once. The fixture's clipboard and haptic
 * counter keep their state between runs within a test, so tests reset them where a leftover would
 * matter. Modifiers and whether the selection can be edited decide between a bubble, a copy and a
 * replacement.
 */
#include <gtest/gtest.h>

#include "app/executors/InlineUtilityExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "core/support/Utf8.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;

class InlineUtilityExecutorTest : public ::testing::Test {
  protected:
    // The defaults describe a read-only selection in a Chinese interface with its analysis
    // attached. A test passes further arguments only for what it varies.
    ActionExecutionResult run(ActionKind kind, const std::string& text, M modifiers = {},
                              bool editable = false, std::optional<std::string> payload = std::nullopt,
                              std::string language = "zh-Hans", bool analyse = true) {
        ActionDescriptor action;
        action.kind = kind;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        context.isEditable = editable;
        // Without the analysis the executor has to find the expression or colour in the text by
        // itself, and the tests expect the same kind of answer on both roads.
        if (analyse) {
            context.analysis = TextContextDetector::analyzeWithoutFiles(text);
        }
        AppConfig config;
        config.language = std::move(language);
        std::optional<ActionExecutionResult> out;
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        // Needs the executor to have answered before execute() returned; out is empty otherwise.
        return *out;
    }

    // Returns the data of the first format of the first item, or an empty string when nothing was
    // written, which is how a test sees that an answer left the clipboard alone.
    std::string clipboardText() const {
        return clipboard.items.empty() ? std::string() : clipboard.items.front().front().second;
    }

    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    InlineUtilityExecutor executor{clipboard, haptic};
};

TEST_F(InlineUtilityExecutorTest, MathByModifiers) {
    struct Case {
        M modifiers;
        bool editable;
        bool analyse;
        ActionExecutionResult expected;
        std::string clipboard;
        int taps;
    };
    // All rows use "2*3". A copy puts "6" on the clipboard, or "2*3 = 6" with Shift, and gives one
    // tap. A replacement needs Option and an editable selection, writes nothing to the clipboard
    // and gives no tap from the executor.
    const Case cases[] = {
        {{}, false, true, ActionExecutionResult::success("已复制结果：6"), "6", 1},
        // The analysis carried no result: the executor evaluates the text itself.
        {{}, false, false, ActionExecutionResult::success("已复制结果：6"), "6", 1},
        {M::shift, false, true, ActionExecutionResult::success("已复制完整等式"), "2*3 = 6", 1},
        {M::option, true, true, ActionExecutionResult::replaceSelection("6", "已替换为计算结果 6"), "", 0},
        {M{M::option, M::shift}, true, true,
         ActionExecutionResult::replaceSelection("6", "已替换为计算结果 6"), "", 0},
        // Read-only: Option falls through to the copy.
        {M::option, false, true, ActionExecutionResult::success("已复制结果：6"), "6", 1},
    };
    for (const Case& c : cases) {
        // The rows share the fixture. Without the reset, the "6" copied by an earlier row would
        // still be there when a replacement row expects an empty clipboard, and the taps would add
        // up.
        clipboard.items.clear();
        haptic.count = 0;
        EXPECT_EQ(run(ActionKind::math, "2*3", c.modifiers, c.editable, {}, "zh-Hans", c.analyse),
                  c.expected);
        EXPECT_EQ(clipboardText(), c.clipboard);
        EXPECT_EQ(haptic.count, c.taps);
    }
    haptic.count = 0;
    EXPECT_EQ(run(ActionKind::math, "hello"), ActionExecutionResult::failure("未检测到可计算的数学表达式"));
    EXPECT_EQ(haptic.count, 0);
}

TEST_F(InlineUtilityExecutorTest, ColourSwatchAndCopy) {
    // Eight digits carry an alpha value, so the tag is RGBA and the code keeps all eight in
    // capitals. The editable selection is what allows the bubble to offer a replacement.
    const auto bubble = run(ActionKind::colorPreview, "#ff880080", {}, true, {}, "en");
    ASSERT_NE(bubble.asShowBubble(), nullptr);
    const BubbleContent& content = bubble.asShowBubble()->content;
    EXPECT_EQ(content.kind, BubbleContentKind::colorSwatch);
    EXPECT_EQ(content.title, "Color Peek");
    EXPECT_EQ(content.subtitle, "#FF880080");
    EXPECT_EQ(content.bodyText, "#FF880080");
    EXPECT_EQ(content.engineTag, "RGBA");
    EXPECT_TRUE(content.canReplaceOriginal);
    ASSERT_TRUE(content.detectedColor);
    EXPECT_EQ(haptic.count, 1);

    // Six digits give the tag sRGB. This run also has no analysis and uses "zh-CN", which must be
    // taken as Chinese just like "zh-Hans".
    const auto opaque = run(ActionKind::colorPreview, "#00ff00", {}, false, {}, "zh-CN", false);
    ASSERT_NE(opaque.asShowBubble(), nullptr);
    EXPECT_EQ(opaque.asShowBubble()->content.engineTag, "sRGB");
    EXPECT_EQ(opaque.asShowBubble()->content.title, "色值预览");
    EXPECT_FALSE(opaque.asShowBubble()->content.canReplaceOriginal);

    // Option copies the code instead of showing the bubble, and in capitals, not as it was typed.
    EXPECT_EQ(run(ActionKind::colorPreview, "#00ff00", M::option),
              ActionExecutionResult::success("已复制色值 #00FF00"));
    EXPECT_EQ(clipboardText(), "#00FF00");
    EXPECT_EQ(run(ActionKind::colorPreview, "no colour"),
              ActionExecutionResult::failure("未检测到有效的色值代码"));
}

TEST_F(InlineUtilityExecutorTest, QRCodePayloadAndLimits) {
    // The spaces around the link must not end up in the code.
    const auto link = run(ActionKind::qrCode, "  https://example.com/a  ");
    ASSERT_NE(link.asShowBubble(), nullptr);
    EXPECT_EQ(link.asShowBubble()->content.qrPayload, "https://example.com/a");
    EXPECT_EQ(link.asShowBubble()->content.subtitle, "扫码直达链接");
    EXPECT_EQ(link.asShowBubble()->content.engineTag, "libqrencode");

    // 1,480 letters and the 25 characters added after them make 1,505, which is over the limit of
    // 1,000. Because the text contains a link, the link alone is encoded instead of the request
    // failing.
    const std::string filler(1480, 'a');
    const auto longWithLink =
        run(ActionKind::qrCode, filler + " https://example.com/x ok", {}, false, {}, "en");
    ASSERT_NE(longWithLink.asShowBubble(), nullptr);
    EXPECT_EQ(longWithLink.asShowBubble()->content.qrPayload, "https://example.com/x");
    EXPECT_EQ(longWithLink.asShowBubble()->content.subtitle, "Scan to open link");

    // The whole text is the payload, yet the subtitle speaks of the link.
    const auto shortWithLink = run(ActionKind::qrCode, "see https://example.com/x", {}, false, {}, "en");
    EXPECT_EQ(shortWithLink.asShowBubble()->content.qrPayload, "see https://example.com/x");
    EXPECT_EQ(shortWithLink.asShowBubble()->content.subtitle, "Scan to open link");

    // Counted in user-perceived characters: 1,000 emoji pass, 1,001 do not.
    std::string emoji;
    // Each emoji is a thumb followed by a skin tone, two code points and eight bytes in UTF-8. The
    // text is thus 8,000 bytes long and still counts as 1,000 characters, so a count of bytes or
    // code points would fail here.
    for (int i = 0; i < 1000; ++i) {
        emoji += "👍🏽";
    }
    const auto limit = run(ActionKind::qrCode, emoji);
    ASSERT_NE(limit.asShowBubble(), nullptr);
    EXPECT_EQ(limit.asShowBubble()->content.subtitle, "1000 字符");
    EXPECT_EQ(run(ActionKind::qrCode, emoji + "x"),
              ActionExecutionResult::failure("文本超过 1,000 字符，无法生成清晰二维码"));
    // Too long like the text with the link above, but with no link to fall back on, so it fails.
    EXPECT_EQ(run(ActionKind::qrCode, std::string(1500, 'b')),
              ActionExecutionResult::failure("文本超过 1,000 字符，无法生成清晰二维码"));
    EXPECT_EQ(run(ActionKind::qrCode, " \n\t "), ActionExecutionResult::failure("没有可生成二维码的内容"));
}

TEST_F(InlineUtilityExecutorTest, TextTransformRoads) {
    const auto bubble = run(ActionKind::textTransform, "abc", {}, true, "uppercase", "en");
    ASSERT_NE(bubble.asShowBubble(), nullptr);
    const BubbleContent& content = bubble.asShowBubble()->content;
    EXPECT_EQ(content.title, "Transform & Stats");
    EXPECT_EQ(content.subtitle, title(TextTransformKind::uppercase, false));
    EXPECT_EQ(content.bodyText, "ABC");
    EXPECT_EQ(content.selectedTransform, TextTransformKind::uppercase);
    EXPECT_EQ(content.engineTag, "Local");
    EXPECT_TRUE(content.canReplaceOriginal);

    const std::string zhTitle(title(TextTransformKind::uppercase, true));
    // Option on an editable selection replaces the text, with or without Shift. The same modifiers
    // on a read-only selection, a few lines below, copy the result instead.
    EXPECT_EQ(run(ActionKind::textTransform, "abc", M{M::shift, M::option}, true, "uppercase"),
              ActionExecutionResult::replaceSelection("ABC", "已应用「" + zhTitle + "」并替换原文"));
    EXPECT_EQ(run(ActionKind::textTransform, "abc", M::option, true, "uppercase", "en"),
              ActionExecutionResult::replaceSelection(
                  "ABC", "Applied " + std::string(title(TextTransformKind::uppercase, false))));
    EXPECT_EQ(run(ActionKind::textTransform, "abc", M{M::shift, M::option}, false, "uppercase"),
              ActionExecutionResult::success("已复制转换结果"));
    EXPECT_EQ(clipboardText(), "ABC");

    // A name outside the transforms shows the overview.
    const auto overview = run(ActionKind::textTransform, "abc", {}, false, "shout");
    ASSERT_NE(overview.asShowBubble(), nullptr);
    EXPECT_EQ(overview.asShowBubble()->content.title, "文本转换与统计");
    EXPECT_EQ(overview.asShowBubble()->content.engineTag, "本机");
    EXPECT_FALSE(overview.asShowBubble()->content.subtitle.empty());

    EXPECT_EQ(run(ActionKind::textTransform, "  \n "), ActionExecutionResult::failure("没有可转换的文本"));
    // "%%%" is not Base64, so the transform has no result. The failure names the transform by its
    // title in the interface's language.
    EXPECT_EQ(run(ActionKind::textTransform, "%%%", {}, false, "base64Decode", "en"),
              ActionExecutionResult::failure("\"Base64 Decode\" does not apply to this text"));
    EXPECT_EQ(run(ActionKind::search, "abc"), ActionExecutionResult::failure("不支持的内置工具动作"));
}

// Gives every supported kind four awkward texts under three modifier states, twelve runs for each
// kind. Returning any answer is enough, but text shown in a bubble must be valid UTF-8. The
// selection is editable and has no analysis, so the executor parses the raw text itself and Option
// can take the replacement road.
TEST_F(InlineUtilityExecutorTest, HostileSelectionsNeverCrash) {
    // The bytes ff and fe never occur in UTF-8, and the c3 at the end opens a two-byte sequence
    // that is never finished. The "1+" between them looks like the start of a calculation.
    const std::string invalid = "\xff\xfe 1+\xc3";
    const std::string huge(2'000'000, 'x');
    for (const ActionKind kind : executor.supportedKinds()) {
        // The explicit length keeps both NUL bytes; built from the literal alone the string would
        // be empty and repeat the first text.
        for (const std::string& text : {std::string(), invalid, huge, std::string("\0\0", 2)}) {
            for (const M modifiers : {M(), M::shift, M::option}) {
                const auto result = run(kind, text, modifiers, true, "uppercase", "zh-Hans", false);
                if (const auto* bubble = result.asShowBubble()) {
                    EXPECT_TRUE(utf8::isValid(bubble->content.bodyText));
                    EXPECT_TRUE(utf8::isValid(bubble->content.sourceText));
                }
            }
        }
    }
}

}  // namespace
}  // namespace glimmet
