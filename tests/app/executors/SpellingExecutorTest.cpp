/*
 * Drives the spelling executor from a selected word to its replacement, with a virtual clock and
 * fakes for the checker, clipboard, keyboard and workspace. start() executes a request and runs
 * the scheduler's posted calls; the answer lands in result. The executor first hands the new word
 * to the fixture's replace callback, which logs it and posts replaceWorks as its answer. When that
 * is false, the executor turns to a paste through the clipboard, which completes as a test
 * advances the clock. Tests steer this path through replaceWorks, takesKeys, the list of clipboard
 * managers and the hooks.
 */
#include <gtest/gtest.h>

#include "app/executors/SpellingExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeClipboardManagerProbe.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeSpellChecker.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t spellingEditorPID = 321;

class SpellingExecutorTest : public ::testing::Test {
  protected:
    SpellingExecutorTest() {
        clipboard.items = {{{ClipboardSnapshotter::stringType, "user's clip"}}};
        workspace.addApplication(spellingEditorPID, "org.gnome.TextEditor", "Text Editor");
        workspace.frontmostPID = spellingEditorPID;
        spelling.guesses["recieve"] = {"receive", "relieve"};
    }

    void start(std::string text, std::optional<std::string> payload = std::nullopt,
               std::vector<std::string> enrichment = {}) {
        ActionDescriptor action;
        action.kind = ActionKind::spelling;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = std::move(text);
        context.sourcePID = spellingEditorPID;
        context.sourceBundleID = "org.gnome.TextEditor";
        context.spellingSuggestions = std::move(enrichment);
        context.takesClipboardKeys = takesKeys;
        AppConfig config;
        config.hapticFeedbackEnabled = true;
        // Clearing the old answer lets one test call start() several times; otherwise the
        // completion would find result set and report a second run.
        result.reset();
        executor.execute(ActionExecutionRequest{action, context, {}, config},
                         [this](ActionExecutionResult r) {
                             EXPECT_FALSE(result) << "completion ran twice";
                             result = std::move(r);
                         });
        // Clipboard reads come back through the scheduler.
        scheduler.runPosted();
    }

    std::string clipboardText() {
        // A clipboard without plain text reads as an empty string here, so comparing with "" could
        // not tell the two apart.
        return ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or("");
    }

    FakeSpellChecker spelling;
    FakeClipboard clipboard;
    FakeKeyboardPoster keyboard;
    VirtualScheduler scheduler;
    FakeHapticPerformer haptic;
    FakeWorkspace workspace;
    // Members are built in the order they are declared, and from here on they take the ones above:
    // the poster takes the keyboard, the snapshotter takes the poster, the paste takes the
    // snapshotter. Moving one above what it takes would pass on an object whose constructor has
    // not run.
    SyntheticKeyPoster keys{keyboard, &workspace};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    FakeClipboardManagerProbe clipboardManagers;
    InlineSerialQueue clipboardManagerQueue;
    ClipboardManagerRule clipboardManagerRule{clipboardManagers, clipboardManagerQueue, scheduler};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler, &clipboardManagerRule};
    std::vector<std::string> replaced;
    std::vector<std::optional<std::int32_t>> replacedIn;
    // The value is copied into the posted answer when the callback runs, so changing it afterwards
    // does not alter an answer already on its way.
    bool replaceWorks = true;
    std::function<void()> onReplace;
    // What the capture found: the paste key pastes in the source.
    bool takesKeys = true;
    InlineSerialQueue spellingQueue;
    SpellingExecutor executor{{spelling, spellingQueue, scheduler, transientPaste, haptic,
                               [this](const std::string& text, std::optional<std::int32_t> pid,
                                      std::optional<std::string>, std::function<void(bool)> done) {
                                   replaced.push_back(text);
                                   replacedIn.push_back(pid);
                                   // The hook runs after the word is logged and before the answer
                                   // is posted, so whatever it changes happens while the write is
                                   // still pending.
                                   if (onReplace) {
                                       onReplace();
                                   }
                                   // The write's answer comes back through the scheduler.
                                   scheduler.post([done, works = replaceWorks] { done(works); });
                               }}};
    std::optional<ActionExecutionResult> result;
};

TEST_F(SpellingExecutorTest, SuggestionsOnlyForOneMisspeltWordOfTwoToSixtyFourCharacters) {
    // 63 letters plus one make the longest accepted word, 64; the next string has 65 and is
    // refused although the checker has a guess for it.
    const std::string word64 = std::string(63, 'q') + "z";
    const std::string word65 = std::string(64, 'q') + "z";
    spelling.guesses[word64] = {"long"};
    spelling.guesses[word65] = {"longer"};
    // Guesses are planted for words that must yield none. An empty list then proves that the
    // length, phrase or letter rule refused the word, not that the checker had nothing to offer.
    spelling.guesses["x"] = {"a"};
    spelling.guesses["hte cat"] = {"the cat"};
    spelling.guesses["1234"] = {"1243"};
    // Traced through: " the " is trimmed to "the", "teh" is the word itself, "" is blank and the
    // second "the" is a repeat. That leaves the, ten, tea, tech and eh, which makes five, so th
    // and te are cut off.
    spelling.guesses["teh"] = {" the ", "teh", "", "the", "ten", "\ttea\n", "tech", "eh", "th", "te"};
    spelling.guesses["nothing"] = {};
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"misspelt, trimmed around", "  recieve\n", {"receive", "relieve"}},
        {"correct", "receive", {}},
        {"one letter", "x", {}},
        {"64 characters", word64, {"long"}},
        {"65 characters", word65, {}},
        {"a phrase", "hte cat", {}},
        {"a number without letters", "1234", {}},
        {"misspelt without guesses", "nothing", {}},
        {"blank", "   ", {}},
        {"trimmed, the word itself, blanks and repeats dropped; five at most",
         "teh",
         {"the", "ten", "tea", "tech", "eh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpellingExecutor::suggestions(spelling, c.text), c.expected);
    }
    // Two-scalar clusters count once: "ée" of three scalars is two characters.
    spelling.guesses["e\u0301e"] = {"ee"};
    EXPECT_EQ(SpellingExecutor::suggestions(spelling, "e\u0301e"), std::vector<std::string>{"ee"});
    EXPECT_TRUE(SpellingExecutor::suggestions(spelling, "\xff\xfe").empty());
}

TEST_F(SpellingExecutorTest, TheReplacementIsThePayloadElseTheEnrichmentElseAGuessNow) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> payload;
        std::vector<std::string> enrichment;
        ActionExecutionResult expected;
        std::vector<std::string> replaced;
    };
    const Case cases[] = {
        {"the button's word",
         "recieve",
         " relieve ",
         {"receive"},
         ActionExecutionResult::success("已替换为「relieve」"),
         {"relieve"}},
        {"a payload of spaces gives way to the enrichment",
         "recieve",
         "  ",
         {" deceive"},
         ActionExecutionResult::success("已替换为「deceive」"),
         {"deceive"}},
        {"a blank enrichment gives way to a guess now",
         "recieve",
         std::nullopt,
         {" "},
         ActionExecutionResult::success("已替换为「receive」"),
         {"receive"}},
        {"a guess now",
         "recieve",
         std::nullopt,
         {},
         ActionExecutionResult::success("已替换为「receive」"),
         {"receive"}},
        {"a correct word and nothing else",
         "receive",
         std::nullopt,
         {},
         ActionExecutionResult::failure("暂无可用的拼写替换建议"),
         {}},
        {"blank selection",
         "  ",
         std::nullopt,
         {},
         ActionExecutionResult::failure("暂无可用的拼写替换建议"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaced.clear();
        haptic.count = 0;
        start(c.text, c.payload, c.enrichment);
        // No clock time is needed on this road: the queues run inline and start() already ran the
        // posted answers. The assertion stops the test before result is dereferenced below.
        ASSERT_TRUE(result) << "the accessibility road answers at once";
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(haptic.count, c.replaced.empty() ? 0 : 1);
        EXPECT_TRUE(keyboard.posted.empty());
    }
    EXPECT_EQ(replacedIn.front(), spellingEditorPID);
    // The checker is asked only when neither the button nor the enrichment has a word.
    EXPECT_EQ(spelling.checked, (std::vector<std::string>{"recieve", "recieve"}));
}

// The checker may load its dictionaries at its first word: asked on the spelling queue, it never
// holds the main thread, and its guess comes back through the scheduler.
TEST_F(SpellingExecutorTest, AGuessNowIsAskedOnTheSpellingQueue) {
    // This queue holds its jobs until runAll(), which lets the test look at the state before the
    // checker is asked, after it answered, and after the guess came back to the scheduler.
    ManualSerialQueue queue;
    SpellingExecutor queued{{spelling, queue, scheduler, transientPaste, haptic,
                             [this](const std::string& text, std::optional<std::int32_t>,
                                    std::optional<std::string>, std::function<void(bool)> done) {
                                 replaced.push_back(text);
                                 scheduler.post([done] { done(true); });
                             }}};
    ActionDescriptor action;
    action.kind = ActionKind::spelling;
    SelectionContext context;
    context.text = "recieve";
    queued.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                   [this](ActionExecutionResult r) { result = std::move(r); });
    scheduler.runPosted();
    EXPECT_TRUE(spelling.checked.empty());
    ASSERT_EQ(queue.pendingCount(), 1u);
    queue.runAll();
    EXPECT_EQ(spelling.checked, std::vector<std::string>{"recieve"});
    EXPECT_TRUE(replaced.empty()) << "the write starts from the main thread";
    scheduler.runPosted();
    EXPECT_EQ(replaced, std::vector<std::string>{"receive"});
    // The replace callback posts its own answer, so the posted calls are run once more to make
    // sure it has been delivered.
    scheduler.runPosted();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::success("已替换为「receive」"));
}

TEST_F(SpellingExecutorTest, WithoutAccessibilityItPastesAndPutsTheClipboardBack) {
    replaceWorks = false;
    start("recieve");
    EXPECT_FALSE(result) << "the answer waits for the restore";
    EXPECT_EQ(clipboardText(), "receive");
    ASSERT_FALSE(keyboard.posted.empty());
    EXPECT_EQ(keyboard.posted.front().first, SyntheticKeyPoster::pasteKeyCode);
    // The two steps bracket the moment of the restore: at 240 ms the word is still on the
    // clipboard, at 260 ms the user's text is back and the answer is given with it.
    scheduler.advance(240ms);
    EXPECT_FALSE(result);
    EXPECT_EQ(clipboardText(), "receive");
    scheduler.advance(20ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::success("已替换为「receive」"));
    EXPECT_EQ(clipboardText(), "user's clip");
    EXPECT_EQ(haptic.count, 1);
}

// A clipboard manager would keep the fix and the restore after it: where the bus cannot write, the
// word stays, the clipboard is not touched, no key goes and the user is told why.
TEST_F(SpellingExecutorTest, NoPasteThroughTheClipboardWhileAClipboardManagerRuns) {
    replaceWorks = false;
    // One running process from the list of managers is enough to close the clipboard road. The
    // answer carries a notice, and the write count of 0 shows that the clipboard was not even
    // changed and put back.
    clipboardManagers.processes = {"parcellite"};
    start("recieve");
    scheduler.advance(2s);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::failure("剪贴板管理器正在运行，未通过剪贴板粘贴").withNotice());
    EXPECT_EQ(replaced, std::vector<std::string>{"receive"}) << "the bus was asked first";
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_EQ(clipboardText(), "user's clip");
    EXPECT_EQ(clipboard.writes, 0) << "the clipboard was written";
    EXPECT_EQ(haptic.count, 0);
}

// Where nothing says the paste key pastes (a terminal, Emacs), the word stays, no key goes and
// the user is told.
TEST_F(SpellingExecutorTest, NoPasteKeyWithoutEvidence) {
    replaceWorks = false;
    // The flag travels in the request's context as takesClipboardKeys. With the accessibility
    // write refused as well, neither road is left, and the clipboard must still hold the user's
    // text.
    takesKeys = false;
    start("recieve");
    scheduler.advance(2s);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::failure("此处无法粘贴").withNotice());
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_EQ(clipboardText(), "user's clip");
}

// The fix waits for the spelling queue, the accessibility write and the save of the clipboard
// before its paste key: a program that came to the front during any of them gets no key, the
// clipboard keeps what it held and the user is told.
TEST_F(SpellingExecutorTest, NoPasteKeyIntoAProgramThatCameToTheFrontMeanwhile) {
    constexpr std::int32_t chatPID = 654;
    workspace.addApplication(chatPID, "org.example.Chat", "Chat");
    enum class Step { guessAsked, accessibilityWrite, clipboardSaved };
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"while the guess was asked", Step::guessAsked},
        {"while the accessibility write ran", Step::accessibilityWrite},
        {"while the clipboard was saved for the paste", Step::clipboardSaved},
    };
    replaceWorks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.frontmostPID = spellingEditorPID;
        keyboard.posted.clear();
        // The change count may be asked for at other moments too. Arming the hook in the replace
        // callback, after the write was tried, and disarming it on first use places the switch of
        // programs in the save that comes before the paste.
        bool armed = false;
        // The save of the clipboard asks what it holds (a known content is not read again).
        clipboard.onChangeCount = [&] {
            if (armed) {
                workspace.bringToFront(chatPID);
                armed = false;
            }
        };
        onReplace = [&] {
            if (c.step == Step::accessibilityWrite) {
                workspace.bringToFront(chatPID);
            }
            armed = c.step == Step::clipboardSaved;
        };
        if (c.step == Step::guessAsked) {
            // The checker answers on its queue while another program comes forward.
            spelling.onSuggestions = [&] { workspace.bringToFront(chatPID); };
        }
        start("recieve");
        scheduler.advance(2s);
        // This hook refers to the round's own armed variable, so it is dropped before that
        // variable goes out of scope.
        clipboard.onChangeCount = nullptr;
        spelling.onSuggestions = nullptr;
        ASSERT_TRUE(result);
        EXPECT_EQ(*result,
                  ActionExecutionResult::failure("另一个程序已来到前台，未粘贴任何内容").withNotice());
        EXPECT_EQ(workspace.frontmostPID, chatPID) << "the step was not reached";
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_EQ(clipboardText(), "user's clip");
    }
}

TEST_F(SpellingExecutorTest, AUserCopyDuringThePasteStays) {
    replaceWorks = false;
    start("recieve");
    scheduler.advance(100ms);
    // At 100 ms the paste is still waiting to restore. The user's new copy replaces the offered
    // word, and the later restore must leave it alone; the answer stays a success because the word
    // was pasted.
    clipboard.replaceByOther({{{ClipboardSnapshotter::stringType, "copied meanwhile"}}});
    scheduler.advance(1100ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::success("已替换为「receive」"));
    EXPECT_EQ(clipboardText(), "copied meanwhile");
}

TEST_F(SpellingExecutorTest, ThePasteWaitsForTheTargetToFetch) {
    replaceWorks = false;
    // Giving the counter a value makes the fake report fetches. The paste then waits for the count
    // to rise instead of restoring after about 250 ms, as it does in the tests that leave the
    // counter unset.
    clipboard.fetches = 0;
    start("recieve");
    scheduler.advance(500ms);
    EXPECT_FALSE(result) << "the target has not asked for the text yet";
    EXPECT_EQ(clipboardText(), "receive");
    ++*clipboard.fetches;
    scheduler.advance(20ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(clipboardText(), "user's clip");
}

TEST_F(SpellingExecutorTest, HugeAndIllFormedSelectionsNeverCrash) {
    // Three million letters break the 64-character limit, and the text must be turned down before
    // the checker sees it.
    start(std::string(3'000'000, 'a'));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::failure("暂无可用的拼写替换建议"));
    EXPECT_TRUE(spelling.checked.empty()) << "a huge text never reaches the checker";
    // The payload supplies the word here. Its ill-formed first byte reaches the message as U+FFFD,
    // so the user is shown well-formed text.
    start("x",
          "\xff"
          "ok");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::success("已替换为「\uFFFDok」"));
}

}  // namespace
}  // namespace glimmet
