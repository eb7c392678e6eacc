/*
 * Drives the polishing of selected text from request to bubble or clipboard, with a fake chat
 * service, a hand-run worker queue and a virtual clock. The chat request runs on the worker and
 * its outcome comes back through the scheduler, so a test has to run the worker first and the
 * posted work second. The static helpers for prompt, code fence, style and messages are checked
 * directly with tables. Config and chat fake are set up before a call, and the fake's records then
 * show what was sent, resolved or warmed up.
 */
#include <gtest/gtest.h>

#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/executors/FakeAIChatService.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// These three texts are compared character by character with the end of the built prompt, so a
// change of wording in the executor has to be made here too. Adjacent literals join without a
// separator; the line breaks between requirements are added where the tail is put together.
const std::string requirementMeaning =
    "- Preserve the original meaning, intent, paragraph structure, line breaks, lists, and inline formatting "
    "(such "
    "as code identifiers, URLs, and Markdown syntax).";
const std::string requirementLanguage =
    "- Keep the exact same language as the original text; do not translate it.";
const std::string requirementOnly =
    "- Output ONLY the polished text itself. Do not add any preamble, explanation, commentary, surrounding "
    "quotation "
    "marks, or Markdown code fences.";

class TextPolishExecutorTest : public ::testing::Test {
  protected:
    ActionExecutionResult run(const std::string& text, std::optional<std::string> payload = std::nullopt,
                              ActionModifierState modifiers = {}, bool editable = false) {
        ActionDescriptor action;
        action.kind = ActionKind::polish;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        context.isEditable = editable;
        std::optional<ActionExecutionResult> out;
        int calls = 0;
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [&](ActionExecutionResult r) {
                             ++calls;
                             out = std::move(r);
                         });
        // The chat request runs here and posts its outcome, which runPosted() then delivers; in
        // the other order the outcome would still be waiting when calls is checked.
        worker.runAll();
        scheduler.runPosted();
        EXPECT_EQ(calls, 1);
        return *out;
    }

    AppConfig config;
    test::FakeAIChatService chat;
    ManualSerialQueue worker;
    VirtualScheduler scheduler;
    FakeClipboard pasteboard;
    FakeHapticPerformer haptic;
    // Declared last because it is built from the fakes above: members are constructed in
    // declaration order and destroyed in reverse, so the executor goes before anything it was
    // given.
    TextPolishExecutor executor{chat, worker, scheduler, pasteboard, haptic};
};

// The custom rows show both sides of trimming: the instructions lose their outer blanks and become
// "Make it rhyme.", while blank instructions count as none and yield a general opening. Their
// openings end in the blank line, which pins that the requirements follow at once.
TEST_F(TextPolishExecutorTest, SystemPromptForEveryStyleAndFlag) {
    const struct {
        PolishStyle style;
        const char* custom;
        std::string opening;
    } cases[] = {
        {PolishStyle::natural, "",
         "Polish the user's text so it reads smoothly, naturally, and idiomatically"},
        {PolishStyle::professional, "",
         "Rewrite the user's text in a clear, polished, professional business tone"},
        {PolishStyle::concise, "",
         "Refine and tighten the user's text to be concise, direct, and impactful."},
        {PolishStyle::academic, "", "Refine the user's text into formal, rigorous, objective academic prose"},
        {PolishStyle::proofread, "", "Strictly proofread the user's text for spelling, punctuation, grammar"},
        {PolishStyle::custom, "  Make it rhyme.\n",
         "Polish and rewrite the user's text following these custom instructions:\nMake it rhyme.\n\n"},
        {PolishStyle::custom, " \n ",
         "Polish the user's text so it reads smoothly, naturally, and clearly while fixing grammar and "
         "awkward "
         "phrasing.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.style));
        for (const bool preserve : {false, true}) {
            const std::string prompt = TextPolishExecutor::buildSystemPrompt(c.style, c.custom, preserve);
            EXPECT_TRUE(prompt.starts_with(c.opening)) << prompt;
            const std::string tail = "\n\nRequirements:\n" + requirementMeaning + "\n" +
                                     (preserve ? requirementLanguage + "\n" : std::string()) +
                                     requirementOnly;
            EXPECT_TRUE(prompt.ends_with(tail)) << prompt;
        }
    }
    // The rows check the start and the end of a prompt; this compares one prompt in full,
    // including the sentence about tone in between.
    EXPECT_EQ(
        TextPolishExecutor::buildSystemPrompt(PolishStyle::natural, "", false),
        "Polish the user's text so it reads smoothly, naturally, and idiomatically while fixing grammar and "
        "awkward phrasing. Keep a clear, approachable tone.\n\nRequirements:\n" +
            requirementMeaning + "\n" + requirementOnly);
}

// A fence is removed when it encloses the whole trimmed answer, has its opening and closing marks
// on lines of their own and holds something other than blanks. The second row loses its outer
// blanks, its first line and its last, and keeps "line one" and "line two". The js row stays as it
// is because the original has a fence itself, so the one in the answer may belong to the text.
TEST_F(TextPolishExecutorTest, CodeFenceUnwrapping) {
    const struct {
        const char* output;
        const char* original;
        const char* expected;
    } cases[] = {
        {"```markdown\nHello there.\n```", "hello", "Hello there."},
        {"  ```\nline one\nline two\n```  ", "x", "line one\nline two"},
        {"``````", "x", "``````"},
        {"```text```", "x", "```text```"},
        {"```\n   \n```", "x", "```\n   \n```"},
        {"```js\nlet a;\n```", "code ```here```", "```js\nlet a;\n```"},
        {"plain answer\n", "x", "plain answer"},
        {"```\nunterminated", "x", "```\nunterminated"},
        {"   ", "x", ""},
        {"```\n```", "x", "```\n```"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(TextPolishExecutor::unwrapCodeFence(c.output, c.original), c.expected);
    }
}

// A payload is trimmed but compared with its letter case, so " academic\n" selects academic while
// "Academic" falls back to the default, as do unknown, empty and missing payloads.
TEST_F(TextPolishExecutorTest, StyleOfARequestAndInterfaceLanguage) {
    config.ai.polish.defaultStyle = PolishStyle::concise;
    const struct {
        std::optional<std::string> payload;
        PolishStyle style;
    } cases[] = {
        {"academic", PolishStyle::academic}, {" academic\n", PolishStyle::academic},
        {"Academic", PolishStyle::concise},  {"bogus", PolishStyle::concise},
        {"", PolishStyle::concise},          {std::nullopt, PolishStyle::concise},
    };
    for (const auto& c : cases) {
        ActionDescriptor action;
        action.payload = c.payload;
        EXPECT_EQ(TextPolishExecutor::polishStyle(ActionExecutionRequest{action, {}, {}, config}), c.style);
    }
    for (const auto& [language, chinese] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {" ZH-Hant ", true}, {"zh", true}, {"en", false}, {"ja", false}}) {
        EXPECT_EQ(TextPolishExecutor::isChineseUI(language), chinese) << language;
    }
}

TEST_F(TextPolishExecutorTest, BlankSelectionSendsNothing) {
    EXPECT_EQ(run(" \n\t "), ActionExecutionResult::failure("没有可处理的文本。"));
    EXPECT_TRUE(chat.calls.empty());
    std::optional<TextPolishExecutor::PolishResult> result;
    // Neither queue is run after this call: the failure for blank text arrives before polishText
    // returns.
    executor.polishText("  ", std::nullopt, config, [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(result && !result->ok());
    EXPECT_STREQ(TextPolishExecutor::errorMessage(result->error).c_str(), "没有可处理的文本。");
    EXPECT_TRUE(chat.calls.empty());
}

// Follows a success through the bubble path: the text is trimmed before it is sent and shown, the
// fence is taken off the answer, and the clipboard stays untouched.
TEST_F(TextPolishExecutorTest, BubbleAfterSuccess) {
    config.ai.polish.defaultStyle = PolishStyle::professional;
    config.ai.polish.preserveLanguage = false;
    chat.answer = "```\nDear team,\n```";
    const auto result = run("  dear team \n", std::nullopt, {}, true);
    ASSERT_TRUE(result.asShowBubble());
    const BubbleContent& content = result.asShowBubble()->content;
    BubbleContent expected;
    expected.kind = BubbleContentKind::polish;
    expected.title = "Glimmet 文本润色";
    expected.subtitle = std::string(displayName(PolishStyle::professional, true));
    expected.engineTag = "model-x";
    expected.sourceText = "dear team";
    expected.bodyText = "Dear team,";
    expected.polishStyle = PolishStyle::professional;
    expected.canReplaceOriginal = true;
    EXPECT_EQ(content, expected);
    ASSERT_EQ(chat.calls.size(), 1u);
    EXPECT_EQ(chat.calls[0].userText, "dear team");
    EXPECT_FALSE(chat.calls[0].streamed);
    EXPECT_EQ(chat.calls[0].systemPrompt,
              TextPolishExecutor::buildSystemPrompt(PolishStyle::professional, "", false));
    EXPECT_EQ(haptic.count, 1);
    EXPECT_EQ(pasteboard.writes, 0);
}

TEST_F(TextPolishExecutorTest, BubbleAfterFailure) {
    config.language = "en";
    chat.failure = std::make_exception_ptr(AIChatError::networkError("timeout"));
    const auto result = run("text", "academic", {}, true);
    ASSERT_TRUE(result.asShowBubble());
    const BubbleContent& content = result.asShowBubble()->content;
    EXPECT_EQ(content.title, "Glimmet Polish");
    EXPECT_EQ(content.subtitle, displayName(PolishStyle::academic, false));
    EXPECT_EQ(content.engineTag, "model-x");
    EXPECT_EQ(content.bodyText, "");
    EXPECT_EQ(content.polishStyle, PolishStyle::academic);
    // The selection is editable here as well, so it is the failure that withholds the replacement:
    // there is no text to put in.
    EXPECT_FALSE(content.canReplaceOriginal);
    // In the interface's language, as the rest of the bubble.
    EXPECT_EQ(content.errorMessage, "The AI request failed: timeout");
    EXPECT_EQ(haptic.count, 0);
}

// Either condition sends the result to the clipboard: Shift in the first run, the switched-off
// bubble in the second. Errors on this path come back as a failure result and leave the clipboard
// alone.
TEST_F(TextPolishExecutorTest, ShiftOrBubbleOffCopies) {
    chat.answer = "Polished.";
    pasteboard.items = {ClipboardItem{{"text/plain;charset=utf-8", "old"}}};
    EXPECT_EQ(run("text", std::nullopt, ActionModifierState::shift),
              ActionExecutionResult::success("已复制润色文本", true));
    EXPECT_EQ(pasteboard.items,
              (std::vector<ClipboardItem>{ClipboardItem{{"text/plain;charset=utf-8", "Polished."}}}));
    config.ai.polish.showInlineBubble = false;
    config.hapticFeedbackEnabled = false;
    EXPECT_EQ(run("text"), ActionExecutionResult::success("已复制润色文本", true));
    EXPECT_EQ(haptic.count, 1);
    chat.failure = std::make_exception_ptr(AIChatError::missingAPIKey());
    const auto failed = run("text");
    EXPECT_EQ(failed, ActionExecutionResult::failure(AIChatError::missingAPIKey().what()));
    EXPECT_EQ(pasteboard.writes, 2);
    // A server's text may echo the selection: the log gets its length only.
    chat.failure =
        std::make_exception_ptr(AIChatError::invalidResponse("服务返回：echo", "服务返回：(4 bytes)"));
    EXPECT_EQ(run("text"), ActionExecutionResult::failure("服务返回：echo", "服务返回：(4 bytes)"));
}

TEST_F(TextPolishExecutorTest, CancellationHasItsOwnText) {
    // The hook fires while the worker is running the request, so cancel() meets a request under
    // way and not one still queued.
    chat.duringRequest = [this] { executor.cancel(); };
    config.ai.polish.showInlineBubble = false;
    EXPECT_EQ(run("text"), ActionExecutionResult::failure("文本润色已取消。"));
    EXPECT_EQ(TextPolishExecutor::errorMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
}

// Partial texts go out as they came, fence included, because an unfinished answer cannot tell
// whether its fence will close; the final text is unwrapped to "Hi". The input " hi " is trimmed
// before sending.
TEST_F(TextPolishExecutorTest, StreamingHandsPartialsToTheMainThreadAndUnfencesOnlyTheEnd) {
    chat.partials = {"```", "```\nHi", "```\nHi\n```"};
    chat.answer = "```\nHi\n```";
    std::vector<std::pair<std::string, std::string>> partials;
    std::optional<TextPolishExecutor::PolishResult> result;
    executor.polishStreaming(
        " hi ", PolishStyle::proofread, config,
        [&](const std::string& text, const std::string& model) { partials.emplace_back(text, model); },
        [&](auto r) { result = std::move(r); });
    worker.runAll();
    EXPECT_TRUE(partials.empty());  // nothing reaches the caller off the main thread
    scheduler.runPosted();
    ASSERT_EQ(partials.size(), 3u);
    EXPECT_EQ(partials[1], (std::pair<std::string, std::string>{"```\nHi", "model-x"}));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(*result->value, (TextPolishExecutor::PolishOutput{"Hi", PolishStyle::proofread, "model-x"}));
    EXPECT_TRUE(chat.calls.at(0).streamed);
    EXPECT_EQ(chat.calls.at(0).userText, "hi");
}

// Resolving the endpoint reads the keys, which may wait for the keyring: only the request's job
// does that; what runs on the main thread reads the keys already read.
TEST_F(TextPolishExecutorTest, TheKeysAreReadInTheRequestsJobNeverOnTheMainThread) {
    int finished = 0;
    executor.polishText("one", PolishStyle::natural, config, [&](auto) { ++finished; });
    executor.polishStreaming("two", PolishStyle::natural, config, nullptr, [&](auto) { ++finished; });
    executor.warmupConnection(config);
    // Three calls were made and no key was read: the reads belong to the two queued jobs, which
    // the count of 2 below confirms. The warm-up adds nothing to it.
    EXPECT_EQ(chat.resolutions, 0);
    worker.runAll();
    scheduler.runPosted();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(chat.resolutions, 2);

    chat.failure = std::make_exception_ptr(AIChatError::invalidResponse("down"));
    EXPECT_EQ(run("three").asShowBubble()->content.engineTag, "model-x");
    EXPECT_EQ(chat.resolutions, 3) << "the failure's engine tag waits for nothing";
    // One of these is the warm-up above, the other the engine tag of the failed bubble.
    EXPECT_EQ(chat.resolutionsWithoutWaiting, 2);
}

// The clock is at 14 s for the second call, which is dropped as the same URL in another letter
// case; at 15 s it goes through, in its new spelling. The localhost URL is sent at the same moment
// because the limit is kept per URL.
TEST_F(TextPolishExecutorTest, WarmUpOncePerBaseURLIn15Seconds) {
    executor.warmupConnection(config);
    // The first warm-up is still queued when the URL changes, yet it is sent in lower case: the
    // address is fixed when warmupConnection is called.
    chat.resolution.baseURL = "HTTPS://API.EXAMPLE.COM/v1";
    scheduler.advance(14s);
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups, (std::vector<std::string>{"https://api.example.com/v1"}));
    scheduler.advance(1s);
    executor.warmupConnection(config);
    chat.resolution.baseURL = "http://localhost:11434/v1";
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups,
              (std::vector<std::string>{"https://api.example.com/v1", "HTTPS://API.EXAMPLE.COM/v1",
                                        "http://localhost:11434/v1"}));
}

// A warm-up tells the host about this machine: a server elsewhere hears nothing before the user
// gave a key, and a skipped warm-up does not count against the limit.
TEST_F(TextPolishExecutorTest, NoWarmUpOfARemoteEndpointWithoutAKey) {
    struct Case {
        const char* baseURL;
        std::optional<std::string> key;
        bool local;
        bool warmsUp;
    };
    const Case cases[] = {
        {"https://api.example.com/v1", std::nullopt, false, false},
        {"https://api.example.com/v1", "sk", false, true},
        {"http://localhost:11434/v1", std::nullopt, true, true},
        {"http://192.168.1.9:8080/v1", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        // The clock stands still between the rows and the first two share a URL, so each row gets
        // an executor without a warm-up history.
        TextPolishExecutor fresh{chat, worker, scheduler, pasteboard, haptic};
        chat.warmups.clear();
        chat.resolution.baseURL = c.baseURL;
        chat.resolution.apiKey = c.key;
        chat.resolution.isLocalOrLAN = c.local;
        fresh.warmupConnection(config);
        worker.runAll();
        EXPECT_EQ(chat.warmups.size(), c.warmsUp ? 1u : 0u) << c.baseURL;
    }
    // The same executor is now asked twice with no time passing, first without a key and then with
    // one. Had the skipped call been recorded, the second would fall within the 15 seconds and the
    // list would stay empty.
    chat.warmups.clear();
    chat.resolution.baseURL = "https://api.example.com/v1";
    chat.resolution.apiKey.reset();
    chat.resolution.isLocalOrLAN = false;
    executor.warmupConnection(config);
    chat.resolution.apiKey = "sk";
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups, (std::vector<std::string>{"https://api.example.com/v1"}));
}

}  // namespace
}  // namespace glimmet
