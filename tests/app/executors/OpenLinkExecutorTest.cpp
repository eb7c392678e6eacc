/*
 * Drives OpenLinkExecutor through fakes that record what they are asked to do. A test hands text,
 * modifiers and an optional payload to run(), which builds the request, executes it and returns
 * the result; the test then reads the opener, clipboard and haptic fakes to see how it came about.
 * Those fakes are fixture members, so their records add up over several run() calls within one
 * test, while GoogleTest builds a new fixture for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/executors/OpenLinkExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;

class OpenLinkExecutorTest : public ::testing::Test {
  protected:
    // The answer must arrive before execute() returns, since out is dereferenced without a check.
    // A test that holds the opener's answers therefore builds its own request instead of calling
    // this.
    ActionExecutionResult run(const std::string& text, M modifiers = {},
                              std::optional<std::string> payload = std::nullopt, bool analyse = true) {
        ActionDescriptor action;
        action.kind = ActionKind::openLink;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        if (analyse) {
            context.analysis = TextContextDetector::analyzeWithoutFiles(text);
        }
        // Applied after the detector has run, so a non-empty list replaces whatever was found in
        // the text. An empty one leaves the analysis as it was.
        if (!urls.empty()) {
            context.analysis.urls = urls;
        }
        std::optional<ActionExecutionResult> out;
        executor.execute(ActionExecutionRequest{action, context, modifiers, AppConfig{}},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        return *out;
    }

    std::vector<std::string> urls;  // stands in for the analysis's links when set

    static std::vector<std::string> linkList(int count) {
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) {
            list.push_back("https://site" + std::to_string(i) + ".example.com/");
        }
        return list;
    }

    // Yields the same addresses as linkList(), each followed by a space, so one set of refused
    // addresses fits both ways of feeding links in.
    static std::string manyLinks(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "https://site" + std::to_string(i) + ".example.com/ ";
        }
        return text;
    }

    FakeURLOpener opener;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    OpenLinkExecutor executor{opener, clipboard, haptic};
};

TEST_F(OpenLinkExecutorTest, OpensEachLinkOnceInOrder) {
    // The first two addresses differ only in the case of the host and count as one link. The
    // spelling met first is the one opened, so three addresses give two requests.
    EXPECT_EQ(run("see https://EXAMPLE.com/a and https://example.com/a and https://other.org"),
              ActionExecutionResult::success("已打开 2 个链接"));
    EXPECT_EQ(opener.requested, (std::vector<std::string>{"https://EXAMPLE.com/a", "https://other.org"}));
    EXPECT_EQ(haptic.count, 1);
}

TEST_F(OpenLinkExecutorTest, EachLinkWaitsForTheAnswerOfTheOneBefore) {
    opener.holdAnswers = true;
    // The refusal sits in the middle, so the loop below also shows that a refused link does not
    // stop the ones after it.
    opener.refused = {"https://site1.example.com/"};
    std::optional<ActionExecutionResult> out;
    ActionDescriptor action;
    action.kind = ActionKind::openLink;
    SelectionContext context;
    context.analysis.urls = linkList(3);
    executor.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                     [&out](ActionExecutionResult r) { out = std::move(r); });
    // Each round releases one held answer, which triggers the next request. After the third answer
    // the result arrives: three asked, one refused, so the message says 2.
    for (std::size_t asked = 1; asked <= 3; ++asked) {
        EXPECT_EQ(opener.requested.size(), asked) << "in order, one at a time";
        EXPECT_FALSE(out.has_value());
        EXPECT_EQ(haptic.count, 0);
        EXPECT_EQ(opener.answerHeld(), 1u);
    }
    EXPECT_EQ(out, ActionExecutionResult::success("已打开 2 个链接"));
    EXPECT_EQ(haptic.count, 1);
}

TEST_F(OpenLinkExecutorTest, MessagesByCount) {
    struct Case {
        int links;
        std::set<std::string> refused;
        ActionExecutionResult expected;
        std::size_t requested;
    };
    // The message counts links that opened, while requested counts attempts: with two links and
    // one refused, the text is the one for a single link but the opener was asked twice. With 30
    // links only the first 25 are tried, and the message names both numbers.
    const Case cases[] = {
        {1, {}, ActionExecutionResult::success("已打开链接"), 1},
        {2, {"https://site0.example.com/"}, ActionExecutionResult::success("已打开链接"), 2},
        {25, {}, ActionExecutionResult::success("已打开 25 个链接"), 25},
        {30, {}, ActionExecutionResult::success("已打开前 25 个链接（共 30 个）"), 25},
        {2,
         {"https://site0.example.com/", "https://site1.example.com/"},
         ActionExecutionResult::failure("无法打开链接"),
         2},
    };
    for (const Case& c : cases) {
        // The fakes outlive each row, so requests and haptic count are reset here, or a row would
        // also be charged with the rows before it.
        opener.requested.clear();
        opener.refused = c.refused;
        haptic.count = 0;
        // Without an analysis the raw text is scanned, at most 25 links deep.
        urls = c.links > 25 ? linkList(c.links) : std::vector<std::string>{};
        EXPECT_EQ(run(manyLinks(c.links), {}, std::nullopt, false), c.expected) << c.links;
        EXPECT_EQ(opener.requested.size(), c.requested);
        EXPECT_EQ(haptic.count, c.expected.asSuccess() ? 1 : 0);
    }
}

TEST_F(OpenLinkExecutorTest, OptionCopiesEveryLink) {
    // Thirty is above the 25 that opening stops at, which shows that copying has no such limit.
    urls = linkList(30);
    const auto result = run(manyLinks(30), M::option);
    EXPECT_EQ(result, ActionExecutionResult::success("已复制 30 个链接"));
    EXPECT_TRUE(opener.requested.empty());
    ASSERT_EQ(clipboard.items.size(), 1u);
    const std::string& copied = clipboard.items.front().front().second;
    // Thirty links are joined by 29 line breaks, with none after the last. The first address has
    // 26 characters, so the 27 compared below include its separator.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 29);
    EXPECT_EQ(copied.substr(0, 27), "https://site0.example.com/\n");
}

TEST_F(OpenLinkExecutorTest, CandidateSources) {
    // A payload is used only when the analysis found nothing.
    EXPECT_EQ(run("nothing here", {}, "example.org/x", false), ActionExecutionResult::success("已打开链接"));
    // A payload without a scheme is opened as https.
    EXPECT_EQ(opener.requested.back(), "https://example.org/x");
    EXPECT_EQ(run("https://a.example.com", {}, "example.org/x"),
              ActionExecutionResult::success("已打开链接"));
    EXPECT_EQ(opener.requested.back(), "https://a.example.com");

    opener.requested.clear();
    EXPECT_EQ(run("plain words", {}, "not a link"), ActionExecutionResult::failure("未检测到可打开的链接"));
    // The same string serves as selection and as payload: empty, invalid UTF-8, a million letters
    // without a link, and only white space. Each must end in the ordinary failure.
    for (const std::string& hostile :
         {std::string(), std::string("\xff\xfe\xc3"), std::string(1'000'000, 'w'), std::string("   \n\t ")}) {
        EXPECT_EQ(run(hostile, {}, hostile, false), ActionExecutionResult::failure("未检测到可打开的链接"));
    }
    EXPECT_TRUE(opener.requested.empty());
    // Both come from the two successful runs at the top; failures give no haptic feedback.
    EXPECT_EQ(haptic.count, 2);
}

}  // namespace
}  // namespace glimmet
