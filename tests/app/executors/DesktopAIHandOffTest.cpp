/*
 * Drives the hand-off of a prompt to a desktop AI application through fakes on virtual time:
 * finding the application, starting or activating it, the settle delay, an optional new-chat key,
 * the paste and an optional Return. A test arranges the fakes, calls start(), advances the
 * scheduler and compares the posted keys, the clipboard text and the result left by the
 * completion. The delays are pinned to the millisecond, so a changed delay in the hand-off shows
 * up here. Tests that run several hand-offs share one fixture and must clear the result and the
 * posted keys in between.
 */
#include <gtest/gtest.h>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/ProgramsOnTheBus.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Keystroke = std::pair<std::uint32_t, std::uint32_t>;

// Tests compare the whole list of posted pairs with these, so an extra, missing or reordered key
// fails as well as a wrong one.
const Keystroke ctrlN{45, 0x100};
const Keystroke ctrlV{9, 0x100};
const Keystroke returnKey{36, 0};

// The two must differ: the hand-off refuses to type when the process in front is not the target,
// and tests bring otherPID forward to provoke that.
constexpr std::int32_t appPID = 500;
constexpr std::int32_t otherPID = 42;

WindowDescription appWindow() {
    WindowDescription window;
    window.ownerPID = appPID;
    window.ownerName = "Claude";
    window.number = 7;
    return window;
}

class DesktopAIHandOffTest : public ::testing::Test {
  protected:
    DesktopAIHandOffTest() {
        // The target names a bundle identifier and this entry a desktop-file id. The hand-off's
        // own table joins the two, so the fixture's target resolves only while the id here is the
        // one the table gives.
        catalogue.entries.push_back(DesktopEntry{"claude-desktop", "Claude", {}, "claude", "claude-desktop"});
        target.name = "Claude 桌面版";
        target.launchMode = AskAILaunchMode::desktopApp;
        target.bundleIdentifier = "com.anthropic.claudefordesktop";
        workspace.addApplication(otherPID, "org.gnome.texteditor");
        // Another program starts in front, so a hand-off has to activate the application before it
        // may type.
        workspace.frontmostPID = otherPID;
        // The Electron application's message field holds the keyboard focus.
        bus.programs[appPID] = {"text", ProcessFacts{{.gtkOrQt = true, .chromiumEngine = true}, {"claude"}}};
        clipboard.items = {ClipboardItem{{"text/plain;charset=utf-8", "user's own"}}};
    }

    // The application is already running with a window.
    void appIsRunning() {
        workspace.addApplication(appPID, "claude-desktop");
        // Each call adds one more window. A test that calls this in a loop clears the windows
        // first, or the application would end up with several.
        workspace.windows->push_back(appWindow());
    }
    // Starting the application gives a process that shows its window at once.
    void launchStartsApp() {
        // The process and its window are added inside the launch call, so the hand-off finds them
        // as soon as the launch returns. The returned pair is a pid and no error; the failure test
        // returns 0 and a message instead.
        launcher.onLaunch = [this](const LaunchableApp&) {
            workspace.addApplication(appPID, "claude-desktop");
            workspace.windows->push_back(appWindow());
            return DesktopAppLauncher::Launched{appPID, std::nullopt};
        };
    }

    // Builds a fresh config from the fixture's current fields, so protection, target and token
    // must be set before the call. The completion stores into result and fails if one is already
    // there, which is why a test that starts a second hand-off resets result first.
    void start(ActionModifierState modifiers = {}) {
        AppConfig config;
        config.clipboardProtectionEnabled = protection;
        request.emplace(ActionExecutionRequest{{}, {}, modifiers, config});
        handOff.handOff("the prompt", target, *request, token, [this](ActionExecutionResult r) {
            EXPECT_FALSE(result) << "completion ran twice";
            result = std::move(r);
        });
    }

    // Opens a reading of its own on the fake clipboard, so a test that hooks onBeginReading has to
    // disarm the hook before calling this. A clipboard without plain text reads as an empty
    // string.
    std::string clipboardText() {
        return ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or("");
    }

    // Members are initialised in the order they are declared, and each helper takes references to
    // earlier ones. handOff comes after its nine collaborators for that reason, and is destroyed
    // before them.
    FakeApplicationCatalogue catalogue;
    FakeDesktopAppLauncher launcher;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    FakeClipboard clipboard;
    VirtualScheduler scheduler;
    FakeHapticPerformer haptic;
    SyntheticKeyPoster keys{keyboard, &workspace};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler};
    // The bus and /proc as the hand-off's rule reads them.
    ProgramsOnTheBus bus;
    InlineSerialQueue busQueue;
    // Reads run through busQueue, which no test has to pump. The test about slow reads builds its
    // own reader on a queue that holds the job until told to run it.
    KeyTargetReader keyTargets{bus, busQueue, scheduler};
    DesktopAIHandOff handOff{
        {catalogue, launcher, workspace, keys, clipboard, transientPaste, scheduler, haptic, keyTargets}};

    AskAITargetConfig target;
    bool protection = true;
    // A cancelled token is not reused: tests that cancel assign a new CancellationToken before the
    // next start().
    CancellationToken token;
    std::optional<ActionExecutionRequest> request;
    std::optional<ActionExecutionResult> result;
};

TEST_F(DesktopAIHandOffTest, LocatesByPathThenIdentifier) {
    launcher.files["/home/user/Apps/claude.desktop"] =
        LaunchableApp{"/home/user/Apps/claude.desktop", "claude", {"claude"}};
    AskAITargetConfig t;
    // The path is trimmed and "~" expanded before the lookup: the leading space and the newline
    // go, and the fake's file under /home/user is found.
    t.appPath = " ~/Apps/claude.desktop\n";
    EXPECT_EQ(handOff.desktopApp(t)->location, "/home/user/Apps/claude.desktop");
    // This missing path stays set for the next lookups, so whatever they find comes from the
    // identifier. With no identifier there is nothing to fall back on and the result is empty.
    t.appPath = "~/Apps/missing.desktop";
    EXPECT_FALSE(handOff.desktopApp(t));
    t.bundleIdentifier = "com.anthropic.claudefordesktop";  // the preset's identifier, through the table
    EXPECT_EQ(handOff.desktopApp(t)->desktopID, "claude-desktop");
    // The capitals differ from the catalogue's claude-desktop, so the match has to ignore case.
    t.bundleIdentifier = "Claude-Desktop";  // a desktop-file id
    EXPECT_EQ(handOff.desktopApp(t)->desktopID, "claude-desktop");
    t.bundleIdentifier = "com.openai.chat";  // no Linux application known
    EXPECT_FALSE(handOff.desktopApp(t));
    t.appPath = "Apps/claude.desktop";  // relative: never looked up
    EXPECT_FALSE(handOff.desktopApp(t));
    EXPECT_TRUE(handOff.isDesktopAppInstalled("", "~/Apps/claude.desktop"));
    EXPECT_TRUE(handOff.isDesktopAppInstalled("com.anthropic.claudefordesktop", ""));
    // Blank strings count as not given once trimmed, and must not match an entry.
    EXPECT_FALSE(handOff.isDesktopAppInstalled(" ", " "));
}

// Both failures are reported within start() itself, without advancing the scheduler. No key is
// posted and pendingCount() is back to 0, so a failed hand-off leaves nothing waiting.
TEST_F(DesktopAIHandOffTest, NotFoundAndLaunchFailure) {
    target.bundleIdentifier = "com.openai.chat";
    start();
    EXPECT_EQ(result, ActionExecutionResult::failure(
                          "未找到 Claude 桌面版，请在「AI 助手」确认应用路径或切换其他 AI 目标"));
    result.reset();
    target.bundleIdentifier = "com.anthropic.claudefordesktop";
    launcher.onLaunch = [](const LaunchableApp&) {
        return DesktopAppLauncher::Launched{0, "no such program"};
    };
    start();
    EXPECT_EQ(result, ActionExecutionResult::failure("无法启动 Claude 桌面版：no such program"));
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_EQ(handOff.pendingCount(), 0u);
}

// The prompt reaches the clipboard 140 ms after activation and the paste key follows 35 ms later,
// at 175 ms in all. Checking 1 ms before each point shows that neither step comes early. Without
// protection nothing is restored, so the result is there as soon as the key is posted.
TEST_F(DesktopAIHandOffTest, RunningApplicationIsActivatedNotStartedAgain) {
    appIsRunning();
    protection = false;
    start();
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(workspace.activations, (std::vector<std::int32_t>{appPID}));
    scheduler.advance(139ms);
    EXPECT_EQ(clipboardText(), "user's own");
    scheduler.advance(1ms);  // settled: the text goes on the clipboard
    EXPECT_EQ(clipboardText(), "the prompt");
    scheduler.advance(34ms);
    EXPECT_TRUE(keyboard.posted.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV}));
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并带入文本", true));
    EXPECT_EQ(clipboardText(), "the prompt");  // without protection the prompt stays
    EXPECT_EQ(haptic.count, 1);
}

// A freshly started application gets 550 ms to settle instead of 140 ms, so the paste comes at 550
// + 35 = 585 ms. At 549 ms the clipboard must still hold the user's text.
TEST_F(DesktopAIHandOffTest, StartedApplicationGetsTheLongerSettle) {
    launchStartsApp();
    protection = false;
    start();
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].desktopID, "claude-desktop");
    scheduler.advance(549ms);
    EXPECT_EQ(clipboardText(), "user's own");
    scheduler.advance(1ms + 35ms);
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV}));
}

// An application that was already running gets 1500 ms to come to the front, a started one 3500
// ms. In both cases the failure must come before the prompt is put on the clipboard.
TEST_F(DesktopAIHandOffTest, ActivationDeadlines) {
    const struct {
        bool running;
        std::chrono::milliseconds deadline;
    } cases[] = {{true, 1500ms}, {false, 3500ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        result.reset();
        workspace.activationWorks = false;
        if (c.running) {
            appIsRunning();
        } else {
            launcher.onLaunch = [](const LaunchableApp&) { return DesktopAppLauncher::Launched{}; };
        }
        start();
        scheduler.advance(c.deadline - 1ms);
        EXPECT_FALSE(result);
        // The deadline is noticed on a poll, not at its exact millisecond, so the failure is
        // looked for 39 ms past it: at 1539 ms for the running application and 3539 ms for the
        // started one.
        scheduler.advance(40ms);
        EXPECT_EQ(result, ActionExecutionResult::failure("无法激活 Claude 桌面版 窗口"));
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_EQ(clipboardText(), "user's own");
        // Clearing the windows makes the second case take the launch path. The application entry
        // added by appIsRunning() stays in the workspace, so it is the missing window that counts
        // as not running.
        workspace.windows->clear();
    }
}

// The launch reports neither a pid nor an error, so there is nothing to activate until a window
// turns up that belongs to the application. The window is added at 1000 ms and must be picked up
// within the next 40 ms.
TEST_F(DesktopAIHandOffTest, LateWindowIsActivatedWhenItAppears) {
    // The launched process shows no window at first; its window appears after a second.
    launcher.onLaunch = [](const LaunchableApp&) { return DesktopAppLauncher::Launched{}; };
    start();
    scheduler.advance(1000ms);
    EXPECT_TRUE(workspace.activations.empty());
    workspace.addApplication(appPID, "claude-desktop");
    workspace.windows->push_back(appWindow());
    scheduler.advance(40ms);
    EXPECT_EQ(workspace.activations, (std::vector<std::int32_t>{appPID}));
    scheduler.advance(3s);
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并带入文本", true));
}

TEST_F(DesktopAIHandOffTest, ActivationIsAskedAgainOnlyNowAndThen) {
    // The window manager never raises the window: the request is repeated every half second,
    // not on every poll.
    appIsRunning();
    workspace.activationWorks = false;
    start();
    EXPECT_EQ(workspace.activations.size(), 1u);
    // The repeat comes at 520 ms, not 500: it waits for the first poll after the half second, and
    // 520 is the first multiple of 40 past 500. By 1499 ms a third request has gone out; a fourth
    // would be due only after the 1500 ms deadline, so the count is still 3 when the failure
    // arrives.
    scheduler.advance(519ms);
    EXPECT_EQ(workspace.activations.size(), 1u);
    scheduler.advance(1ms);
    EXPECT_EQ(workspace.activations.size(), 2u);
    scheduler.advance(979ms);
    EXPECT_EQ(workspace.activations.size(), 3u);
    EXPECT_FALSE(result);
    scheduler.advance(40ms);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法激活 Claude 桌面版 窗口"));
    EXPECT_EQ(workspace.activations.size(), 3u);
}

TEST_F(DesktopAIHandOffTest, StartedProcessIsAskedAgainWhenItsWindowAppears) {
    // The first request goes out before the process has a window; the window's arrival is asked
    // for at once rather than half a second later.
    launcher.onLaunch = [](const LaunchableApp&) {
        return DesktopAppLauncher::Launched{appPID, std::nullopt};
    };
    // Unlike a launch that reports no pid, this one names the process, so a request goes out at
    // once although there is no window yet. The window arrives at 180 ms, and the second request
    // follows within 40 ms, well before the half-second repeat would be due.
    start();
    EXPECT_EQ(workspace.activations, (std::vector<std::int32_t>{appPID}));
    scheduler.advance(180ms);
    EXPECT_EQ(workspace.activations.size(), 1u);
    workspace.addApplication(appPID, "claude-desktop");
    workspace.windows->push_back(appWindow());
    scheduler.advance(40ms);
    EXPECT_EQ(workspace.activations, (std::vector<std::int32_t>{appPID, appPID}));
    scheduler.advance(3s);
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并带入文本", true));
}

TEST_F(DesktopAIHandOffTest, NewChatThenPasteAndProtectedClipboardComesBack) {
    appIsRunning();
    target.sendNewChatShortcut = true;
    start();
    scheduler.advance(140ms);
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlN}));
    // After the new-chat key the application gets 220 ms before the prompt goes on the clipboard,
    // then the usual 35 ms before the paste. 219 + 35 ms is 1 ms short of that, so only Ctrl+N has
    // been posted.
    scheduler.advance(219ms + 35ms);
    EXPECT_EQ(keyboard.posted.size(), 1u);
    scheduler.advance(1ms);
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlN, ctrlV}));
    EXPECT_EQ(clipboardText(), "the prompt");
    EXPECT_FALSE(result);
    // No fetch is reported in this test, so the restore may take up to the maximum wait. With
    // protection on, the result is held back until the user's text has returned.
    scheduler.advance(TransientPaste::maximumWait);
    EXPECT_EQ(clipboardText(), "user's own");
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并带入文本", true));
}

TEST_F(DesktopAIHandOffTest, ProtectedClipboardWaitsUntilTheApplicationFetchedTheText) {
    appIsRunning();
    target.autoSubmit = true;
    clipboard.fetches = 0;
    start();
    scheduler.advance(175ms);
    ASSERT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV}));
    scheduler.advance(400ms);
    EXPECT_EQ(clipboardText(), "the prompt");  // not fetched yet: still there for the application
    // The fetch ends the wait at the next poll instead of at the maximum. The order matters: the
    // user's text is restored first, and Return follows within 60 ms.
    clipboard.fetches = 1;
    scheduler.advance(TransientPaste::pollInterval);
    EXPECT_EQ(clipboardText(), "user's own");
    scheduler.advance(60ms);
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV, returnKey}));
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并发送", true));
}

// A clipboard that refuses the prompt must not lead to a paste: the key would put the user's
// own clipboard into the AI application, with or without clipboard protection.
TEST_F(DesktopAIHandOffTest, ARefusedClipboardNeverPastesWhatWasThereBefore) {
    for (const bool protectedClipboard : {false, true}) {
        SCOPED_TRACE(protectedClipboard ? "protected" : "unprotected");
        // Leaves one window for each pass, as appIsRunning() adds another.
        workspace.windows->clear();
        appIsRunning();
        clipboard.writesRefused = true;
        keyboard.posted.clear();
        result.reset();
        protection = protectedClipboard;
        start();
        scheduler.advance(2s);
        EXPECT_EQ(result, ActionExecutionResult::failure("无法写入剪贴板"));
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_EQ(clipboardText(), "user's own");
    }
}

TEST_F(DesktopAIHandOffTest, OptionInvertsAutoSubmit) {
    // The submit setting and the Option key combine as an exclusive or: submits is true when
    // exactly one of them is set. One posted key means the paste alone, two mean paste and Return.
    const struct {
        bool autoSubmit;
        bool option;
        bool submits;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    appIsRunning();
    protection = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoSubmit) + std::to_string(c.option));
        result.reset();
        keyboard.posted.clear();
        target.autoSubmit = c.autoSubmit;
        start(c.option ? ActionModifierState::option : ActionModifierState{});
        scheduler.advance(1s);
        EXPECT_EQ(keyboard.posted.size(), c.submits ? 2u : 1u);
        EXPECT_EQ(result->message(),
                  c.submits ? "已唤醒 Claude 桌面版 并发送" : "已唤醒 Claude 桌面版 并带入文本");
    }
}

// The front is checked again before each key, not just after activation. In the first part the
// change comes at 150 ms, before the paste due at 175 ms, so nothing is typed. In the second it
// comes after the paste, so Ctrl+V stays posted but Return is withheld and the hand-off fails
// without haptic feedback.
TEST_F(DesktopAIHandOffTest, FrontChangesBeforeThePasteOrReturn) {
    appIsRunning();
    protection = false;
    target.autoSubmit = true;
    start();
    scheduler.advance(150ms);  // settled, the paste is due in 25 ms
    workspace.bringToFront(otherPID);
    scheduler.advance(30ms);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法激活 Claude 桌面版 窗口"));
    EXPECT_TRUE(keyboard.posted.empty());

    result.reset();
    start();
    scheduler.advance(175ms);
    ASSERT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV}));
    workspace.bringToFront(otherPID);  // between the paste and Return
    scheduler.advance(60ms);
    EXPECT_EQ(result, ActionExecutionResult::failure("无法激活 Claude 桌面版 窗口"));
    EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlV}));
    EXPECT_EQ(haptic.count, 0);
}

// With clipboard protection the user's clipboard is saved before the paste key: a program that
// comes to the front meanwhile gets no key, and the clipboard keeps what it held.
TEST_F(DesktopAIHandOffTest, NoPasteKeyIntoAProgramThatCameToTheFrontWhileTheClipboardWasSaved) {
    appIsRunning();
    target.autoSubmit = true;
    bool armed = false;
    // Moves another program to the front in the middle of saving the clipboard, between the
    // hand-off's earlier front check and the paste key. It disarms itself after the first reading,
    // which also proves that a reading took place.
    clipboard.onBeginReading = [&] {
        if (armed) {
            workspace.bringToFront(otherPID);
            armed = false;
        }
    };
    start();
    scheduler.advance(150ms);  // settled, the paste is due in 25 ms
    // Armed only after the settle delay, so that an earlier reading cannot set off the switch too
    // soon.
    armed = true;
    scheduler.advance(2s);
    clipboard.onBeginReading = nullptr;
    EXPECT_FALSE(armed) << "the clipboard was not saved";
    EXPECT_EQ(result, ActionExecutionResult::failure("无法激活 Claude 桌面版 窗口"));
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_EQ(clipboardText(), "user's own");
}

TEST_F(DesktopAIHandOffTest, CancellationChecks) {
    // With the new-chat key on, Ctrl+N is posted at 140 ms and the paste at 395 ms. Cancelling at
    // 100 ms therefore leaves no keys, and at 200 ms leaves just Ctrl+N. While the window has not
    // come to the front, a cancelled hand-off still reports the activation failure rather than the
    // cancellation. Protection is off, so a prompt written to the clipboard would have stayed
    // there and failed the clipboard check.
    const struct {
        const char* name;
        std::chrono::milliseconds cancelAt;
        bool activationWorks;
        const char* message;
        std::size_t keystrokes;
    } cases[] = {
        {"while waiting for the front", 100ms, false, "无法激活 Claude 桌面版 窗口", 0},
        {"during the settle delay", 100ms, true, "已取消发送到 Claude 桌面版", 0},
        {"after the new-chat key", 200ms, true, "已取消发送到 Claude 桌面版", 1},
    };
    appIsRunning();
    target.sendNewChatShortcut = true;
    protection = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        result.reset();
        keyboard.posted.clear();
        workspace.activationWorks = c.activationWorks;
        // The previous case may have left the application in front, and the wait for activation
        // would then be over at once.
        workspace.frontmostPID = otherPID;
        token = CancellationToken();
        start();
        scheduler.advance(c.cancelAt);
        token.cancel();
        scheduler.advance(2s);
        EXPECT_EQ(result, ActionExecutionResult::failure(c.message));
        EXPECT_EQ(keyboard.posted.size(), c.keystrokes);
        EXPECT_EQ(clipboardText(), "user's own");
    }
    // Once the paste is under way the hand-off finishes.
    result.reset();
    keyboard.posted.clear();
    token = CancellationToken();
    target.sendNewChatShortcut = false;
    start();
    // The paste key is posted at 175 ms, so the cancellation that follows is too late to stop
    // anything and the result is a success.
    scheduler.advance(175ms);
    token.cancel();
    scheduler.advance(1s);
    EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 Claude 桌面版 并带入文本", true));
}

// The rule decides on the program in front when the first key is due, as the bus and /proc
// describe it then; without its yes nothing is typed and the clipboard stays the user's.
TEST_F(DesktopAIHandOffTest, KeysGoOnlyWhereTheRuleSaysThePasteLands) {
    const struct {
        const char* program;
        const char* identity;
        std::vector<std::string> names;
        ProcessToolkits toolkits;
        std::optional<std::string> focus;
        bool terminalEntry;
        bool typed;
        // Its window holds the keyboard focus.
        bool keyboardHere = true;
    } cases[] = {
        {"GNOME Terminal",
         "org.gnome.terminal",
         {"gnome-terminal-server"},
         {.gtkOrQt = true, .terminalWidget = true},
         "terminal",
         true,
         false},
        // Draws its own terminal and is not on the bus.
        {"kitty", "kitty", {"kitty"}, {}, std::nullopt, true, false},
        // Ctrl+V scrolls there, even in a text the bus describes.
        {"Emacs", "emacs", {"emacs", "emacs-gtk"}, {.gtkOrQt = true}, "text", false, false},
        {"Remmina", "org.remmina.remmina", {"remmina"}, {.gtkOrQt = true}, "text", false, false},
        {"Claude, message field",
         "claude-desktop",
         {"claude"},
         {.gtkOrQt = true, .chromiumEngine = true},
         "text",
         false,
         true},
        {"Claude, a button focused",
         "claude-desktop",
         {"claude"},
         {.gtkOrQt = true, .chromiumEngine = true},
         "other",
         false,
         false},
        {"Claude, off the bus",
         "claude-desktop",
         {"claude"},
         {.gtkOrQt = true, .chromiumEngine = true},
         std::nullopt,
         false,
         false},
        {"Claude, the keyboard in another of its windows",
         "claude-desktop",
         {"claude"},
         {.gtkOrQt = true, .chromiumEngine = true},
         "text",
         false,
         false,
         false},
        {"Alpaca, prompt field", "com.jeffser.alpaca", {"alpaca"}, {.gtkOrQt = true}, "text", false, true},
    };
    target.sendNewChatShortcut = true;
    target.autoSubmit = true;
    std::int32_t pid = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // A new pid for each case keeps it apart from the applications earlier cases added, which
        // stay in the workspace.
        ++pid;
        catalogue.entries = {DesktopEntry{c.identity, c.program, {}, c.identity, c.names.front()}};
        workspace.windows->clear();
        workspace.addApplication(pid, c.identity);
        WindowDescription window;
        window.ownerPID = pid;
        window.number = pid;
        workspace.windows->push_back(window);
        workspace.frontmostPID = otherPID;
        // The map is replaced, not extended, so the bus knows just the current program. A case
        // without a focus role stands for a program the bus cannot describe.
        bus.programs = {{pid, {c.focus, ProcessFacts{c.toolkits, c.names}, c.keyboardHere}}};
        bus.terminalEntries.clear();
        if (c.terminalEntry) {
            bus.terminalEntries.insert(c.identity);
        }
        bus.requests.clear();
        target.name = c.program;
        target.bundleIdentifier = c.identity;
        keyboard.posted.clear();
        result.reset();
        start();
        scheduler.advance(2s);
        // One question covers the whole hand-off: even when Ctrl+N, Ctrl+V and Return are all
        // typed, the bus is asked once, about the pid in front.
        ASSERT_EQ(bus.requests.size(), 1u);
        EXPECT_EQ(bus.requests.front().targetPID, pid);
        const std::string name = c.program;
        if (c.typed) {
            EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlN, ctrlV, returnKey}));
            EXPECT_EQ(result, ActionExecutionResult::success("已唤醒 " + name + " 并发送", true));
        } else {
            EXPECT_TRUE(keyboard.posted.empty());
            EXPECT_EQ(result, ActionExecutionResult::failure(
                                  "未向 " + name + " 输入任何内容：无法确认 Ctrl+V 会粘贴到它的当前焦点")
                                  .withNotice());
        }
        // Holds for both outcomes: a refused program never gets the prompt on the clipboard for
        // good, and a typed one has the user's text restored by protection within the 2 s.
        EXPECT_EQ(clipboardText(), "user's own");
    }
}

TEST_F(DesktopAIHandOffTest, WithoutTheRulesYesTheMessageSaysNothingWasTyped) {
    appIsRunning();
    bus.programs[appPID].focusRole = "other";
    AppConfig config;
    config.language = "en";
    result.reset();
    // Calls handOff() directly because start() has no way to set the language. The request is a
    // temporary that ends with this statement, so later steps can use only what the hand-off
    // copied from it.
    handOff.handOff("the prompt", target, ActionExecutionRequest{{}, {}, {}, config}, token,
                    [this](ActionExecutionResult r) { result = std::move(r); });
    scheduler.advance(1s);
    EXPECT_EQ(result,
              ActionExecutionResult::failure(
                  "Nothing was typed into Claude 桌面版: nothing shows that Ctrl+V pastes where its focus is")
                  .withNotice());
    EXPECT_TRUE(keyboard.posted.empty());
}

// The bus and /proc are read off the main thread; the answer is acted on only when it is back,
// and a hand-off called off meanwhile types nothing.
TEST_F(DesktopAIHandOffTest, TheRulesReadIsOffTheMainThreadAndHeedsCancellation) {
    // Jobs stay in this queue until runAll(), which stands in for a slow read. It is declared
    // before the reader and the hand-off that use it, so it outlives both.
    ManualSerialQueue slowQueue;
    KeyTargetReader slowReader{bus, slowQueue, scheduler};
    DesktopAIHandOff slowHandOff{
        {catalogue, launcher, workspace, keys, clipboard, transientPaste, scheduler, haptic, slowReader}};
    appIsRunning();
    target.sendNewChatShortcut = true;
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "called off during the read" : "read in time");
        token = CancellationToken();
        keyboard.posted.clear();
        result.reset();
        AppConfig config;
        slowHandOff.handOff("the prompt", target, ActionExecutionRequest{{}, {}, {}, config}, token,
                            [this](ActionExecutionResult r) { result = std::move(r); });
        // One second is far beyond the 140 ms settle, yet the read is still queued. Even the
        // new-chat key, the first one, has to wait for the answer.
        scheduler.advance(1s);
        EXPECT_EQ(slowQueue.pendingCount(), 1u);
        EXPECT_TRUE(bus.requests.empty());
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_FALSE(result);
        if (cancelled) {
            token.cancel();
        }
        slowQueue.runAll();
        // The answer comes back through the scheduler, so running the queue is not enough: time
        // must advance before the hand-off acts on it or notices the cancellation.
        scheduler.advance(2s);
        if (cancelled) {
            EXPECT_EQ(result, ActionExecutionResult::failure("已取消发送到 Claude 桌面版"));
            EXPECT_TRUE(keyboard.posted.empty());
        } else {
            EXPECT_EQ(bus.requests.size(), 1u);
            EXPECT_EQ(keyboard.posted, (std::vector<Keystroke>{ctrlN, ctrlV}));
        }
        EXPECT_EQ(clipboardText(), "user's own");
        bus.requests.clear();
    }
    // A reader's answer after the hand-off is gone reaches nothing.
    {
        // The hand-off is destroyed at the end of this block while its read is still queued, and
        // the queue and the reader live on. Running the job afterwards must neither call the
        // completion, which would fail the test, nor post a key.
        DesktopAIHandOff goneHandOff{
            {catalogue, launcher, workspace, keys, clipboard, transientPaste, scheduler, haptic, slowReader}};
        keyboard.posted.clear();
        token = CancellationToken();
        AppConfig config;
        goneHandOff.handOff("the prompt", target, ActionExecutionRequest{{}, {}, {}, config}, token,
                            [](ActionExecutionResult) { ADD_FAILURE() << "completion after the end"; });
        scheduler.advance(1s);
        EXPECT_EQ(slowQueue.pendingCount(), 1u);
    }
    slowQueue.runAll();
    scheduler.advance(2s);
    EXPECT_TRUE(keyboard.posted.empty());
}

}  // namespace
}  // namespace glimmet
