/*
 * Drives the "ask AI" action through its three kinds of target: a web page opened with the prompt,
 * an answer fetched inline and shown in a bubble, and a desktop program reached through the
 * hand-off. The fixture wires the executor to fakes, with a worker queue and a scheduler that run
 * nothing until told to. A request therefore passes through the worker first, and its completion
 * is seen once the scheduler has run its posted calls. The later tests call the streaming and
 * warm-up entry points directly and check when the keys are read and when a connection is warmed
 * up.
 */
#include <gtest/gtest.h>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/chat/AIChatError.h"
#include "app/executors/AskAIExecutor.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/ProgramsOnTheBus.h"
#include "tests/app/executors/FakeAIChatService.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Builds a target that opens a page; {{text}} or *** in the template marks where the prompt goes.
AskAITargetConfig webTarget(std::string id, std::string name, std::string urlTemplate, bool enabled = true) {
    AskAITargetConfig t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.launchMode = AskAILaunchMode::webURL;
    t.urlTemplate = std::move(urlTemplate);
    t.enabled = enabled;
    return t;
}

// Holds four targets in a fixed order: web, a disabled web one, inline and desktop. Tests reach
// into them by index, 0 for web and 2 for inline, so a new target belongs at the end. Members are
// constructed in the order of declaration, and the later ones take references to the earlier ones,
// so that order matters too.
class AskAIExecutorTest : public ::testing::Test {
  protected:
    AskAIExecutorTest() {
        AskAITargetConfig inlineTarget;
        inlineTarget.id = "inline";
        inlineTarget.name = "内置 API 问答";
        inlineTarget.launchMode = AskAILaunchMode::inlineAPI;
        AskAITargetConfig desktop;
        desktop.id = "desktop";
        desktop.name = "ChatGPT 桌面版";
        desktop.launchMode = AskAILaunchMode::desktopApp;
        desktop.bundleIdentifier = "com.openai.chat";
        config.ai.askAI.targets = {webTarget("web", "Web AI", "https://ai.example.com/?q={{text}}"),
                                   webTarget("off", "Off AI", "https://off.example.com/?q=***", false),
                                   inlineTarget, desktop};
        // The target used when an action's payload names none that exists.
        config.ai.askAI.activeTargetID = "web";
        // Stands for what the user had copied before, so a test can tell whether the executor
        // touched the clipboard.
        clipboard.items = {ClipboardItem{{"text/plain;charset=utf-8", "user's own"}}};
    }

    // Runs one action to its end and returns its result. The payload is the target's id, and an
    // absent one leaves the choice to the configuration.
    ActionExecutionResult run(const std::string& text, std::optional<std::string> payload = std::nullopt,
                              ActionModifierState modifiers = {}, bool editable = false) {
        ActionDescriptor action;
        action.kind = ActionKind::askAI;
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
        // The worker goes first because its jobs post their answers to the scheduler; the other
        // way round, an inline answer would still be waiting when the result is read.
        worker.runAll();
        scheduler.runPosted();
        // The completion must run exactly once, on the refusals as well. If it never ran, the
        // dereference below would have no value to return.
        EXPECT_EQ(calls, 1);
        return *out;
    }
    // Changes the first target's template for good, so a later call in the same test starts from
    // the template set last.
    ActionExecutionResult runWeb(const std::string& urlTemplate, const std::string& text = "hi",
                                 ActionModifierState modifiers = {}) {
        config.ai.askAI.targets[0].urlTemplate = urlTemplate;
        return run(text, "web", modifiers);
    }
    // Gives an empty string both for empty text and for a clipboard without plain text.
    std::string clipboardText() {
        return ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or("");
    }

    AppConfig config;
    test::FakeAIChatService chat;
    ManualSerialQueue worker;
    VirtualScheduler scheduler;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    FakeURLOpener opener;
    FakeApplicationCatalogue catalogue;
    FakeDesktopAppLauncher launcher;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys{keyboard};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler};
    // The bus and /proc as the hand-off's rule reads them.
    ProgramsOnTheBus bus;
    // Runs its jobs inline, unlike the worker, so reads of the bus need no extra step in run().
    InlineSerialQueue busQueue;
    KeyTargetReader keyTargets{bus, busQueue, scheduler};
    DesktopAIHandOff handOff{
        {catalogue, launcher, workspace, keys, clipboard, transientPaste, scheduler, haptic, keyTargets}};
    AskAIExecutor executor{chat, worker, scheduler, clipboard, haptic, opener, handOff};
};

// An id is matched with the blanks around it removed. A disabled target is still used when the
// payload names it, as "off" shows, while an unknown, empty or absent id falls back to the active
// target.
TEST_F(AskAIExecutorTest, TargetChoice) {
    const struct {
        std::optional<std::string> payload;
        const char* id;
    } cases[] = {{"off", "off"}, {" inline ", "inline"}, {"nope", "web"}, {"", "web"}, {std::nullopt, "web"}};
    for (const auto& c : cases) {
        ActionDescriptor action;
        action.payload = c.payload;
        EXPECT_EQ(AskAIExecutor::resolveTarget(ActionExecutionRequest{action, {}, {}, config}).id, c.id);
    }
}

// The prefix loses its leading blanks, but its trailing ones decide how it joins the question. "\n
// Translate this: " ends in a space, so the question follows on the same line; " Explain:" ends in
// none, so a line break is put between. A prefix of blanks counts as none, and blank text gives an
// empty prompt whatever the prefix.
TEST_F(AskAIExecutorTest, PromptText) {
    const struct {
        const char* text;
        const char* prefix;
        const char* prompt;
    } cases[] = {
        {" question ", "", "question"},
        {"question", "  \n ", "question"},
        {"question", " Explain:", "Explain:\nquestion"},
        {"question", "\n\nExplain:\n", "Explain:\nquestion"},
        {"question", "\n Translate this: ", "Translate this: question"},
        {"question", "Tabbed\t", "Tabbed\tquestion"},
        {" \n ", "Explain:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(AskAIExecutor::formattedPromptText(c.text, c.prefix), c.prompt);
    }
}

// Blank text is refused before any target gets to work, so neither the chat service nor the
// browser hears of it.
TEST_F(AskAIExecutorTest, BlankSelectionAsksNothing) {
    EXPECT_EQ(run(" \n\t ", "inline"), ActionExecutionResult::failure("没有可提问的文本"));
    EXPECT_TRUE(chat.calls.empty());
    EXPECT_TRUE(opener.requested.empty());
}

TEST_F(AskAIExecutorTest, WebWithTheTextInTheURL) {
    // The template and the prompt both lose their outer blanks, and the prompt is then
    // percent-encoded: "a&b c" becomes "a%26b%20c". Left bare, the & would end the q parameter
    // early.
    EXPECT_EQ(runWeb("  https://ai.example.com/?q={{text}}  ", " a&b c "),
              ActionExecutionResult::success("已在 Web AI 打开", true));
    EXPECT_EQ(opener.requested.back(), "https://ai.example.com/?q=a%26b%20c");
    // With the whole prompt in the address, the clipboard has no part to play and keeps the user's
    // content.
    EXPECT_EQ(clipboardText(), "user's own");
    // A prompt of exactly the maximum length still travels in the address; the next test adds one
    // byte.
    const std::string longest(AskAIExecutor::maxPromptBytesInURL, 'a');
    EXPECT_EQ(runWeb("https://ai.example.com/?q=***", longest),
              ActionExecutionResult::success("已在 Web AI 打开", true));
    // One haptic tick for each of the two successes.
    EXPECT_EQ(haptic.count, 2);
}

TEST_F(AskAIExecutorTest, WebWithTheTextCopied) {
    // One byte over the limit: the page opens without the text, which goes to the clipboard.
    const std::string tooLong(AskAIExecutor::maxPromptBytesInURL + 1, 'a');
    EXPECT_EQ(runWeb("https://ai.example.com/chat?q={{text}}&lang=en", tooLong),
              ActionExecutionResult::success("已打开 Web AI 并复制文本，直接 Ctrl+V 粘贴", true));
    // The whole q item is dropped, not just its value, and lang=en survives with its separator
    // tidied.
    EXPECT_EQ(opener.requested.back(), "https://ai.example.com/chat?lang=en");
    EXPECT_EQ(clipboardText(), tooLong);
    // Without a placeholder there is nowhere to put the prompt, so even a single letter is copied.
    EXPECT_EQ(runWeb("https://chat.example.com/", "q"),
              ActionExecutionResult::success("已打开 Web AI 并复制文本，直接 Ctrl+V 粘贴", true));
    EXPECT_EQ(opener.requested.back(), "https://chat.example.com/");
    // Copied even when the browser cannot be opened.
    opener.refuseAll = true;
    EXPECT_EQ(runWeb("https://chat.example.com/", "kept"),
              ActionExecutionResult::failure("无法打开浏览器访问 Web AI"));
    EXPECT_EQ(clipboardText(), "kept");
}

// Removes the part that would have held the prompt and keeps the rest usable. A query item or path
// segment that is nothing but the placeholder goes whole, with its separator; inside a longer
// segment only the placeholder goes, so "p***x" becomes "px". A fragment vanishes if it was just
// the placeholder, but "#s=***" keeps "#s=". An address with a raw space, no scheme, no host after
// https, or a javascript, data or file scheme gives no value, while a custom scheme such as myapp
// is accepted.
TEST_F(AskAIExecutorTest, PlaceholderFreeURLs) {
    const struct {
        const char* templateText;
        std::optional<std::string> url;
    } cases[] = {
        {"https://x.example/?q=***", "https://x.example/"},
        {"https://x.example/search?a=1&q={{text}}&b=2", "https://x.example/search?a=1&b=2"},
        {"https://x.example/ask/***", "https://x.example/ask"},
        {"https://x.example/ask/***/more", "https://x.example/ask/more"},
        {"https://x.example/page#***", "https://x.example/page"},
        {"https://x.example/page#s=***", "https://x.example/page#s="},
        {"https://x.example/p***x", "https://x.example/px"},
        {"https://x.example/a b?q=***", std::nullopt},
        {"myapp://new?prompt=***", "myapp://new"},
        {"javascript:alert(1)//***", std::nullopt},
        {"data:text/html,***", std::nullopt},
        {"file:///etc/passwd?q=***", std::nullopt},
        {"https:///nohost?q=***", std::nullopt},
        {"no scheme ***", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateText);
        EXPECT_EQ(AskAIExecutor::placeholderFreeURL(c.templateText), c.url);
    }
}

// Short text goes into the template and long text takes the copying road, and both must refuse the
// same addresses. The two messages differ, "模板无效" against "链接无效", which shows which road did the
// refusing.
TEST_F(AskAIExecutorTest, UnsafeTemplatesAreRefusedOnBothPaths) {
    const std::string tooLong(AskAIExecutor::maxPromptBytesInURL + 1, 'a');
    for (const char* unsafe : {"javascript:alert('***')", "data:text/html,{{text}}", "https:///?q=***"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_EQ(runWeb(unsafe), ActionExecutionResult::failure("AI 网页模板无效（Web AI）"));
        EXPECT_EQ(runWeb(unsafe, tooLong), ActionExecutionResult::failure("AI 网页链接无效（Web AI）"));
    }
    // These have no placeholder, so even the short default text takes the copying road and meets
    // its message.
    for (const char* unsafe : {"javascript:alert(1)", "data:text/html,hello", "http://"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_EQ(runWeb(unsafe), ActionExecutionResult::failure("AI 网页链接无效（Web AI）"));
    }
    // Covers all nine refused calls above: nothing reached the browser.
    EXPECT_TRUE(opener.requested.empty());
    // A program's own scheme is still allowed, so the refusal can't be narrowed to "http and https
    // only".
    EXPECT_EQ(runWeb("myapp://ask?q=***"), ActionExecutionResult::success("已在 Web AI 打开", true));
}

TEST_F(AskAIExecutorTest, WebOtherRoads) {
    // Option copies the trimmed prompt instead of opening the page.
    EXPECT_EQ(runWeb("https://ai.example.com/?q=***", " prompt ", ActionModifierState::option),
              ActionExecutionResult::success("已复制提问文本", true));
    EXPECT_EQ(clipboardText(), "prompt");
    EXPECT_TRUE(opener.requested.empty());
    // A blank template is reported as missing configuration, not as an invalid link.
    EXPECT_EQ(runWeb(" \n "),
              ActionExecutionResult::failure("未配置 Web AI 的网页链接模板，请在「AI 助手」中检查设置"));
    opener.refuseAll = true;
    EXPECT_EQ(runWeb("https://ai.example.com/?q=***"),
              ActionExecutionResult::failure("无法打开浏览器访问 Web AI"));
}

// A successful answer fills the bubble's body, and a failed one still gives a bubble, with an
// error message in place of the body. Both halves ask for an editable selection, so the replace
// button's flag can be compared between them.
TEST_F(AskAIExecutorTest, InlineBubble) {
    config.ai.askAI.targets[2].promptPrefix = "Explain:";
    // A code fence around the whole answer must survive; the answer is not unwrapped.
    chat.answer = "```\nkept as it is\n```";
    const auto result = run("  what is this \n", "inline", {}, true);
    ASSERT_TRUE(result.asShowBubble());
    BubbleContent expected;
    expected.kind = BubbleContentKind::aiAnswer;
    expected.title = "Glimmet AI 问答";
    expected.subtitle = "内置 API 问答";
    expected.engineTag = "model-x";
    // The trimmed selection alone: the prefix goes into the prompt that is sent, but not into what
    // the bubble shows as its source.
    expected.sourceText = "what is this";
    expected.bodyText = "```\nkept as it is\n```";
    expected.canReplaceOriginal = true;
    EXPECT_EQ(result.asShowBubble()->content, expected);
    ASSERT_EQ(chat.calls.size(), 1u);
    EXPECT_EQ(chat.calls[0].userText, "Explain:\nwhat is this");
    // With no system prompt configured, the built-in one is sent.
    EXPECT_EQ(chat.calls[0].systemPrompt, AskAIExecutor::defaultInlineSystemPrompt);
    EXPECT_EQ(haptic.count, 1);

    // A configured system prompt replaces the built-in one and loses its outer blanks.
    config.ai.askAI.inlineSystemPrompt = "  Be brief.  ";
    // A blank name can't serve as a subtitle, so a generic one in the user's language takes its
    // place.
    config.ai.askAI.targets[2].name = " ";
    config.language = "en";
    chat.failure = std::make_exception_ptr(AIChatError::invalidResponse("bad gateway"));
    const auto failed = run("q", "inline", {}, true);
    const BubbleContent& content = failed.asShowBubble()->content;
    EXPECT_EQ(chat.calls.back().systemPrompt, "Be brief.");
    EXPECT_EQ(content.title, "Glimmet Ask AI");
    EXPECT_EQ(content.subtitle, "Inline AI");
    // The model is named even on failure, so the user can see which one was asked.
    EXPECT_EQ(content.engineTag, "model-x");
    EXPECT_EQ(content.bodyText, "");
    // There is no answer to put in place of the selection, though the text is editable.
    EXPECT_FALSE(content.canReplaceOriginal);
    EXPECT_EQ(content.errorMessage, "bad gateway");
    // Still one from the first half: a failure gives no tick.
    EXPECT_EQ(haptic.count, 1);
}

// With Shift the answer goes to the clipboard and no bubble appears. Errors therefore come back as
// plain failures, since there is no bubble to carry them.
TEST_F(AskAIExecutorTest, InlineWithShiftCopies) {
    chat.answer = "The answer.";
    EXPECT_EQ(run("q", "inline", ActionModifierState::shift),
              ActionExecutionResult::success("已复制 AI 回答", true));
    EXPECT_EQ(clipboardText(), "The answer.");
    chat.failure = std::make_exception_ptr(AIChatError::missingAPIKey());
    EXPECT_EQ(run("q", "inline", ActionModifierState::shift),
              ActionExecutionResult::failure(AIChatError::missingAPIKey().what()));
    chat.failure = nullptr;
    // The cancel arrives while the request is under way, and the completion must still run, with a
    // message of its own for cancellation.
    chat.duringRequest = [this] { executor.cancel(); };
    EXPECT_EQ(run("q", "inline", ActionModifierState::shift),
              ActionExecutionResult::failure("AI 问答已取消。"));
}

// Partial texts are cumulative: the second is "Hello", not "lo", so a receiver replaces what it
// shows instead of appending.
TEST_F(AskAIExecutorTest, InlineStreaming) {
    chat.partials = {"Hel", "Hello"};
    chat.answer = "Hello";
    std::vector<std::pair<std::string, std::string>> partials;
    std::optional<AskAIExecutor::AnswerResult> result;
    const auto target = config.ai.askAI.targets[2];
    executor.askInlineStreaming(
        " hi ", target, config,
        [&](const std::string& t, const std::string& m) { partials.emplace_back(t, m); },
        [&](auto r) { result = std::move(r); });
    worker.runAll();
    scheduler.runPosted();
    EXPECT_EQ(partials,
              (std::vector<std::pair<std::string, std::string>>{{"Hel", "model-x"}, {"Hello", "model-x"}}));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(*result->value, (ChatCompletionOutput{"Hello", "model-x"}));
    EXPECT_TRUE(chat.calls.at(0).streamed);

    result.reset();
    // Blank text is answered within the call itself: neither the worker nor the scheduler is run
    // before the result is checked. A null callback for partials is accepted.
    executor.askInlineStreaming("  ", target, config, nullptr, [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(AskAIExecutor::errorMessage(result->error), "没有可处理的文本。");
    // Still the one request from before; the blank one never reached the service.
    EXPECT_EQ(chat.calls.size(), 1u);
}

// Resolving the endpoint reads the keys, which may wait for the keyring: only the request's job
// does that.
TEST_F(AskAIExecutorTest, TheKeysAreReadInTheRequestsJobNeverOnTheMainThread) {
    const auto target = config.ai.askAI.targets[2];
    std::optional<AskAIExecutor::AnswerResult> streamed;
    executor.askInlineStreaming("hi", target, config, nullptr, [&](auto r) { streamed = std::move(r); });
    std::optional<ActionExecutionResult> bubbled;
    ActionDescriptor action;
    action.kind = ActionKind::askAI;
    action.payload = "inline";
    SelectionContext context;
    context.text = "hi";
    executor.execute(ActionExecutionRequest{action, context, {}, config},
                     [&](ActionExecutionResult r) { bubbled = std::move(r); });
    executor.warmupConnection(config);
    // Three calls have been made and none has resolved an endpoint yet, because the worker has not
    // run. A resolution made by the caller would show up here.
    EXPECT_EQ(chat.resolutions, 0);
    worker.runAll();
    scheduler.runPosted();
    EXPECT_TRUE(streamed && bubbled);
    // The total for all three calls above, the warm-up included.
    EXPECT_EQ(chat.resolutions, 2);
}

// No application is in the catalogue, so the hand-off's own "not found" message comes back, which
// shows that the action got there.
TEST_F(AskAIExecutorTest, DesktopTargetGoesToTheHandOff) {
    EXPECT_EQ(run("q", "desktop"),
              ActionExecutionResult::failure(
                  "未找到 ChatGPT 桌面版，请在「AI 助手」确认应用路径或切换其他 AI 目标"));
}

// The second call comes 10 s after the first and is dropped; the third, at 15 s, is let through.
// Time comes from the scheduler's clock, so the test moves it by hand.
TEST_F(AskAIExecutorTest, WarmUpLimitOnTheMonotonicClock) {
    executor.warmupConnection(config);
    scheduler.advance(10s);
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups.size(), 1u);
    scheduler.advance(5s);
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups.size(), 2u);
}

TEST_F(AskAIExecutorTest, NoWarmUpOfARemoteEndpointWithoutAKey) {
    chat.resolution.apiKey.reset();
    chat.resolution.isLocalOrLAN = false;
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_TRUE(chat.warmups.empty());
    // A key alone is enough, with no move of the clock: the attempt that was turned down did not
    // start the waiting time.
    chat.resolution.apiKey = "sk";
    executor.warmupConnection(config);
    worker.runAll();
    EXPECT_EQ(chat.warmups.size(), 1u);
}

// While the stored key belongs to another address, that address hears nothing, on the local
// network either.
TEST_F(AskAIExecutorTest, NoWarmUpWhileTheKeyAwaitsConfirmation) {
    chat.resolution.apiKey.reset();
    chat.resolution.keyHeldForOrigin = "https://api.openai.com:443";
    // Being local normally makes up for a missing key, so the second pass shows that a held key
    // outweighs that.
    for (const bool local : {false, true}) {
        chat.resolution.isLocalOrLAN = local;
        executor.warmupConnection(config);
        worker.runAll();
    }
    EXPECT_TRUE(chat.warmups.empty());
}

}  // namespace
}  // namespace glimmet
