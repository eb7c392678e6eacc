/*
 * Drives copy, cut and paste through their possible roads: a keystroke sent to the source program,
 * a write through accessibility, and a direct or temporary write to the clipboard. Which road is
 * taken depends on Shift, on what the capture found about the source, on which program is in front
 * and on whether a clipboard manager runs. The fixture's start() begins an action and the tests
 * then move a virtual clock, so waits are measured exactly. Across the roads the tests guard the
 * same things: text is not lost, keys do not reach the wrong program, and the user's clipboard
 * comes back after a temporary write.
 */
#include <gtest/gtest.h>

#include "app/executors/ClipboardExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeClipboardManagerProbe.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;
using namespace std::chrono_literals;

// The source program's process; tests use 300 for some other program.
constexpr std::int32_t editorPID = 200;
constexpr std::uint32_t copyKey = SyntheticKeyPoster::copyKeyCode;
constexpr std::uint32_t cutKey = SyntheticKeyPoster::cutKeyCode;
constexpr std::uint32_t pasteKey = SyntheticKeyPoster::pasteKeyCode;

// An item with plain text as its one representation, so comparing whole items also shows that no
// rich form is left.
ClipboardItem textItem(const std::string& text) {
    return {{ClipboardSnapshotter::stringType, text}};
}

// Starts each test with the editor in front, keys accepted, an editable selection and "before" on
// the clipboard. Accessibility writes fail unless a test sets replaceWorks, so by default the
// fallbacks are what runs. Members are built in the order of declaration and the executor takes
// references to those above it, so it has to stay below them.
class ClipboardExecutorTest : public ::testing::Test {
  protected:
    ClipboardExecutorTest() {
        workspace.addApplication(editorPID, "org.gnome.TextEditor", "Text Editor");
        // The program itself is registered too, so a test can put it in front.
        workspace.addApplication(workspace.self, "app.harbisle.glimmet", "Glimmet");
        workspace.frontmostPID = editorPID;
        clipboard.items = {textItem("before")};
    }

    // Starts the action; the result arrives as the virtual clock moves.
    void start(ActionKind kind, M modifiers = {}, std::string text = "selected",
               std::optional<std::string> bundleID = "org.gnome.TextEditor") {
        ActionDescriptor action;
        action.kind = kind;
        SelectionContext context;
        context.text = std::move(text);
        context.sourcePID = editorPID;
        context.sourceBundleID = std::move(bundleID);
        // Read at this moment, so a test must set takesKeys and editable before it calls start().
        context.takesClipboardKeys = takesKeys;
        context.isEditable = editable;
        // Clears the last answer, so the check below catches a second completion of one action and
        // not the first of the next.
        result.reset();
        executor.execute(ActionExecutionRequest{action, context, modifiers, AppConfig{}},
                         [this](ActionExecutionResult r) {
                             EXPECT_FALSE(result) << "completion ran twice";
                             result = std::move(r);
                         });
        // Clipboard reads come back through the scheduler.
        scheduler.runPosted();
    }

    // An empty string stands for a clipboard without plain text as well.
    std::string clipboardText() {
        return ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or("");
    }

    FakeClipboard clipboard;
    FakeKeyboardPoster keyboard;
    FakeWorkspace workspace;
    VirtualScheduler scheduler;
    FakeHapticPerformer haptic;
    SyntheticKeyPoster keys{keyboard, &workspace};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    FakeClipboardManagerProbe clipboardManagers;
    InlineSerialQueue clipboardManagerQueue;
    ClipboardManagerRule clipboardManagerRule{clipboardManagers, clipboardManagerQueue, scheduler};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler, &clipboardManagerRule};
    // What the capture found: the keys copy, cut and paste in the source, an editable text.
    bool takesKeys = true;
    // False stands for text that is no field, where a cut or a paste has nothing to write into.
    bool editable = true;
    // The texts handed to the accessibility write, failed attempts included; an empty one means
    // "delete the selection".
    std::vector<std::string> replaced;
    bool replaceWorks = false;
    // Runs during the accessibility write, before its answer is posted, which lets a test change
    // the world at that point.
    std::function<void()> onReplace;
    ClipboardExecutor executor{
        ClipboardExecutor::Ports{clipboard, snapshotter, keys, transientPaste, workspace, scheduler, haptic,
                                 [this](const std::string& text, std::optional<std::int32_t>,
                                        std::optional<std::string>, std::function<void(bool)> done) {
                                     // Recorded before the outcome is known, so tests can tell
                                     // "tried and failed" from "never asked".
                                     replaced.push_back(text);
                                     if (onReplace) {
                                         onReplace();
                                     }
                                     // The write's answer comes back through the scheduler.
                                     scheduler.post([done, works = replaceWorks] { done(works); });
                                 }}};
    // Empty while the action is still waiting, which is what the loops and the checks of time look
    // at.
    std::optional<ActionExecutionResult> result;
};

// The keystroke is preferred because the program's own copy can hold more than plain text. The
// executor watches for the clipboard to change and answers as soon as it does: after 60 ms in the
// second case. If nothing has changed by 120 ms it writes the captured text itself.
TEST_F(ClipboardExecutorTest, CopyWaitsUpTo120msForTheKeystrokeThenWritesTheCapturedText) {
    struct Case {
        const char* name;
        std::string text;
        int changesAfterMs;  // -1: the program ignores the keystroke
        // Blank text is still text, so two spaces are a success; with nothing captured there is no
        // fallback, and the old clipboard stays.
        ActionExecutionResult expected;
        std::string clipboard;
        std::chrono::milliseconds answeredAfter;
    };
    const Case cases[] = {
        {"copied at once", "selected", 0, ActionExecutionResult::success("已复制"), "rich copy", 0ms},
        {"copied after 60 ms", "selected", 60, ActionExecutionResult::success("已复制"), "rich copy", 60ms},
        {"ignored", "selected", -1, ActionExecutionResult::success("已复制"), "selected", 120ms},
        {"ignored, nothing captured", "", -1, ActionExecutionResult::failure("复制失败：未能读取选中内容"),
         "before", 120ms},
        {"spaces count as text", "  ", -1, ActionExecutionResult::success("已复制"), "  ", 120ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.items = {textItem("before")};
        // Held outside the keyboard callback, so the scheduled copy is still there when the clock
        // reaches it.
        std::unique_ptr<ScheduledCall> otherCopy;
        keyboard.onPost = [&](std::uint32_t key, std::uint32_t) {
            if (key == copyKey && c.changesAfterMs >= 0) {
                // Plays the source program answering the key after its delay, with content that
                // differs from the captured text, so the test can see which of the two ended up on
                // the clipboard.
                otherCopy = scheduler.schedule(std::chrono::milliseconds(c.changesAfterMs),
                                               [&] { clipboard.replaceByOther({textItem("rich copy")}); });
            }
        };
        const auto started = scheduler.now();
        start(ActionKind::copy, {}, c.text);
        // Twenty steps of 10 ms make 200 ms, well past the 120 ms limit, so a missing answer ends
        // the loop and fails below.
        for (int i = 0; i < 20 && !result; ++i) {
            scheduler.advance(10ms);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(clipboardText(), c.clipboard);
        // One step of slack, since the clock moves 10 ms at a time.
        EXPECT_LE(scheduler.now() - started, c.answeredAfter + 10ms);
        EXPECT_GE(scheduler.now() - started, c.answeredAfter);
        // The key is sent in every case, even with nothing captured: the program may still copy
        // something.
        EXPECT_EQ(keyboard.posted.back().first, copyKey);
    }
}

// Sending the key would copy from whichever program is in front, so it is left out when that isn't
// the source. Shift asks for plain text, which the capture already holds, so it goes direct as
// well, and Option next to it changes nothing.
TEST_F(ClipboardExecutorTest, CopyGoesDirectWhenTheKeystrokeCannotReachTheSource) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> front;
        M modifiers;
        std::string text;
        ActionExecutionResult expected;
    };
    const Case cases[] = {
        {"this program in front", workspace.self, {}, "selected", ActionExecutionResult::success("已复制")},
        {"another program in front", 300, {}, "selected", ActionExecutionResult::success("已复制")},
        {"nothing in front", std::nullopt, {}, "selected", ActionExecutionResult::success("已复制")},
        {"direct, empty", workspace.self, {}, "", ActionExecutionResult::failure("没有可复制的文本")},
        {"shift", editorPID, M::shift, "selected", ActionExecutionResult::success("已复制纯文本")},
        {"shift, empty", editorPID, M::shift, "", ActionExecutionResult::failure("没有可复制的文本")},
        {"shift with option", editorPID, M{M::shift, M::option}, "x",
         ActionExecutionResult::success("已复制纯文本")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.items = {textItem("before")};
        // The fake keeps its record between cases, so without this an earlier key could fail a
        // later case.
        keyboard.posted.clear();
        workspace.frontmostPID = c.front;
        start(ActionKind::copy, c.modifiers, c.text);
        ASSERT_TRUE(result);  // no wait on these roads
        EXPECT_EQ(*result, c.expected);
        EXPECT_TRUE(keyboard.posted.empty());
        // A refusal for empty text must leave the old clipboard content alone.
        EXPECT_EQ(clipboardText(), c.expected.asSuccess() ? c.text : "before");
    }
}

// With no process to compare, the bundle identifier decides.
TEST_F(ClipboardExecutorTest, FrontmostRuleWithoutProcessID) {
    workspace.addApplication(300, std::nullopt);
    SelectionContext context;
    context.sourceBundleID = "org.gnome.TextEditor";
    EXPECT_TRUE(executor.isSourceAppFrontmost(context));
    context.sourceBundleID = "";
    // An empty identifier does not count against the program in front.
    EXPECT_TRUE(executor.isSourceAppFrontmost(context));
    context.sourceBundleID = "org.other";
    EXPECT_FALSE(executor.isSourceAppFrontmost(context));
    workspace.frontmostPID = 300;  // no identifier
    context.sourceBundleID.reset();
    // Two missing identifiers are not a match; nothing shows that the programs are the same.
    EXPECT_FALSE(executor.isSourceAppFrontmost(context));
}

TEST_F(ClipboardExecutorTest, CutAndPasteWithoutShiftPostAndAnswerAtOnce) {
    // Modifiers other than Shift don't change the road: the ordinary cut key is sent.
    start(ActionKind::cut, M{M::option, M::command, M::control});
    EXPECT_EQ(result, ActionExecutionResult::success("已剪切"));
    start(ActionKind::paste);
    // The answer comes without moving the clock: unlike copy, these two don't wait to see what the
    // key did.
    EXPECT_EQ(result, ActionExecutionResult::success("已粘贴"));
    ASSERT_EQ(keyboard.posted.size(), 2u);
    EXPECT_EQ(keyboard.posted[0].first, cutKey);
    EXPECT_EQ(keyboard.posted[1].first, pasteKey);
    EXPECT_EQ(haptic.count, 2);
    // An action of another kind is refused and gives no haptic tick, so the count stays at two.
    start(ActionKind::search);
    EXPECT_EQ(result, ActionExecutionResult::failure("不支持的剪贴板操作"));
    EXPECT_EQ(haptic.count, 2);
}

// Tries the three roads of a plain cut in turn: deletion through accessibility, the cut key with
// its result reduced to plain text, and the captured text when the key has no effect.
TEST_F(ClipboardExecutorTest, PlainTextCut) {
    // Deleted through accessibility: the captured text goes on the clipboard, no keystroke.
    replaceWorks = true;
    start(ActionKind::cut, M::shift);
    EXPECT_EQ(result, ActionExecutionResult::success("已剪切纯文本"));
    // Deleting is writing an empty text over the selection.
    EXPECT_EQ(replaced, std::vector<std::string>{""});
    EXPECT_EQ(clipboardText(), "selected");
    EXPECT_TRUE(keyboard.posted.empty());

    // The keystroke copies rich content: its plain text is kept alone.
    replaceWorks = false;
    keyboard.onPost = [&](std::uint32_t, std::uint32_t) {
        clipboard.replaceByOther({{{"text/html", "<b>cut</b>"}, {ClipboardSnapshotter::stringType, "cut"}}});
    };
    start(ActionKind::cut, M::shift);
    scheduler.advance(0ms);
    ASSERT_TRUE(result);
    // Compares the whole item, because reading the plain text alone would not notice a leftover
    // HTML form.
    EXPECT_EQ(clipboard.items, std::vector<ClipboardItem>{textItem("cut")});

    // The program copies nothing: after the wait the captured text is there.
    keyboard.onPost = nullptr;
    start(ActionKind::cut, M::shift, "captured");
    // At 110 ms the action is still waiting and at 120 ms it gives up, the same limit as for copy.
    scheduler.advance(110ms);
    EXPECT_FALSE(result);
    scheduler.advance(10ms);
    EXPECT_EQ(result, ActionExecutionResult::success("已剪切纯文本"));
    EXPECT_EQ(clipboardText(), "captured");
}

// When the clipboard refuses the text nothing says "copied", a cut deletes nothing (the text
// would be gone), and no paste key inserts what the clipboard held before.
TEST_F(ClipboardExecutorTest, ARefusedClipboardWriteIsAFailureAndLosesNothing) {
    // From here on the clipboard takes no write, on any of the three roads below.
    clipboard.writesRefused = true;
    start(ActionKind::copy, M::shift);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法写入剪贴板"));

    // The deletion would succeed if it were tried, so the empty list below proves that the
    // clipboard is written first.
    replaceWorks = true;
    start(ActionKind::cut, M::shift);
    scheduler.advance(1s);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法写入剪贴板，未剪切"));
    EXPECT_TRUE(replaced.empty()) << "the selection must stay when its text is not safe";
    EXPECT_TRUE(keyboard.posted.empty());

    // Forces the paste past accessibility to the temporary write, which is then refused.
    replaceWorks = false;
    start(ActionKind::paste, M::shift);
    scheduler.advance(1s);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法写入剪贴板"));
    EXPECT_TRUE(keyboard.posted.empty()) << "the paste key would insert the old content";
    EXPECT_EQ(clipboardText(), "before");
}

TEST_F(ClipboardExecutorTest, PlainTextPasteThroughAccessibility) {
    replaceWorks = true;
    // HTML comes first in the item, so the paste has to look past it for the plain text.
    clipboard.items = {{{"text/html", "<i>x</i>"}, {ClipboardSnapshotter::stringType, "plain"}}};
    start(ActionKind::paste, M::shift);
    EXPECT_EQ(result, ActionExecutionResult::success("已粘贴纯文本"));
    // Just the plain form is written into the field, with no clipboard change needed.
    EXPECT_EQ(replaced, std::vector<std::string>{"plain"});

    // An image has no plain text, so the paste is refused, although the accessibility write would
    // work.
    clipboard.items = {{{"image/png", "PNG"}}};
    start(ActionKind::paste, M::shift);
    EXPECT_EQ(result, ActionExecutionResult::failure("剪贴板中没有可粘贴的纯文本"));
}

// The fallback: transient write, ⌘V, then the user's clipboard back after 250 ms, later when the
// target has not fetched yet (up to 1 s), never over somebody else's new content.
TEST_F(ClipboardExecutorTest, PlainTextPasteFallbackRestores) {
    // Two forms in one item: losing the HTML is how an incomplete restore would show.
    const std::vector<ClipboardItem> original = {
        {{"text/html", "<i>x</i>"}, {ClipboardSnapshotter::stringType, "plain"}}};
    struct Case {
        const char* name;
        // Says when the target reads the clipboard, counted from the paste key.
        std::optional<int> fetchAfterMs;  // absent: the clipboard cannot tell about fetches
        bool fetchSupported;
        std::optional<int> otherCopyAfterMs;
        // When the action answers. A fetch at 30 ms still waits for the 250 ms minimum, one at 600
        // ms ends the wait there, and with no fetch it ends at 1000 ms. A copy by the user at 400
        // ms, during that longer wait, ends it at once.
        std::chrono::milliseconds settledAfter;
        bool restored;
    };
    const Case cases[] = {
        {"no fetch information", std::nullopt, false, std::nullopt, 250ms, true},
        {"fetched early", 30, true, std::nullopt, 250ms, true},
        {"fetched late", 600, true, std::nullopt, 600ms, true},
        {"never fetched", std::nullopt, true, std::nullopt, 1000ms, true},
        {"user copies meanwhile", std::nullopt, false, 100, 250ms, false},
        {"user copies while waiting for the fetch", std::nullopt, true, 400, 400ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.items = original;
        // An empty value means that the clipboard can't count fetches; zero means that it can and
        // has seen none.
        clipboard.fetches = c.fetchSupported ? std::optional<std::int64_t>(0) : std::nullopt;
        std::vector<std::unique_ptr<ScheduledCall>> events;
        std::optional<std::string> pastedText;
        keyboard.onPost = [&](std::uint32_t key, std::uint32_t) {
            if (key != pasteKey) {
                return;
            }
            // Reads the clipboard at the moment of the fetch, before raising the count, since the
            // raised count is what allows the restore.
            if (c.fetchAfterMs) {
                events.push_back(scheduler.schedule(std::chrono::milliseconds(*c.fetchAfterMs), [&] {
                    pastedText = clipboardText();
                    ++*clipboard.fetches;
                }));
            }
            if (c.otherCopyAfterMs) {
                events.push_back(scheduler.schedule(std::chrono::milliseconds(*c.otherCopyAfterMs), [&] {
                    // Replaces the temporary text, after which restoring would destroy something
                    // the user has just copied.
                    clipboard.replaceByOther({textItem("user's new copy")});
                }));
            }
        };
        const auto started = scheduler.now();
        start(ActionKind::paste, M::shift);
        // During the paste the clipboard holds the plain text alone, marked transient.
        EXPECT_EQ(clipboardText(), "plain");
        ASSERT_FALSE(clipboard.items.empty());
        // Two seconds are more than the longest wait of one second, so a paste that never ends
        // fails the check below instead of looping for ever.
        while (!result && scheduler.now() - started < 2s) {
            scheduler.advance(10ms);
        }
        ASSERT_TRUE(result);
        // The paste counts as a success even when the user's new copy prevented the restore.
        EXPECT_EQ(*result, ActionExecutionResult::success("已粘贴纯文本"));
        EXPECT_GE(scheduler.now() - started, c.settledAfter);
        EXPECT_LE(scheduler.now() - started, c.settledAfter + 10ms);
        if (c.restored) {
            EXPECT_EQ(clipboardText(), "plain");
            // The temporary text and the original both read "plain", so the check above can't tell
            // them apart; the HTML form in first place can.
            EXPECT_EQ(clipboard.items.front().front(), original.front().front());
        } else {
            EXPECT_EQ(clipboardText(), "user's new copy");
        }
        if (pastedText) {
            EXPECT_EQ(*pastedText, "plain");  // the target fetched the pasted text, not the restored one
        }
        // No saved clipboard may be left waiting, or it could be put back later over newer
        // content.
        EXPECT_EQ(transientPaste.pendingCount(), 0u);
    }
}

// While a clipboard manager runs, the plain-text paste's transient text and its restore would both
// stay in its history: where the bus cannot write, nothing is pasted and the person is told. What
// the person asks to have on the clipboard still goes there.
TEST_F(ClipboardExecutorTest, WithAClipboardManagerOnlyThePersonsOwnCopiesWriteTheClipboard) {
    // One name in the probe's answer makes the rule treat a manager as running.
    clipboardManagers.names = std::vector<std::string>{"org.kde.klipper"};
    struct Case {
        const char* name;
        ActionKind kind;
        M modifiers;
        std::string clipboardAfter;
        bool succeeds;
    };
    const Case cases[] = {
        {"plain-text paste", ActionKind::paste, M::shift, "before", false},
        {"plain-text copy", ActionKind::copy, M::shift, "selected", true},
        {"plain-text cut", ActionKind::cut, M::shift, "selected", true},
    };
    // Accessibility writes fail throughout. The plain cut therefore falls back to its key, which
    // changes nothing here, and its captured text is written after the wait.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.items = {textItem("before")};
        keyboard.posted.clear();
        start(c.kind, c.modifiers);
        // Long enough for every wait, so a late write or restore would show in the checks.
        scheduler.advance(2s);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->asSuccess() != nullptr, c.succeeds);
        EXPECT_EQ(clipboardText(), c.clipboardAfter);
        if (!c.succeeds) {
            EXPECT_EQ(*result,
                      ActionExecutionResult::failure("剪贴板管理器正在运行，未通过剪贴板粘贴").withNotice());
            EXPECT_TRUE(keyboard.posted.empty()) << "no paste key";
            EXPECT_EQ(replaced, std::vector<std::string>{"before"}) << "the bus was asked first";
        }
        // The cut records its attempted deletion here, and the next case must start from an empty
        // list.
        replaced.clear();
    }
}

// Where the capture found nothing that says the keys copy, cut and paste (a terminal, Emacs, a
// viewer, a program off the bus), no key goes: copy writes the captured text, cut and paste go
// through accessibility, and the user is told where that was less than a formatted copy, cut or
// paste, or nothing.
TEST_F(ClipboardExecutorTest, WithoutEvidenceNoKeyGoesAndTheUserIsTold) {
    takesKeys = false;
    struct Case {
        const char* name;
        ActionKind kind;
        M modifiers;
        std::string text;
        // Whether the accessibility write succeeds, which separates a cut or paste with a plain
        // result from one that fails.
        bool accessibilityWrites;
        ActionExecutionResult expected;
        // What accessibility was asked to write. A failed cut still lists the empty text: the
        // deletion was tried, after the captured text had reached the clipboard.
        std::vector<std::string> written;
        std::string clipboard;
    };
    // Marks a result that must be shown to the user. The cases with Shift go without it, since
    // plain text is what was asked for.
    const auto told = [](ActionExecutionResult result) { return std::move(result).withNotice(); };
    const Case cases[] = {
        {"copy",
         ActionKind::copy,
         {},
         "selected",
         false,
         told(ActionExecutionResult::success("已复制纯文本")),
         {},
         "selected"},
        {"plain copy",
         ActionKind::copy,
         M::shift,
         "selected",
         false,
         ActionExecutionResult::success("已复制纯文本"),
         {},
         "selected"},
        {"copy of nothing",
         ActionKind::copy,
         {},
         "",
         false,
         ActionExecutionResult::failure("没有可复制的文本"),
         {},
         "before"},
        {"cut through accessibility",
         ActionKind::cut,
         {},
         "selected",
         true,
         told(ActionExecutionResult::success("已剪切纯文本")),
         {""},
         "selected"},
        {"plain cut through accessibility",
         ActionKind::cut,
         M::shift,
         "selected",
         true,
         ActionExecutionResult::success("已剪切纯文本"),
         {""},
         "selected"},
        {"cut where accessibility cannot",
         ActionKind::cut,
         {},
         "selected",
         false,
         told(ActionExecutionResult::failure("此处无法剪切，已复制纯文本")),
         {""},
         "selected"},
        {"cut of nothing",
         ActionKind::cut,
         {},
         "",
         true,
         told(ActionExecutionResult::failure("没有可剪切的文本")),
         {},
         "before"},
        {"paste through accessibility",
         ActionKind::paste,
         {},
         "",
         true,
         told(ActionExecutionResult::success("已粘贴纯文本")),
         {"before"},
         "before"},
        {"plain paste through accessibility",
         ActionKind::paste,
         M::shift,
         "",
         true,
         ActionExecutionResult::success("已粘贴纯文本"),
         {"before"},
         "before"},
        {"paste where accessibility cannot",
         ActionKind::paste,
         {},
         "",
         false,
         told(ActionExecutionResult::failure("此处无法粘贴")),
         {"before"},
         "before"},
    };
    // A text that is no field (a terminal's, a page's): nothing is written anywhere for a cut or a
    // paste, the clipboard stays.
    for (const ActionKind kind : {ActionKind::cut, ActionKind::paste}) {
        // Set before start(), which copies it into the context.
        editable = false;
        replaced.clear();
        clipboard.items = {textItem("before")};
        start(kind);
        scheduler.advance(2s);
        ASSERT_TRUE(result);
        // Unlike the failed cut in the table, this message does not speak of a copy, because none
        // was made.
        EXPECT_EQ(*result, told(ActionExecutionResult::failure(kind == ActionKind::cut ? "此处无法剪切"
                                                                                       : "此处无法粘贴")));
        EXPECT_TRUE(replaced.empty());
        EXPECT_EQ(clipboardText(), "before");
        // Put back for the table below, whose cuts and pastes need a field to write into.
        editable = true;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.items = {textItem("before")};
        replaced.clear();
        keyboard.posted.clear();
        replaceWorks = c.accessibilityWrites;
        start(c.kind, c.modifiers, c.text);
        // Nothing may turn up late either: a key sent after a wait would be caught below.
        scheduler.advance(2s);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(replaced, c.written);
        EXPECT_EQ(clipboardText(), c.clipboard);
        // Holds for the whole table: with no evidence that keys work, none is sent, not even as a
        // last resort.
        EXPECT_TRUE(keyboard.posted.empty());
    }
}

// The evidence is about the program that had the focus: another in front now gets no key either.
TEST_F(ClipboardExecutorTest, NoKeyGoesToAProgramThatIsNotTheSource) {
    // The context still names the editor as its source and still says that keys work there; just
    // the program in front differs.
    workspace.frontmostPID = 300;
    // With accessibility failing as well, a key would be the last way left, so this is where a
    // wrong one would show.
    replaceWorks = false;
    for (const ActionKind kind : {ActionKind::cut, ActionKind::paste}) {
        start(kind);
        scheduler.advance(2s);
        ASSERT_TRUE(result);
        // The user must hear that nothing was done; a success here would hide it.
        EXPECT_TRUE(result->asFailure());
    }
    EXPECT_TRUE(keyboard.posted.empty());
}

// A plain paste waits for the clipboard's read, the accessibility write and the save of the
// clipboard before its key: a program that came to the front during any of them gets no key, the
// clipboard keeps what it held and the user is told.
TEST_F(ClipboardExecutorTest, APlainPasteTypesNothingIntoAProgramThatCameToTheFrontMeanwhile) {
    constexpr std::int32_t chatPID = 300;
    workspace.addApplication(chatPID, "org.example.Chat", "Chat");
    // The three waits in the order a paste meets them. Each case changes the front program during
    // one of them, so a check made once at the start would not pass.
    enum class Step { clipboardRead, accessibilityWrite, clipboardSaved };
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"while the clipboard was read", Step::clipboardRead},
        {"while the accessibility write ran", Step::accessibilityWrite},
        {"while the clipboard was saved for the paste", Step::clipboardSaved},
    };
    replaceWorks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the chat program in front, so the editor has to be brought back.
        workspace.frontmostPID = editorPID;
        clipboard.items = {textItem("before")};
        keyboard.posted.clear();
        bool armedRead = c.step == Step::clipboardRead;
        // Stays off at first, because the change count may also be asked for before the step under
        // test.
        bool armedSave = false;
        clipboard.onBeginReading = [&] {
            if (armedRead) {
                workspace.bringToFront(chatPID);
                // Disarmed after one use, so the switch happens during the first read alone.
                armedRead = false;
            }
        };
        // The save of the clipboard asks what it holds (a known content is not read again).
        clipboard.onChangeCount = [&] {
            if (armedSave) {
                workspace.bringToFront(chatPID);
                armedSave = false;
            }
        };
        // Serves two cases: it either switches programs during the write, or arms the hook above
        // so that the next question about the change count does so.
        onReplace = [&] {
            if (c.step == Step::accessibilityWrite) {
                workspace.bringToFront(chatPID);
            }
            // The save of the clipboard comes after the write.
            armedSave = c.step == Step::clipboardSaved;
        };
        start(ActionKind::paste, M::shift);
        scheduler.advance(2s);
        // Both hooks refer to variables of this pass of the loop, and clipboardText() below starts
        // another read, so they are taken out first.
        clipboard.onBeginReading = nullptr;
        clipboard.onChangeCount = nullptr;
        ASSERT_TRUE(result);
        EXPECT_EQ(*result,
                  ActionExecutionResult::failure("另一个程序已来到前台，未粘贴任何内容").withNotice());
        // Makes sure the hook fired; otherwise a paste that failed for another reason could pass
        // for a correct one.
        EXPECT_EQ(workspace.frontmostPID, chatPID) << "the step was not reached";
        EXPECT_TRUE(keyboard.posted.empty());
        // The temporary text must not stay behind, even when the save had already begun.
        EXPECT_EQ(clipboardText(), "before");
    }
}

// Takes bytes that are not valid UTF-8, three million bytes at once, and a text that starts with a
// zero byte. The last is built with its length, since a plain literal would end at the zero.
TEST_F(ClipboardExecutorTest, HostileTextNeverCrashes) {
    for (const std::string& text :
         {std::string("\xff\xfe"), std::string(3'000'000, 'q'), std::string("\0a", 2)}) {
        // Shift writes the text directly, so no keystroke or wait comes between the input and the
        // clipboard.
        start(ActionKind::copy, M::shift, text);
        EXPECT_EQ(result, ActionExecutionResult::success("已复制纯文本"));
        // Compares the stored bytes themselves, which shows that the text was neither cut short
        // nor repaired on the way.
        EXPECT_EQ(clipboard.items.front().front().second, text);
    }
}

}  // namespace
}  // namespace glimmet
