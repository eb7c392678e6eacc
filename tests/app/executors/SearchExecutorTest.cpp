/*
 * Checks how a search request becomes a browser URL, a result message and a haptic tap, with fakes
 * in place of the desktop. The fixture's run() builds a request from a selected text and an
 * optional engine id, executes it and returns what the completion delivered. That needs an opener
 * that answers before execute() returns, so the test that holds answers back calls the executor
 * itself. The opener's list and the tap count add up within one test.
 */
#include <gtest/gtest.h>

#include "app/executors/SearchExecutor.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

class SearchExecutorTest : public ::testing::Test {
  protected:
    SearchExecutorTest() {
        // The three templates cover a *** placeholder, no placeholder, and {{text}} on an engine
        // whose flag is false.
        config.searchEngines = {
            {"web", "Web", "https://search.example.com/?q=***", true},
            {"docs", "Docs", "not a template", true},
            {"old", "Old", "https://old.example.com/find?q={{text}}", false},
        };
        config.activeSearchEngineID = "web";
    }

    ActionExecutionResult run(const std::string& text, std::optional<std::string> payload = std::nullopt) {
        ActionDescriptor action;
        action.kind = ActionKind::search;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        std::optional<ActionExecutionResult> out;
        executor.execute(ActionExecutionRequest{action, context, {}, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        // The completion must have run by now; with opener.holdAnswers set, out would still be
        // empty here.
        return *out;
    }

    AppConfig config;
    FakeURLOpener opener;
    FakeHapticPerformer haptic;
    SearchExecutor executor{opener, haptic};
};

TEST_F(SearchExecutorTest, EngineChoiceAndEncoding) {
    EXPECT_EQ(run(" a&b c ", "old"), ActionExecutionResult::success("已使用 Old 搜索"));
    // The outer blanks are trimmed before encoding, so " a&b c " leaves "a&b c", and & becomes
    // %26.
    EXPECT_EQ(opener.requested.back(), "https://old.example.com/find?q=a%26b%20c");
    EXPECT_EQ(run("x", "unknown"), ActionExecutionResult::success("已使用 Web 搜索"));
    EXPECT_EQ(opener.requested.back(), "https://search.example.com/?q=x");
    EXPECT_EQ(run("x", ""), ActionExecutionResult::success("已使用 Web 搜索"));
    EXPECT_EQ(haptic.count, 3);
}

TEST_F(SearchExecutorTest, Failures) {
    EXPECT_EQ(run(" \n\t "), ActionExecutionResult::failure("没有可搜索的文本"));
    EXPECT_EQ(run(""), ActionExecutionResult::failure("没有可搜索的文本"));
    EXPECT_EQ(run("x", "docs"), ActionExecutionResult::failure("搜索引擎模板无效（Docs）"));
    // All three failures above are decided before the opener is asked.
    EXPECT_TRUE(opener.requested.empty());
    opener.refuseAll = true;
    EXPECT_EQ(run("x"), ActionExecutionResult::failure("无法打开浏览器执行搜索"));
    EXPECT_EQ(haptic.count, 0);
}

TEST_F(SearchExecutorTest, TheResultAndTheTapWaitForTheDesktopsAnswer) {
    opener.holdAnswers = true;
    for (const bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "handled" : "refused");
        opener.refuseAll = !handled;
        // Both rounds share one fixture, so the first round's tap must not count in the second.
        haptic.count = 0;
        std::optional<ActionExecutionResult> out;
        ActionDescriptor action;
        action.kind = ActionKind::search;
        SelectionContext context;
        context.text = "words";
        executor.execute(ActionExecutionRequest{action, context, {}, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        EXPECT_FALSE(out.has_value()) << "the handler has not answered yet";
        EXPECT_EQ(opener.answerHeld(), 1u);
        EXPECT_EQ(out, handled ? ActionExecutionResult::success("已使用 Web 搜索")
                               : ActionExecutionResult::failure("无法打开浏览器执行搜索"));
        EXPECT_EQ(haptic.count, handled ? 1 : 0);
    }
}

TEST_F(SearchExecutorTest, HostileSelectionsBecomeWellFormedQueries) {
    // The literal is split because "\xffa" would be read as one longer hex escape.
    EXPECT_EQ(run("\xff"
                  "a;$(rm -rf ~)"),
              ActionExecutionResult::success("已使用 Web 搜索"));
    EXPECT_EQ(opener.requested.back(), "https://search.example.com/?q=%EF%BF%BDa%3B%24%28rm%20-rf%20~%29");
    const std::string huge(1'000'000, 'z');
    EXPECT_NE(run(huge).asSuccess(), nullptr);
}

}  // namespace
}  // namespace glimmet
