// Selection capture's X11 backends on a real X server with openbox (see run-under-xvfb), driven
// by xdotool in xterm and a GTK text view.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture/BrowserDomainReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/linux/AtSpiAccessibilityTrust.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/X11Clipboard.h"
#include "app/platform/linux/X11PointerWindow.h"
#include "app/platform/linux/X11SelectionOwner.h"
#include "app/platform/linux/X11WindowFacts.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "app/platform/linux/XInputEventTap.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/CaptureRig.h"
#include "tests/desktop/ClipboardReads.h"
#include "tests/desktop/LoopPauses.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace glimmet {
namespace {

using rig::waitLimitMs;

// GoogleTest takes ownership of the environment and deletes it, so this pointer must not be
// deleted here. The variable exists to make the registration run during static initialisation,
// before the tests start. A QGuiApplication is enough for this program, as the tests use the
// clipboard, native events and the event loop but no widgets.
const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QGuiApplication>("test_desktop_capture"));

using rig::runSpinning;
using rig::spin;
using rig::spinUntil;

// One xdotool step, then time for the listener to read what it caused.
QString xdotool(const QStringList& arguments) {
    return rig::xdotoolStep(arguments);
}

// The members are built from top to bottom and destroyed in reverse, and the order matters: the
// scheduler and the read queue must exist before the reader built from them. The launched programs
// are declared first and so go last, after the clipboards. Tests that need a whole coordinator
// with its own clipboards use the rig from CaptureRig.h instead of this fixture.
class CaptureDesktopTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, though TearDown still runs. The
    // tools are looked up before anything starts, because a missing one would otherwise show much
    // later as a window that never appears or a wait that runs out.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        for (const char* tool : {"xdotool", "xterm", "zenity", "xclip"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing (scripts/deps installs it)";
        }
    }

    // TearDown runs after the test body's locals are gone and before the fixture's members are
    // destroyed. Turning the loop for a moment lets notices already on their way be handled while
    // the clipboards and the scheduler still exist.
    void TearDown() override { spin(100); }

    // Starts a program and returns its first visible window once it is active.
    QString launch(const QString& program, const QStringList& arguments) {
        // An ASSERT cannot be used in a function that returns a value, so a failed start is
        // recorded with EXPECT and the empty id is returned. A caller that cannot go on without
        // the window has to check the id itself.
        const QString window = programs.launch(program, arguments);
        EXPECT_FALSE(window.isEmpty()) << program.toStdString();
        return window;
    }

    QString launchXterm() {
        // The same word stands four times in a row, so a double-click on one or another of them
        // selects the same text and a test can move along the line between rounds.
        return programs.launchXterm(QStringLiteral("selectme selectme selectme selectme"));
    }

    // The position is relative to the top left of the window, not of the screen, so the tests do
    // not depend on where the window manager placed it. The small y they pass, 8, keeps the
    // pointer on the first line of text.
    static void moveTo(const QString& window, int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                 QString::number(y)});
    }

    rig::Programs programs;
    QtScheduler scheduler;
    // The input tap and the XTest poster must be given this same ledger. It is what they share,
    // and through it the tap can tell the keys this program posted from equal ones sent by someone
    // else.
    std::shared_ptr<SyntheticKeyLedger> ledger = std::make_shared<SyntheticKeyLedger>();
    X11Clipboard clipboard{X11Clipboard::Selection::clipboard};
    X11Clipboard primary{X11Clipboard::Selection::primary};
    // Declared above the reader that is built from it. The name is just a label for the queue;
    // slow clipboard reads run on it, so the main thread can go on turning its loop.
    ThreadSerialQueue readQueue{"pasteboard"};
    ClipboardReader pasteboardReader{readQueue, scheduler};
};

TEST_F(CaptureDesktopTest, GesturesInXtermRaiseTheRightTriggers) {
    const QString window = launchXterm();
    XInputEventTap tap(ledger);
    // The screen's height is given as a constant in place of asking the desktop. The drag checks
    // below compare one point with another, so a different height would shift both ends alike and
    // leave the results as they are.
    ScreenHeightCache screen([] { return std::optional<double>(1024); });
    EventMonitor monitor(tap, scheduler, clipboard, primary, screen);
    std::vector<TriggerEvent> triggers;
    monitor.onTrigger = [&](const TriggerEvent& event) { triggers.push_back(event); };
    ASSERT_TRUE(monitor.start());

    // The drag goes from x 10 to x 130 on one line, hence the 120 pixels and the equal y checked
    // below. Press, move and release are separate runs of xdotool, with time after each for the
    // tap to read it. This is the easy case; the late reading has a test of its own.
    moveTo(window, 10, 8);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    moveTo(window, 130, 8);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(spinUntil([&] { return !triggers.empty(); }));
    // The trigger's value is a variant, and get_if gives null when it holds another kind of
    // trigger. The ASSERT on the pointer therefore checks the kind before the coordinates are read
    // through it.
    const auto* drag = std::get_if<TriggerEvent::DragSelection>(&triggers.back().value);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->end.x - drag->start.x, 120);
    EXPECT_EQ(drag->end.y, drag->start.y);

    // The clicks come 80 ms apart, close enough to count together. A triple click contains a
    // double one, so the last trigger is looked at: whatever was raised on the way, it must carry
    // the full count, 2 in the first round and 3 in the second.
    for (const int clicks : {2, 3}) {
        triggers.clear();
        spin(600);  // past the double-click interval
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        ASSERT_TRUE(spinUntil([&] { return !triggers.empty(); })) << clicks;
        const auto* multi = std::get_if<TriggerEvent::MultiClick>(&triggers.back().value);
        ASSERT_NE(multi, nullptr) << clicks;
        EXPECT_EQ(multi->clickCount, clicks);
    }

    triggers.clear();
    spin(600);
    // Shift goes down in a step of its own, so it is held when the click arrives. It is released
    // before the wait and the check: a key left down would stay down on the server and change the
    // clicks and keys of the tests after this one.
    xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    ASSERT_TRUE(spinUntil([&] { return !triggers.empty(); }));
    EXPECT_NE(std::get_if<TriggerEvent::ShiftClickSelection>(&triggers.back().value), nullptr);

    triggers.clear();
    // What is checked is the trigger the keystroke raises. Whether xterm really extended a
    // selection is not looked at.
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Right")});
    ASSERT_TRUE(spinUntil([&] { return !triggers.empty(); }));
    EXPECT_NE(std::get_if<TriggerEvent::KeyboardSelection>(&triggers.back().value), nullptr);
    monitor.stop();
}

// A busy program reads the press after the pointer has moved on: the gesture still starts where
// the button went down, and the release carries the server's time.
TEST_F(CaptureDesktopTest, ADragReadLateStartsWhereTheButtonWentDown) {
    const QString window = launchXterm();
    XInputEventTap tap(ledger);
    ScreenHeightCache screen([] { return std::optional<double>(1024); });
    EventMonitor monitor(tap, scheduler, clipboard, primary, screen);
    std::vector<TriggerEvent> triggers;
    monitor.onTrigger = [&](const TriggerEvent& event) { triggers.push_back(event); };
    ASSERT_TRUE(monitor.start());
    moveTo(window, 10, 8);
    // The pointer's starting place is read before the loop stops. During the blocking run below
    // nothing is read, so the later events are the ones that pile up.
    spin(100);

    // One blocking run: nothing here reads the display until the whole drag is over.
    QProcess::execute(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove_relative"),
         QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("mousemove_relative"),
         QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("mouseup"), QStringLiteral("1")});
    // Press, two moves of 60 pixels and release are now all read in one go. By then the pointer
    // rests at x 130. A monitor that asked where the pointer is on reading the press would place
    // the start there too, find a distance of 0 and see no drag; the position carried by the press
    // itself gives 130 - 10 = 120.
    ASSERT_TRUE(spinUntil([&] { return !triggers.empty(); }));
    const auto* drag = std::get_if<TriggerEvent::DragSelection>(&triggers.back().value);
    ASSERT_NE(drag, nullptr) << "the press was placed at the release";
    EXPECT_EQ(drag->end.x - drag->start.x, 120);
    // Both values must have been filled in by the release. A server time of zero would mean no
    // time at all to changeCountAt, which then gives the count as it stands, so claims made after
    // the gesture could no longer be left out.
    EXPECT_NE(monitor.lastTriggerInput().serverTime, 0U);
    EXPECT_NE(monitor.lastTriggerInput().seenAt.time_since_epoch().count(), 0);
    monitor.stop();
}

TEST_F(CaptureDesktopTest, ADoubleClickInXtermMovesPrimaryAndLeavesTheClipboardAlone) {
    const QString window = launchXterm();
    // Both counts are taken before the click and compared with themselves later, so the test does
    // not depend on what earlier programs had already claimed. The double-click must move
    // PRIMARY's count and leave this one where it was.
    const std::int64_t clipboardBefore = clipboard.changeCount();
    const std::int64_t primaryBefore = primary.changeCount();
    moveTo(window, 20, 8);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(spinUntil([&] { return primary.changeCount() > primaryBefore; }));
    EXPECT_EQ(clipboard.changeCount(), clipboardBefore);
    EXPECT_EQ(rig::plainText(primary), "selectme");
}

TEST_F(CaptureDesktopTest, TheProgramsOwnKeysAreItsOwnAndXdotoolsAreNot) {
    XInputEventTap tap(ledger);
    std::vector<InputEvent> keys;
    // Releases are left out, so a Control+C posted by the program or by xdotool adds two entries:
    // the modifier first, then the letter.
    ASSERT_TRUE(tap.startMain([&](const InputEvent& event) {
        if (event.kind == InputEvent::Kind::keyDown) {
            keys.push_back(event);
        }
    }));
    // Built with the tap's ledger. With a ledger of its own the poster's keys would reach the tap
    // unmarked, and the checks on isOwnSynthetic would fail.
    XTestKeyboardPoster poster(ledger);
    ASSERT_TRUE(poster.postKeystroke(SyntheticKeyPoster::copyKeyCode, SyntheticKeyPoster::commandModifier));
    ASSERT_TRUE(spinUntil([&] { return keys.size() >= 2; }));
    // Keys are reported in the program's own codes, in which the left Control key takes the part
    // of Command. The letter comes second and must carry the command flag and nothing else: the
    // comparison is for equality, so a stray modifier bit would fail it.
    EXPECT_EQ(keys[0].keyCode, 55) << "Control_L, the Command key";
    EXPECT_EQ(keys[1].keyCode, SyntheticKeyPoster::copyKeyCode);
    EXPECT_EQ(keys[1].flags, InputEvent::commandFlag);
    EXPECT_TRUE(keys[0].isOwnSynthetic && keys[1].isOwnSynthetic);

    // The same combination again, this time from another client. The letter's code is the same as
    // before, so the own-key mark is what tells the two apart: it has to come from the ledger and
    // not from what the keystroke looks like.
    keys.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    ASSERT_TRUE(spinUntil([&] { return keys.size() >= 2; }));
    EXPECT_EQ(keys[1].keyCode, SyntheticKeyPoster::copyKeyCode);
    EXPECT_FALSE(keys[0].isOwnSynthetic || keys[1].isOwnSynthetic);

    // Both combinations have been released by now, so nothing is held. Alt is then pressed by
    // xdotool and not by the poster, which shows that the answer covers keys held by anyone. A
    // copy keystroke sent while the user holds Alt would arrive as a different combination.
    EXPECT_FALSE(poster.modifiersHeld());
    xdotool({QStringLiteral("keydown"), QStringLiteral("alt")});
    EXPECT_TRUE(poster.modifiersHeld());
    xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
    EXPECT_FALSE(poster.modifiersHeld());
}

TEST_F(CaptureDesktopTest, AFreeCombinationFiresAndTheWindowManagersAltSpaceIsTaken) {
    // This one talks to the real server and takes real grabs. X lets a single client hold a key
    // with given modifiers, so a combination the window manager has already grabbed is refused.
    XGrabHotkeys system;
    HotkeyManager hotkeys(system, scheduler);
    int mainPresses = 0;
    int palettePresses = 0;
    hotkeys.onHotkeyTriggered = [&] { ++mainPresses; };
    hotkeys.onPaletteHotkeyTriggered = [&](std::uint32_t) { ++palettePresses; };

    // The refusal must come back as a plain false and leave no configuration behind, so that
    // nobody believes the hotkey works. The palette's hotkey is registered separately below and is
    // not held back by this failure.
    EXPECT_FALSE(hotkeys.register_(HotkeyConfig::defaultOptionSpace())) << "openbox binds Alt+Space";
    EXPECT_EQ(hotkeys.currentConfig(), std::nullopt);
    const HotkeyConfig free = HotkeyManager::formatHotkey(5, 0x80000 | 0x100000);  // ⌥⌘G
    ASSERT_TRUE(hotkeys.registerPalette(free));
    EXPECT_EQ(HotkeyManager::linuxDisplayLabel(free.keyCode, free.modifiers), "Ctrl+Alt+G");

    // The input listener sees the press too, and must not take it for typing.
    XInputEventTap tap(ledger);
    ScreenHeightCache screen([] { return std::optional<double>(1024); });
    EventMonitor monitor(tap, scheduler, clipboard, primary, screen);
    // The monitor reads keys through its own tap and cannot know by itself which of them are
    // hotkeys. This question lets it leave a registered combination alone, matched by key code and
    // flags.
    monitor.isHotkeyProvider = [&](std::uint16_t code, std::uint64_t flags) {
        return hotkeys.isRegisteredPress(code, flags);
    };
    std::vector<DismissReason> dismissals;
    monitor.onDismiss = [&](DismissReason reason) { dismissals.push_back(reason); };
    ASSERT_TRUE(monitor.start());
    // With the panel said to be visible, a key taken for typing has something to dismiss. Without
    // this line the empty list of dismissals checked below would prove little.
    monitor.setPanelVisible(true);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(spinUntil([&] { return palettePresses == 1; }));
    // The grab and the tap report the same press by separate ways. The short wait after the hotkey
    // has fired gives a late dismissal or a doubled press time to arrive before their absence is
    // checked.
    spin(100);
    EXPECT_EQ(mainPresses, 0);
    EXPECT_EQ(palettePresses, 1);
    EXPECT_TRUE(dismissals.empty());

    // Lock states do not stop it; an unregistered combination does nothing.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    // X compares the whole modifier state with a grab, and a lit Num Lock is a bit in that state.
    // The press is therefore delivered only if the grab covers the lock as well. The Num_Lock key
    // is pressed again afterwards to leave the keyboard as it was for later tests.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(spinUntil([&] { return palettePresses == 2; }));
    hotkeys.unregisterAll();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    // That nothing happens cannot be waited for as a condition, so a fixed time passes before the
    // count is compared. It must still be 2 after three presses, the last one coming after the
    // hotkeys were given up.
    spin(200);
    EXPECT_EQ(palettePresses, 2);
}

TEST_F(CaptureDesktopTest, ACopyReadInAGtkTextViewGivesTheSelectionAndPutsTheClipboardBack) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("text.txt"));
    {
        // The file lives in a block of its own so that it is closed, and its buffer written out,
        // before zenity opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Glimmet reads this line");
    }
    // Three forms of one item: plain text, HTML and a type no other program knows. The restore has
    // to bring back all of them, so one that saved text alone would fail the reads at the end.
    const ClipboardItem before = {{ClipboardSnapshotter::stringType, "what the user had"},
                                  {"text/html", "<b>what the user had</b>"},
                                  {"application/x-glimmet-test", "private bytes"}};
    ASSERT_TRUE(clipboard.write({before}));

    launch(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                      QStringLiteral("--filename=") + file});
    // launch() returned once the window was active, so the keys go to the text view. The whole
    // text is selected, which makes the file's single line the expected result.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});

    // The real poster is used here, unlike in the tests with FakeKeyboardPoster, because zenity
    // has to receive the copy keystroke and answer it by taking the clipboard.
    XTestKeyboardPoster keyboard(ledger);
    SyntheticKeyPoster keys(keyboard);
    ClipboardSnapshotter snapshotter(clipboard, keys, scheduler, pasteboardReader);
    std::optional<ClipboardSnapshotter::CopyReadResult> result;
    std::vector<bool> restored;
    snapshotter.readSelectedTextViaCopyDeferredRestore(
        true, 1000, {}, {}, [&](bool ok) { restored.push_back(ok); }, {},
        [&](ClipboardSnapshotter::CopyReadResult r) { result = std::move(r); });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->text, "Glimmet reads this line");
    ASSERT_TRUE(result->restoreTask);
    // The text is delivered first and the clipboard goes back when the caller runs this task. How
    // that went comes through the callback that fills `restored`, so the checks on the clipboard's
    // content have to wait for it.
    result->restoreTask();
    ASSERT_TRUE(spinUntil([&] { return !restored.empty(); }));
    EXPECT_TRUE(restored[0]);

    // Another program reads back what the user had, every target of it.
    const QStringList targets =
        runSpinning(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                     QStringLiteral("-t"), QStringLiteral("TARGETS")})
            .split(QLatin1Char('\n'));
    // The first three come from the item written at the start; the plain text is offered to X
    // programs as UTF8_STRING. The last two were not in that item: the restore adds them as marks
    // of its own, and one of them is read back as "secret" below.
    for (const char* target :
         {"text/html", "application/x-glimmet-test", "UTF8_STRING", ClipboardSnapshotter::transientType,
          ClipboardSnapshotter::passwordManagerHintType}) {
        EXPECT_TRUE(targets.contains(QString::fromLatin1(target)))
            << target << " in " << targets.join(' ').toStdString();
    }
    // This process owns the clipboard, so xclip gets its answer from this process's event loop.
    // The run has to keep that loop turning; a call that blocked until xclip ended would leave
    // both sides waiting for each other.
    const auto read = [](const char* target) {
        return runSpinning(QStringLiteral("xclip"),
                           {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                            QStringLiteral("-t"), QString::fromLatin1(target)});
    };
    EXPECT_EQ(read("UTF8_STRING"), QStringLiteral("what the user had"));
    EXPECT_EQ(read("text/html"), QStringLiteral("<b>what the user had</b>"));
    EXPECT_EQ(read("application/x-glimmet-test"), QStringLiteral("private bytes"));
    EXPECT_EQ(read(ClipboardSnapshotter::passwordManagerHintType), QStringLiteral("secret"));
}

TEST_F(CaptureDesktopTest, ContentOfAnotherProgramIsSnapshottedAndRestored) {
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("text/html")});
    ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
    owner.write("<p>from xclip</p>");
    // xclip reads its input to the end before it takes the selection. Unless the channel is closed
    // it goes on waiting, and the change count never moves.
    owner.closeWriteChannel();
    const std::int64_t count = clipboard.changeCount();
    ASSERT_TRUE(spinUntil([&] { return clipboard.changeCount() > count; }));

    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys(keyboard);
    ClipboardSnapshotter snapshotter(clipboard, keys, scheduler, pasteboardReader);
    // The snapshot has to be complete to be worth restoring: a partial one would put back less
    // than the other program offered. The html type is the single thing xclip serves here, hence
    // one item.
    const Snapshot snapshot = rig::snapshotOf(snapshotter, clipboard);
    ASSERT_TRUE(snapshot.isComplete);
    ASSERT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(snapshot.items[0].at("text/html"), "<p>from xclip</p>");

    // This write takes the clipboard from xclip, so the content has to come back from the snapshot
    // and not from its first owner.
    clipboard.write({{{ClipboardSnapshotter::stringType, "something else"}}});
    EXPECT_TRUE(snapshotter.restore(snapshot, clipboard, false));
    // With the first owner killed, the html read below can come from this process alone.
    owner.kill();
    owner.waitForFinished(waitLimitMs);
    EXPECT_EQ(runSpinning(QStringLiteral("xclip"),
                          {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                           QStringLiteral("-t"), QStringLiteral("text/html")}),
              QStringLiteral("<p>from xclip</p>"));
}

TEST_F(CaptureDesktopTest, TheChangeCountMovesOncePerOwnWriteAndOncePerOtherOwner) {
    const std::int64_t start = clipboard.changeCount();
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "one"}}}));
    // An own write counts at once, before the loop turns. The server's notice of it arrives later
    // and must be recognised as already counted: after two writes and a turn of the loop the count
    // is start + 2, where counting both the write and its notice would give start + 4.
    EXPECT_EQ(clipboard.changeCount(), start + 1);
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "two"}}}));
    spin(100);
    EXPECT_EQ(clipboard.changeCount(), start + 2)
        << "the server's notice of an own write is not counted again";
    EXPECT_EQ(rig::plainText(clipboard), "two");

    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
    owner.write("three");
    owner.closeWriteChannel();
    // Another program's claim is known through the server's notice, so this one has to be waited
    // for. The extra turn of the loop afterwards would show a second count for the same claim.
    ASSERT_TRUE(spinUntil([&] { return clipboard.changeCount() > start + 2; }));
    spin(100);
    EXPECT_EQ(clipboard.changeCount(), start + 3);
    EXPECT_EQ(rig::plainText(clipboard), "three");

    // Writing no items empties the clipboard and counts as a change like the others. The types
    // then read as an empty list, which is an answer; it is not the same as the missing value that
    // stands for no answer.
    ASSERT_TRUE(clipboard.write({}));
    EXPECT_EQ(clipboard.changeCount(), start + 4);
    EXPECT_EQ(rig::itemTypes(clipboard), std::vector<std::vector<std::string>>{}) << "emptied";
    owner.waitForFinished(waitLimitMs);
}

// The watch for a gesture's claim of PRIMARY is told by the server's notice, without asking.
TEST_F(CaptureDesktopTest, AnotherOwnersClaimIsToldWithoutAQuestionOfTheCount) {
    // A pasteboard of this test's own, which hides the fixture's, so the observer and the count
    // start here and share no state with it.
    X11Clipboard primary(X11Clipboard::Selection::primary);
    const std::int64_t start = primary.changeCount();
    int told = 0;
    ASSERT_TRUE(primary.observeChanges([&told] { ++told; }));
    QProcess owners[2];
    // A failed ASSERT inside this lambda leaves the lambda and not the test. The waits after each
    // call then run out and report the missing claim.
    const auto claim = [](QProcess& owner, const char* text) {
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
        ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
        owner.write(text);
        owner.closeWriteChannel();
    };
    claim(owners[0], "claimed");
    // The wait looks at `told` alone. Asking for the count here could read the notice off the
    // socket and hide an observer that never wakes by itself.
    ASSERT_TRUE(spinUntil([&] { return told > 0; })) << "no notice of the claim";
    EXPECT_EQ(primary.changeCount(), start + 1);
    // A notice a question of the count took off the socket is told all the same, after it.
    told = 0;
    claim(owners[1], "claimed again");
    ASSERT_TRUE(spinUntil([&] { return primary.changeCount() > start + 1; }));
    EXPECT_TRUE(spinUntil([&] { return told > 0; })) << "a change the count saw first was never told";
    // The observer writes to `told`, which is declared after the pasteboard and so is destroyed
    // before it. Taking the observer away first keeps it from being called with a reference to a
    // variable that is gone.
    primary.observeChanges({});
    for (QProcess& owner : owners) {
        owner.kill();
        owner.waitForFinished(waitLimitMs);
    }
}

TEST_F(CaptureDesktopTest, LargeContentTravelsInChunksBothWays) {
    // 3 MiB, more than is passed in one piece through a window property, so both directions need
    // the chunked transfer.
    std::string big(3u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The letters step by 7 and the pattern shifts by one more each 1000 bytes. Byte 1000
        // gives (7000 + 1) % 26 = 7, an "h", where the plain pattern would give a "g". A chunk
        // lost, repeated or put in the wrong place therefore changes the content and not just the
        // length.
        big[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    }
    ASSERT_TRUE(clipboard.write({{{"application/x-glimmet-big", big}}}));
    QProcess reader;
    reader.start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                  QStringLiteral("-t"), QStringLiteral("application/x-glimmet-big")});
    QByteArray received;
    // The waiting does two jobs at once: this process's loop hands out the next chunks, and
    // xclip's output is taken as it comes. The read after the loop picks up what arrived together
    // with the end of the process.
    ASSERT_TRUE(spinUntil([&] {
        received += reader.readAllStandardOutput();
        return reader.state() == QProcess::NotRunning;
    }));
    received += reader.readAllStandardOutput();
    EXPECT_EQ(received.size(), static_cast<qsizetype>(big.size()));
    EXPECT_TRUE(received == QByteArray::fromStdString(big)) << "sent in chunks, received whole";

    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("application/x-glimmet-big")});
    ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
    owner.write(QByteArray::fromStdString(big));
    owner.closeWriteChannel();
    const std::int64_t count = clipboard.changeCount();
    ASSERT_TRUE(spinUntil([&] { return clipboard.changeCount() > count; }));
    // Read on another thread, as captures do, with limits well above what is needed: three
    // seconds, and 32 MiB for content of 3 MiB. The result keeps a failed read apart from an
    // absent type, which the message below uses.
    const Clipboard::DataRead read = rig::readOffThread<Clipboard::DataRead>(
        clipboard, [](ClipboardReading& reading) { return reading.data(0, "application/x-glimmet-big"); },
        {std::chrono::milliseconds(3000), std::size_t{32} << 20});
    ASSERT_TRUE(read.data) << (read.failed ? "failed" : "absent");
    EXPECT_EQ(read.data->size(), big.size());
    // A plain comparison, since EXPECT_EQ would try to print both 3 MiB strings if they differed.
    EXPECT_TRUE(*read.data == big);
    owner.kill();
    owner.waitForFinished(waitLimitMs);
}

TEST_F(CaptureDesktopTest, AClipboardOwnerThatNeverAnswersStopsTheCopyReadInTime) {
    // An owner that takes the clipboard and then reads no requests at all.
    Display* hung = XOpenDisplay(nullptr);
    ASSERT_NE(hung, nullptr);
    const ::Window window = XCreateSimpleWindow(hung, DefaultRootWindow(hung), 0, 0, 1, 1, 0, 0, 0);
    // The owner is a second connection of this same process, whose events nobody reads until the
    // end of the test. The XSync after this call makes sure the server has handled the claim
    // before the copy read begins on its own connection.
    XSetSelectionOwner(hung, XInternAtom(hung, "CLIPBOARD", False), window, CurrentTime);
    XSync(hung, False);

    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys(keyboard);
    ClipboardSnapshotter snapshotter(clipboard, keys, scheduler, pasteboardReader);
    std::optional<ClipboardSnapshotter::CopyReadResult> result;
    snapshotter.readSelectedTextViaCopyDeferredRestore(
        true, 150, {}, {}, nullptr, {}, [&](ClipboardSnapshotter::CopyReadResult r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    // The clipboard is saved before the copy keystroke is sent. As the owner does not answer,
    // there is nothing to put back later, so the read gives up without a text and without having
    // posted a key.
    EXPECT_EQ(result->text, std::nullopt);
    EXPECT_TRUE(keyboard.posted.empty()) << "the clipboard could not have been put back";
    // The owner was asked once and, silent, not again: Qt's reader would have asked it for each
    // format in turn, each with a wait of its own.
    XSync(hung, False);
    int requests = 0;
    // The connection's events were left unread on purpose and are counted now. XPending keeps
    // XNextEvent from blocking on an empty queue, and events of other kinds are taken off without
    // being counted.
    while (XPending(hung) > 0) {
        XEvent event;
        XNextEvent(hung, &event);
        requests += event.type == SelectionRequest ? 1 : 0;
    }
    EXPECT_EQ(requests, 1);
    XCloseDisplay(hung);
}

// xclip serving raw bytes under one target only, until it loses the selection.
class XclipOwner {
  public:
    XclipOwner(const QString& selection, const QString& target, const QByteArray& bytes) {
        process_.start(QStringLiteral("xclip"),
                       {QStringLiteral("-selection"), selection, QStringLiteral("-t"), target});
        started_ = process_.waitForStarted(waitLimitMs);
        process_.write(bytes);
        process_.closeWriteChannel();
        // xclip moves to the background once it holds the selection, so its first process ending
        // with 0 means the content is being served. The background process is not tied to this
        // object and goes on serving after the object is destroyed, until another program takes
        // the selection.
        started_ = started_ && process_.waitForFinished(waitLimitMs) && process_.exitCode() == 0;
    }
    bool started() const { return started_; }

  private:
    QProcess process_;
    bool started_ = false;
};

// What a program reading `target` receives, byte for byte.
QByteArray xclipBytes(const QString& selection, const QString& target) {
    QProcess reader;
    reader.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-o"),
                                           QStringLiteral("-t"), target});
    QByteArray received;
    // The loop has to turn because this process may be the owner that xclip is asking. The output
    // stays a QByteArray throughout: turning it into a QString would spoil the Latin-1 bytes some
    // tests compare.
    spinUntil([&] {
        received += reader.readAllStandardOutput();
        return reader.state() == QProcess::NotRunning;
    });
    return received + reader.readAllStandardOutput();
}

TEST_F(CaptureDesktopTest, OwnersOfferingOnlyLegacyTextTargetsGiveTheirTextAsUtf8) {
    struct Case {
        const char* target;
        QByteArray bytes;
        std::string text;
    };
    // The expected texts are all UTF-8. The single Latin-1 byte E9 becomes the two bytes C3 A9,
    // and in the Greek set the byte E1 is an alpha, CE B1. The last case is UTF-8 already and must
    // pass through unchanged.
    const std::vector<Case> cases = {
        {"STRING", QByteArray("caf\xe9 na\xefve"), "caf\xc3\xa9 na\xc3\xafve"},
        // Compound text: ASCII on the left half, Latin-1 on the right until an escape says otherwise.
        {"COMPOUND_TEXT", QByteArray("d\xe9j\xe0 vu"), "d\xc3\xa9j\xc3\xa0 vu"},
        // Greek (ISO 8859-7) designated into the right half.
        {"COMPOUND_TEXT", QByteArray("\x1b-F\xe1\xe2\xe3"), "\xce\xb1\xce\xb2\xce\xb3"},
        {"UTF8_STRING", QByteArray("\xe2\x9c\x93 done"), "\xe2\x9c\x93 done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Taken before the owner is created, so its claim is certain to be a change from here.
        // Without the wait below, the previous case's text could still be read.
        const std::int64_t count = clipboard.changeCount();
        XclipOwner owner(QStringLiteral("clipboard"), QString::fromLatin1(c.target), c.bytes);
        ASSERT_TRUE(owner.started());
        ASSERT_TRUE(spinUntil([&] { return clipboard.changeCount() > count; }));
        const auto types = rig::itemTypes(clipboard);
        ASSERT_TRUE(types);
        ASSERT_EQ(types->size(), 1u) << "a text owner is one item";
        // Whatever target the owner offered, the reader presents the text under the program's own
        // string type, so code that looks for text needs to know one name.
        EXPECT_EQ(types->front().front(), ClipboardSnapshotter::stringType);
        EXPECT_EQ(rig::plainText(clipboard), c.text);
    }
}

TEST_F(CaptureDesktopTest, ATextOfThisProgramIsServedAsLatin1ToStringReaders) {
    // The text has six characters. UTF-8 holds them in nine bytes, two for the accented letter and
    // three for the check mark; Latin-1 gives six, with a single question mark in place of the
    // whole check mark and not one for each of its bytes.
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "caf\xc3\xa9 \xe2\x9c\x93"}}}));
    EXPECT_EQ(xclipBytes(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")),
              QByteArray("caf\xc3\xa9 \xe2\x9c\x93"));
    EXPECT_EQ(xclipBytes(QStringLiteral("clipboard"), QStringLiteral("STRING")), QByteArray("caf\xe9 ?"))
        << "STRING is Latin-1; what it cannot hold becomes a question mark";
}

// A write takes the selection at the server's present time and learns that time from the
// change's own notice: the TIMESTAMP it answers is the server's, never "CurrentTime" (zero).
TEST_F(CaptureDesktopTest, AWriteAnswersTheServersTimeOfTheChangeAsItsTimestamp) {
    std::uint32_t previous = 0;
    for (const char* text : {"first", "second"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, text}}}));
        // xclip prints the time as a number.
        bool isNumber = false;
        const std::uint32_t time =
            xclipBytes(QStringLiteral("clipboard"), QStringLiteral("TIMESTAMP")).trimmed().toUInt(&isNumber);
        ASSERT_TRUE(isNumber);
        EXPECT_NE(time, 0u);
        // The server's clock is a 32-bit count of milliseconds that wraps round to zero. Taking
        // the difference as a signed number keeps the order across the wrap: a time of 5 after one
        // of 4294967291 gives 10, where comparing the two directly would call it earlier.
        EXPECT_GE(static_cast<std::int32_t>(time - previous), 0) << "a later change, a later time";
        previous = time;
        EXPECT_EQ(xclipBytes(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray(text));
        // Lets the server's clock move on, so that the two writes do not fall on the same
        // millisecond.
        spin(20);
    }
}

// A gesture's press is read after the program it went to may have answered it: the count as it
// stood at a time of the server's clock leaves out the claims made since.
TEST_F(CaptureDesktopTest, TheCountAtAServerTimeLeavesOutTheClaimsMadeSince) {
    const std::int64_t start = primary.changeCount();
    // The server's time now: that of an own write, which its TIMESTAMP target answers (xclip
    // prints it as a number).
    const auto serverTimeNow = [&] {
        // The write goes to the clipboard and not to PRIMARY, so asking for the time does not move
        // the count under test. EXPECT is used because the lambda returns a value, which an ASSERT
        // does not allow.
        EXPECT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "clock"}}}));
        return xclipBytes(QStringLiteral("clipboard"), QStringLiteral("TIMESTAMP")).trimmed().toUInt();
    };
    QProcess owners[2];
    const auto claim = [&](QProcess& owner, const char* text, std::int64_t counted) {
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
        ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
        owner.write(text);
        owner.closeWriteChannel();
        ASSERT_TRUE(spinUntil([&] { return primary.changeCount() == counted; }));
    };
    claim(owners[0], "before", start + 1);
    // The pauses around the clock readings keep claims and readings on different milliseconds.
    // With equal times it would be undecided whether a claim came before or after the time asked
    // about.
    spin(20);
    const std::uint32_t between = serverTimeNow();
    ASSERT_NE(between, 0u);
    spin(20);
    claim(owners[1], "after", start + 2);
    spin(20);
    const std::uint32_t later = serverTimeNow();

    // In the server's time the order is: first claim, `between`, second claim, `later`. Both
    // claims are known by now, yet the count at `between` must include the first alone, so the
    // pasteboard has to keep the time of each claim along with the number.
    EXPECT_EQ(primary.changeCountAt(between), start + 1);
    EXPECT_EQ(primary.changeCountAt(later), start + 2);
    EXPECT_EQ(primary.changeCountAt(0), start + 2) << "no time: the count as it stands";
    for (QProcess& owner : owners) {
        owner.kill();
        owner.waitForFinished(waitLimitMs);
    }
}

// Counts the selection requests other clients (or this program) send to this program's windows.
class SelectionRequestCounter final : public QAbstractNativeEventFilter {
  public:
    // The application keeps a plain pointer to the filter, which is why the destructor takes it
    // out again and why the class cannot be copied: a copy would not be the registered object. The
    // application must exist before a counter is made.
    SelectionRequestCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~SelectionRequestCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    SelectionRequestCounter(const SelectionRequestCounter&) = delete;
    SelectionRequestCounter& operator=(const SelectionRequestCounter&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The top bit of the response type marks an event sent by another client and not by the
        // server itself. It is masked off so that both kinds are recognised.
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            ++count;
        }
        // False lets the event go on to Qt. The counter just watches; returning true would swallow
        // the request and leave whoever asked without an answer.
        return false;
    }

    int count = 0;
};

TEST_F(CaptureDesktopTest, SelectionsHeldByThisProgramsOwnWindowsAreReadWithoutAskingTheServer) {
    // Read here, on the main thread, which is the one that would have to answer: asking over X
    // would wait out the read's limit.
    const ClipboardReadLimits patient{std::chrono::milliseconds(3000), std::size_t{1} << 20};
    struct Case {
        QClipboard::Mode mode;
        X11Clipboard* pasteboard;
        std::string text;
    };
    for (const auto& c : {Case{QClipboard::Clipboard, &clipboard, "copied in the logs page \xe2\x9c\x93"},
                          Case{QClipboard::Selection, &primary, "selected in a settings field"}}) {
        SCOPED_TRACE(c.text);
        const std::int64_t count = c.pasteboard->changeCount();
        // The text is set through Qt's own clipboard and not through the pasteboard under test, as
        // happens when the user copies in one of the program's windows. The owner is then a window
        // of Qt, which the pasteboard has to recognise as belonging to this process.
        QGuiApplication::clipboard()->setText(QString::fromStdString(c.text), c.mode);
        ASSERT_TRUE(spinUntil([&] { return c.pasteboard->changeCount() > count; }));
        // Installed after the change has been counted, so what it counts is what arrives from the
        // reading on.
        SelectionRequestCounter requests;
        const auto reading = c.pasteboard->beginReading(patient);
        const auto types = reading->itemTypes();
        ASSERT_TRUE(types) << "no answer";
        ASSERT_EQ(types->size(), 1u);
        EXPECT_EQ(types->front().front(), ClipboardSnapshotter::stringType);
        EXPECT_EQ(ClipboardSnapshotter::readPlainText(*reading), c.text);
        // A request over X would reach this program's own windows, once the reading let go.
        spin(200);
        EXPECT_EQ(requests.count, 0) << "read in memory, not over X";
    }
    // Another program taking it over is asked over X again.
    XclipOwner other(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING"), QByteArray("from xclip"));
    ASSERT_TRUE(other.started());
    // The other owner's text must replace the in-memory answer. Waiting on the text itself covers
    // the moment in which the claim has been made but its notice has not been handled yet.
    ASSERT_TRUE(spinUntil([&] { return rig::plainText(clipboard) == "from xclip"; }));
}

// xclip takes the clipboard with a text and serves it until it loses it.
bool clipboardOwnedByXclip(const QString& text) {
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!owner.waitForStarted(waitLimitMs)) {
        return false;
    }
    owner.write(text.toUtf8());
    owner.closeWriteChannel();
    // xclip forks into the background and its first process ends.
    return owner.waitForFinished(waitLimitMs) && owner.exitCode() == 0;
}

TEST_F(CaptureDesktopTest, TheAccessibilityPromptSwitchesTheBusOnAndEveryRunRenewsIt) {
    // The stored settings are shared by the trust objects below. A new object with the same
    // settings plays the next run of the program, as the settings are what outlasts a run.
    const auto defaults = std::make_shared<MemoryUserDefaults>();
    const LinuxCapabilities::Session x11{"x11", std::nullopt, qEnvironmentVariable("DISPLAY").toStdString()};
    AtSpiAccessibilityTrust trust(x11, defaults);
    const auto check = [](AccessibilityTrust& t) {
        return rig::answerOf([&t](AccessibilityTrust::Answer done) { t.checkTrusted(std::move(done)); });
    };
    const auto prompt = [](AccessibilityTrust& t) {
        return rig::answerOf([&t](AccessibilityTrust::Answer done) { t.prompt(std::move(done)); });
    };
    // A check reports and changes nothing: it neither switches accessibility on nor leaves a grant
    // in the settings. The prompt does both, and the stored "1" is what a later run goes by.
    EXPECT_EQ(check(trust), false) << "a fresh session starts with accessibility off";
    EXPECT_EQ(defaults->string(AtSpiAccessibilityTrust::grantedDefaultsKey), std::nullopt);
    EXPECT_EQ(prompt(trust), true);
    EXPECT_EQ(check(trust), true);
    EXPECT_EQ(defaults->string(AtSpiAccessibilityTrust::grantedDefaultsKey), "1");

    // The desktop restarted with the switch off: the next run sets it again, once.
    rig::setAccessibilityEnabled(false);
    AtSpiAccessibilityTrust nextRun(x11, defaults);
    // The grant is stored but the switch is off, so the first check of a new run sets the switch
    // again and answers yes.
    EXPECT_EQ(check(nextRun), true);
    EXPECT_TRUE(rig::accessibilityEnabled());
    rig::setAccessibilityEnabled(false);
    // The renewal happens once for each object. A switch that goes off after it is taken as the
    // user's own decision and stays off; renewing it at each check would make it impossible to
    // turn accessibility off while the program runs.
    EXPECT_EQ(check(nextRun), false) << "switched off by the user during the run";

    // Never under Wayland, whatever the bus says.
    rig::setAccessibilityEnabled(true);
    // Here the switch is on and the grant is stored, so the session's type alone makes the answer
    // no, for the check and for the prompt.
    AtSpiAccessibilityTrust wayland(LinuxCapabilities::Session{"wayland", "wayland-0", ":0"}, defaults);
    EXPECT_TRUE(wayland.blockedBySession());
    EXPECT_FALSE(trust.blockedBySession());
    EXPECT_EQ(check(wayland), false);
    EXPECT_EQ(prompt(wayland), false);
    // The bus is shared by the tests in this program, and one of them expects to find
    // accessibility off at its start.
    rig::setAccessibilityEnabled(false);
}

// The desktop's own accessibility switch reaches the program while it runs, without a poll.
TEST_F(CaptureDesktopTest, TheTrustFollowsTheBussSwitchAsItChanges) {
    rig::setAccessibilityEnabled(false);
    const LinuxCapabilities::Session x11{"x11", std::nullopt, qEnvironmentVariable("DISPLAY").toStdString()};
    AtSpiAccessibilityTrust trust(x11, std::make_shared<MemoryUserDefaults>());
    std::vector<bool> heard;
    trust.watch([&heard](bool trusted) { heard.push_back(trusted); });
    EXPECT_EQ(
        rig::answerOf([&trust](AccessibilityTrust::Answer done) { trust.checkTrusted(std::move(done)); }),
        false);
    rig::setAccessibilityEnabled(true);
    // The last value heard is compared and not the number of calls, so a repeated notice of the
    // same state does no harm.
    EXPECT_TRUE(spinUntil([&] { return !heard.empty() && heard.back(); }));
    rig::setAccessibilityEnabled(false);
    EXPECT_TRUE(spinUntil([&] { return !heard.empty() && !heard.back(); }));
    // The watcher writes to `heard`, which is declared after the trust object and is destroyed
    // first. It is taken away before that.
    trust.watch(nullptr);
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

TEST_F(CaptureDesktopTest, ADoubleClickInXtermIsDeliveredFromPrimaryAndTheClipboardStays) {
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(owner.waitForStarted(waitLimitMs));
    // A line break and a tab are in the text so that the comparison at the end would also notice
    // content put back with its white space changed.
    owner.write("the user's clipboard\n\twith a tab");
    owner.closeWriteChannel();
    const std::int64_t before = clipboard.changeCount();
    ASSERT_TRUE(spinUntil([&] { return clipboard.changeCount() > before; }));

    const QString window = launchXterm();
    XInputEventTap tap(ledger);
    ScreenHeightCache screen([] { return std::optional<double>(1024); });
    EventMonitor monitor(tap, scheduler, clipboard, primary, screen);
    XGrabHotkeys grabs;
    HotkeyManager hotkeys(grabs, scheduler);
    EwmhWorkspace workspace;
    AtspiAccessibility accessibility;
    // The fake records the keys it is asked to post and sends none. The list must stay empty in
    // this test: Control+C in a terminal interrupts the running program instead of copying.
    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys(keyboard);
    ClipboardSnapshotter snapshotter(clipboard, keys, scheduler, pasteboardReader);
    ThreadSerialQueue domainQueue("domain");
    AtSpiSelectionReader reader(accessibility, workspace, screen, scheduler);
    BrowserDomainReader domains(accessibility, scheduler, domainQueue, workspace.selfPID());
    XdgApplicationCatalogue catalogue;
    X11SelectionOwner selectionOwner;
    // The owner of PRIMARY is asked from the real server. The other two answers are fixed: the
    // program has no windows of its own, and the pointer is reported at the origin.
    DesktopCaptureEnvironment environment(reader, domains, accessibility, catalogue,
                                          {[&] { return selectionOwner.primaryOwnerPID(); },
                                           [] { return OwnWindows{}; }, [] { return ScreenPoint{}; }});
    EnchantSpellChecker spelling;
    DictdLookup dictionary;
    ThreadSerialQueue captureQueue("capture");
    ThreadSerialQueue enrichmentQueue("enrichment");
    MemoryLogRing logRing(200);
    const AppConfig config;
    // The coordinator is handed nearly everything declared above it. As it is declared later it is
    // destroyed earlier, so what it was given outlasts it; that order has to be kept when a part
    // is added.
    SelectionCoordinator coordinator(
        {monitor, hotkeys, workspace, clipboard, primary, snapshotter, pasteboardReader, environment,
         spelling, dictionary, scheduler, captureQueue, enrichmentQueue, screen, "/"},
        [&] { return config; }, logRing);
    std::vector<SelectionContext> captured;
    coordinator.onSelectionCaptured = [&](const SelectionContext& context) { captured.push_back(context); };
    coordinator.start();
    ASSERT_TRUE(monitor.isRunning());

    std::vector<double> sinceMouseUp;
    std::vector<double> latencies;
    int silentRounds = 0;
    for (int round = 0; round < 5; ++round) {
        // The rounds click at x 20, 80, 140, 200 and 260, so each selects at a new place and the
        // expected text stays the same word.
        moveTo(window, 20 + round * 60, 8);
        const auto count = captured.size();
        runSpinning(QStringLiteral("xdotool"),
                    {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        // Taken when xdotool has ended, a little after the button really went up. The loop turns
        // while xdotool runs, so the capture may already have arrived by this point.
        const auto mouseUp = std::chrono::steady_clock::now();
        // PRIMARY's owner change reaches the change count through the event loop, and now and then
        // after the trigger: such a round is silent rather than wrong.
        if (!spinUntil([&] { return captured.size() > count; }, 2000)) {
            ++silentRounds;
            continue;
        }
        sinceMouseUp.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mouseUp).count());
        latencies.push_back(captured.back().captureLatencyMs);
        EXPECT_EQ(captured.back().text, "selectme");
        // Text taken from PRIMARY is reported under the copy fallback's channel, although no copy
        // keystroke was sent; the empty list of posted keys below is what shows that.
        EXPECT_EQ(captured.back().captureChannel, SelectionCaptureChannel::copyFallback);
        EXPECT_EQ(captured.back().sourceBundleID, "xterm");
        // Longer than the double-click interval, or the next round's clicks would be counted
        // together with these.
        spin(700);
    }
    EXPECT_TRUE(keyboard.posted.empty()) << "xterm never gets a key";
    EXPECT_EQ(runSpinning(QStringLiteral("xclip"),
                          {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
              QStringLiteral("the user's clipboard\n\twith a tab"));
    // Five rounds with at least three answered, so up to two may be silent. The times are printed
    // and not checked, as they depend on the machine.
    ASSERT_GE(sinceMouseUp.size(), 3u) << silentRounds << " silent rounds";
    std::ranges::sort(sinceMouseUp);
    std::ranges::sort(latencies);
    // The middle of the sorted values: with five rounds the index is 5 / 2 = 2, the third; with
    // four it is also 2, the upper of the two in the middle.
    std::cout << "xterm double-click: median capture run from the trigger " << latencies[latencies.size() / 2]
              << " ms; silent rounds " << silentRounds << "\n";
    for (const auto& entry : logRing.entries()) {
        if (entry.message.starts_with("Capture timings")) {
            std::cout << entry.message << "\n";
        }
    }
    coordinator.stop();
    owner.kill();
    owner.waitForFinished(waitLimitMs);
}

}  // namespace
}  // namespace glimmet

// The whole coordinator in a GTK text view, and PRIMARY's owner on its own.
namespace glimmet {
namespace {

// The accessibility bus switched on for the programs a test starts, and off again after it.
class AccessibleSession {
  public:
    // The switch has to be on before a program starts, as toolkits commonly look at it then. The
    // destructor turns it off also when an ASSERT ends the test early, and the class cannot be
    // copied because a copy would turn it off a second time, too soon.
    AccessibleSession() { rig::setAccessibilityEnabled(true); }
    ~AccessibleSession() { rig::setAccessibilityEnabled(false); }
    AccessibleSession(const AccessibleSession&) = delete;
    AccessibleSession& operator=(const AccessibleSession&) = delete;
};

// This has to be the text the probe script shows on its first line; a change in one needs the same
// change in the other.
const std::string probeFirstLine = "Hello accessible world";

// Drags along the probe's first line, from before its first letter to past its end.
void dragAcrossFirstLine(const QString& window) {
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("3"),
                  QStringLiteral("38")});
    rig::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The pointer moves in several steps, as a hand would, because a toolkit may ask for some
    // movement before it takes a press for a drag. The last step lies past the end of the text, so
    // the whole line is selected whatever the font's width.
    for (const int x : {60, 200, 400, 560}) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                      QStringLiteral("40")});
    }
    rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The probe window's frame in top-left screen coordinates.
std::optional<AtSpiRect> windowBoundsOf(EwmhWorkspace& workspace, std::int32_t pid) {
    // An empty result can mean that the window list could not be read or that the process has no
    // window in it. The caller treats both as a failure. If the process has several windows, the
    // first one in the list is taken.
    const auto windows = workspace.windowList();
    if (windows) {
        for (const auto& window : *windows) {
            if (window.ownerPID == pid) {
                return window.bounds;
            }
        }
    }
    return std::nullopt;
}

TEST(CaptureCoordinatorDesktopTest, ADragInTheGtkTextViewDeliversTheAccessibleTextWithItsRectangle) {
    // Declared first so that it is destroyed last: accessibility stays on until the rig and the
    // probe are gone.
    const AccessibleSession session;
    ASSERT_TRUE(clipboardOwnedByXclip("the user's clipboard"));
    rig::Programs programs;
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(window.isEmpty());
    // The variable has the name of its namespace. This works because a name in front of "::" is
    // looked up among namespaces and types alone, so rig::spinUntil below still means the
    // function.
    rig::CaptureRig rig;
    rig.knowsPrograms = true;
    rig.coordinator.start();
    ASSERT_TRUE(rig.monitor.isRunning());

    std::vector<double> sinceMouseUp;
    for (int round = 0; round < 5; ++round) {
        // From the probe's second drag on, its PRIMARY shows at once and the bus's answer joins it;
        // a busy probe that answers the bus late is read again until it does.
        const auto count = rig.captured.size();
        dragAcrossFirstLine(window);
        // The first delivery is checked for its text alone, since PRIMARY may have answered before
        // the bus. Which channel it came from is checked afterwards on `shown`, which follows the
        // capsule as later answers are joined to it.
        ASSERT_TRUE(rig::spinUntil([&] { return rig.captured.size() > count; })) << "round " << round;
        EXPECT_EQ(rig.captured.back().text, probeFirstLine);
        EXPECT_TRUE(rig::spinUntil([&] {
            return rig.shown->captureChannel == SelectionCaptureChannel::accessibility;
        })) << "round "
            << round << ": the bus's answer never joined";
        // The bus's answer must improve the capsule already delivered. If it were delivered as a
        // second capture, the list would have grown by two.
        EXPECT_EQ(rig.captured.size(), count + 1) << "one capsule a drag";
        const SelectionContext& context = *rig.shown;
        EXPECT_EQ(context.captureChannel, SelectionCaptureChannel::accessibility) << rig.logText();
        EXPECT_TRUE(context.isEditable);
        EXPECT_EQ(context.sourcePID, programs.lastPID());
        EXPECT_EQ(context.sourceBundleID, "glimmet-text-probe");
        ASSERT_TRUE(context.selectionRect);
        // The selection's rectangle (bottom-left origin) lies on the first line inside the window.
        const auto bounds = windowBoundsOf(rig.workspace, programs.lastPID());
        ASSERT_TRUE(bounds);
        const SelectionRect& rect = *context.selectionRect;
        // The selection's y is its lower edge measured up from the bottom of the screen, while the
        // window's bounds are measured down from the top. With the height of 1024, a y of 900 and
        // a height of 20 give a top of 1024 - 900 - 20 = 104.
        const double top = 1024 - rect.y - rect.height;
        EXPECT_GE(rect.x, bounds->x);
        EXPECT_LE(rect.x + rect.width, bounds->x + bounds->width);
        // Wider than a single short word, so the rectangle covers the drag. The limits are loose
        // because fonts differ from machine to machine.
        EXPECT_GT(rect.width, 60);
        EXPECT_GT(rect.height, 8);
        EXPECT_LT(rect.height, 40) << "one line";
        EXPECT_GE(top, bounds->y);
        // The drag ran 38 to 40 pixels below the window's top, so a rectangle that ends within the
        // first 80 belongs to the first line and not to one further down.
        EXPECT_LE(top + rect.height, bounds->y + 80);
        if (const auto ms = rig.lastMouseUpToDelivery()) {
            sinceMouseUp.push_back(*ms);
        }
        // A click elsewhere ends the selection before the next drag.
        rig::spin(700);
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("300"),
                      QStringLiteral("150")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("1")});
        // Without this pause the next drag's press could count as the second click of the one just
        // made and start a selection by words.
        rig::spin(700);
    }
    EXPECT_TRUE(rig.keyboard.posted.empty()) << "accessibility answered: no copy keystroke";
    EXPECT_EQ(rig::runSpinning(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                         QStringLiteral("clipboard"), QStringLiteral("-o")}),
              QStringLiteral("the user's clipboard"));
    std::ranges::sort(sinceMouseUp);
    if (!sinceMouseUp.empty()) {
        std::cout << "GTK drag: median mouse-up to delivery " << sinceMouseUp[sinceMouseUp.size() / 2]
                  << " ms; " << rig.lastTimingLine() << "\n";
    }
    rig.coordinator.stop();
}

TEST(CaptureCoordinatorDesktopTest, AHotkeyInTheGtkTextViewCapturesOnTheManualChannel) {
    const AccessibleSession session;
    rig::Programs programs;
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(window.isEmpty());
    AppConfig config;
    // The hotkey is part of the configuration before the rig is built, so start() registers it.
    // Nothing in this test registers it by hand.
    config.hotkey =
        HotkeyManager::formatHotkey(5, InputEvent::optionFlag | InputEvent::commandFlag);  // Ctrl+Alt+G
    rig::CaptureRig rig(config);
    rig.coordinator.start();
    ASSERT_TRUE(rig.hotkeys.currentConfig()) << "Ctrl+Alt+G is free under openbox";
    int presses = 0;
    // The coordinator's own handler is copied into `forward` before the assignment replaces it, so
    // presses are counted and still reach the coordinator. This has to come once that handler is
    // in place: an empty function would throw when called.
    rig.hotkeys.onHotkeyTriggered = [&, forward = rig.hotkeys.onHotkeyTriggered] {
        ++presses;
        forward();
    };

    // The first key puts the caret at the start of the text and the second extends the selection
    // to the end of that line, which gives exactly the probe's first line.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
    rig::spin(800);  // the keyboard selection's own capture, if any, comes and goes
    const auto count = rig.captured.size();
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    // A longer list alone is not enough: the keyboard selection may still deliver a capture of its
    // own after the count was taken. The wait goes on until the newest one is on the manual
    // channel.
    ASSERT_TRUE(rig::spinUntil([&] {
        return rig.captured.size() > count &&
               rig.captured.back().captureChannel == SelectionCaptureChannel::manual;
    })) << presses
        << " presses, " << rig.keyboard.posted.size() << " keys posted, " << rig.captured.size()
        << " captured\n"
        << rig.logText();
    const SelectionContext& context = rig.captured.back();
    EXPECT_EQ(context.text, probeFirstLine);
    EXPECT_TRUE(context.isEditable) << rig.logText();
    EXPECT_EQ(context.sourcePID, programs.lastPID());
    EXPECT_TRUE(rig.keyboard.posted.empty());
    rig.coordinator.stop();
}

TEST(CaptureCoordinatorDesktopTest, ASlowOrHugeSelectionIsGivenUpWhileTheEventLoopKeepsAnswering) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::string line;
    };
    // Each case runs into one of the two limits. The slow owner sends about six of its 200 bytes
    // within the 1000 ms, so time stops it long before size could. The endless one announces
    // 1000000000 bytes and sends quickly, so it passes 33554432 bytes, which is 32 MiB.
    const Case cases[] = {
        // One byte every 150 ms, each in time for a per-chunk wait: about 30 s in all.
        {"slow",
         {QStringLiteral("--chunk-ms=150"), QStringLiteral("--bytes=200")},
         "Selection read stopped at the time limit (1000 ms)"},
        {"endless",
         {QStringLiteral("--chunk-ms=1"), QStringLiteral("--announce=1000000000")},
         "Selection read stopped at the size limit (33554432 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::Programs programs;
        const QString window = programs.launch(QStringLiteral(GLIMMET_SLOW_SELECTION_OWNER), c.arguments);
        ASSERT_FALSE(window.isEmpty());
        // A new rig for each case, so the log starts empty and a line found in it belongs to this
        // case.
        rig::CaptureRig rig;
        // This process serves the clipboard meanwhile: another program reads it.
        ASSERT_TRUE(rig.clipboard.write({{{ClipboardSnapshotter::stringType, "served meanwhile"}}}));
        // Over the whole read: a read that held the loop would show as one pause as long as the
        // read's time limit.
        rig::LoopPauses pauses;

        rig.coordinator.triggerManualCapture();
        // Runs while the capture is still reading. The clipboard belongs to this process, so xclip
        // gets its text just if the event loop turns in the meantime.
        const QString served = rig::runSpinning(
            QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        ASSERT_TRUE(rig::spinUntil([&] { return rig.logText().find(c.line) != std::string::npos; }))
            << rig.logText();
        pauses.note();
        std::cout << c.name << ": read given up after " << pauses.elapsedMs()
                  << " ms, the loop's longest pause " << pauses.longestMs() << " ms\n";
        EXPECT_EQ(served, QStringLiteral("served meanwhile")) << "the clipboard was served during the read";
        // Half the read's time limit: a slow read done on the main thread would pause the loop for
        // about 1000 ms and fail here, while ordinary delays on a loaded machine stay below it.
        EXPECT_LT(pauses.longestMs(), 500) << "the event loop kept turning during the read";
        EXPECT_TRUE(rig.captured.empty()) << "the capture is dropped";
        EXPECT_EQ(rig.logText().find("abcdefgh"), std::string::npos) << "lengths only, never text";
    }
}

// An X window of this process that can own PRIMARY, with or without a process id of its own.
class PrimaryOwnerWindow {
  public:
    // The window belongs to an X connection of its own, as another program's would, though the
    // process is this one. Without a pid the property is left out, which is different from a
    // property holding zero.
    PrimaryOwnerWindow(std::optional<long> pid, bool asChild) : display_(XOpenDisplay(nullptr)) {
        const ::Window root = DefaultRootWindow(display_);
        top_ = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
        if (pid) {
            const Atom property = XInternAtom(display_, "_NET_WM_PID", False);
            // Xlib takes data of format 32 as an array of long, whatever the size of a long is.
            // That is why the pid is held as a long and not as a 32-bit number.
            XChangeProperty(display_, top_, property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&*pid), 1);
        }
        // As a child, the owning window carries no process id itself; the id is on its parent. A
        // reader that looked at the owner alone would find none.
        owner_ = asChild ? XCreateSimpleWindow(display_, top_, 0, 0, 5, 5, 0, 0, 0) : top_;
        XSync(display_, False);
    }
    // Closing the connection destroys its windows and gives up the selection, so no separate
    // clean-up is needed.
    ~PrimaryOwnerWindow() { XCloseDisplay(display_); }
    PrimaryOwnerWindow(const PrimaryOwnerWindow&) = delete;
    PrimaryOwnerWindow& operator=(const PrimaryOwnerWindow&) = delete;

    void own() {
        // The XSync that follows makes sure the server has handled the claim before the reader
        // asks on its own connection. Without it the question could arrive first.
        XSetSelectionOwner(display_, XA_PRIMARY, owner_, CurrentTime);
        XSync(display_, False);
    }
    void disown() {
        XSetSelectionOwner(display_, XA_PRIMARY, 0, CurrentTime);
        XSync(display_, False);
    }

  private:
    Display* display_;
    ::Window top_ = 0;
    ::Window owner_ = 0;
};

TEST(X11SelectionOwnerDesktopTest, NamesTheProcessOfPrimarysOwnerWindowOrItsAncestor) {
    X11SelectionOwner owner;
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    {
        PrimaryOwnerWindow window(self, false);
        window.own();
        EXPECT_EQ(owner.primaryOwnerPID(), self);
        window.disown();
        EXPECT_EQ(owner.primaryOwnerPID(), std::nullopt) << "nobody owns PRIMARY";
    }
    {
        PrimaryOwnerWindow inner(4242, true);
        inner.own();
        // The id 4242 is made up and the connection's real client is this process. Getting 4242
        // shows that the property on the ancestor comes before what the server knows about the
        // client.
        EXPECT_EQ(owner.primaryOwnerPID(), 4242) << "the ancestor's process, as with xterm's inner window";
    }
    {
        PrimaryOwnerWindow anonymous(std::nullopt, true);
        anonymous.own();
        EXPECT_EQ(owner.primaryOwnerPID(), self)
            << "no window on the way names a process: the X server's client";
    }
    // The block above has ended and its connection is closed, which gives up PRIMARY without an
    // explicit call.
    EXPECT_EQ(owner.primaryOwnerPID(), std::nullopt) << "the owner's connection closed";

    // Another program's window that states no process, as xclip's (and Java's) are.
    QProcess xclip;
    // With -quiet xclip stays in the foreground. Otherwise it would go on in a background process
    // with another id, and the one read from QProcess below would not be the owner's.
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary")});
    ASSERT_TRUE(xclip.waitForStarted(waitLimitMs));
    xclip.write("owned by xclip");
    xclip.closeWriteChannel();
    const auto xclipPID = static_cast<std::int32_t>(xclip.processId());
    EXPECT_TRUE(rig::spinUntil([&] { return owner.primaryOwnerPID() == xclipPID; }))
        << "xclip's window names no process; the X server knows its client";
    xclip.kill();
    xclip.waitForFinished(waitLimitMs);

    rig::Programs programs;
    // The shell prints one line and is then replaced by a long sleep, which keeps the terminal
    // open with that text until the test is done with it.
    const QString xterm = programs.launch(
        QStringLiteral("xterm"),
        {QStringLiteral("-geometry"), QStringLiteral("40x4+40+40"), QStringLiteral("-e"),
         QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo 'owned by xterm'; exec sleep 60")});
    ASSERT_FALSE(xterm.isEmpty());
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), xterm, QStringLiteral("20"),
                  QStringLiteral("8")});
    rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_TRUE(rig::spinUntil([&] { return owner.primaryOwnerPID() == programs.lastPID(); }))
        << "xterm owns PRIMARY through a window inside its top-level one";
}

// An override-redirect window (as a screen locker's) of this test's own connection at the top left,
// with the pointer over it.
struct PointedWindow {
    explicit PointedWindow(const char* program) : display(XOpenDisplay(nullptr)) {
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone: no frame is put round it and it stays at
        // the top left. The pointer is sent to 40,40, inside the window's 120 by 120 pixels. The
        // program's name is set before the window is mapped, so it is there at the first look.
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 120, 120, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        setProgram(program);
        XMapRaised(display, window);
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, 40, 40);
        XSync(display, False);
    }
    ~PointedWindow() { XCloseDisplay(display); }
    PointedWindow(const PointedWindow&) = delete;
    PointedWindow& operator=(const PointedWindow&) = delete;

    void setProgram(const char* program) {
        std::string name(program);
        // The hint wants pointers to writable characters, hence the copy of the name in a string.
        // Instance and class get the same text, so it does not matter which of the two is read.
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(display, window, &hint);
        XSync(display, False);
    }

    void showAgain() {
        // Hiding and showing changes the tree of top-level windows without moving the pointer or
        // the window, which is the kind of change that must make the reader forget what it kept.
        XUnmapWindow(display, window);
        XMapRaised(display, window);
        XSync(display, False);
    }

    Display* display;
    ::Window window = 0;
};

// Asked after every release: what a top-level window showed is kept, and forgotten as soon as that
// window comes, goes or is shown again.
TEST(PointerWindowDesktopTest, KeepsAWindowsApplicationUntilATopLevelWindowChanges) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    X11PointerWindow pointer;
    {
        PointedWindow window("first-program");
        EXPECT_EQ(pointer.identity(), "first-program");
        // The window's own rename goes unseen while the tree stays as it is; windows of earlier
        // tests that are still going away change it, hence a few tries.
        const auto keptOverARename = [&] {
            // Each try starts from a known state: name set back, window shown again so that the
            // old answer is dropped, and the name read once. After the rename, still getting the
            // first name means the answer was kept. If another window came or went in between, the
            // new name is read and the try proves nothing.
            window.setProgram("first-program");
            window.showAgain();
            if (pointer.identity() != "first-program") {
                return false;
            }
            window.setProgram("renamed-program");
            return pointer.identity() == "first-program";
        };
        bool kept = false;
        // Up to 20 tries with 20 ms between them, so about 400 ms for the windows of earlier tests
        // to disappear. One try in a quiet moment is enough.
        for (int attempt = 0; attempt < 20 && !kept; ++attempt) {
            kept = keptOverARename();
            if (!kept) {
                rig::spin(20);
            }
        }
        EXPECT_TRUE(kept) << "read again though the window tree did not change";
        window.showAgain();
        EXPECT_EQ(pointer.identity(), "renamed-program") << "shown again: read again";
    }
    // The first window was destroyed at the end of its block and this one lies at the same place
    // with the pointer over it, so an answer kept by position would be wrong here.
    PointedWindow other("second-program");
    EXPECT_EQ(pointer.identity(), "second-program") << "another window where the first one was";
}

// The window list asks for every window's properties at once; each must read as Xlib's own calls
// read it one by one, WM_CLASS's odd forms included, and a window gone meanwhile reads as none.
TEST(WindowFactsDesktopTest, ManyWindowsReadAtOnceReadAsXlibReadsEachOne) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom gtkAtom = XInternAtom(display, "_GTK_APPLICATION_ID", False);
    const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom extentsAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    struct Case {
        const char* name;
        std::optional<std::string> wmClass;  // raw bytes; none leaves it unset
        bool mapped;
    };
    // The strings with a NUL inside are given with their length, 12 and 13 bytes, because a string
    // built from the literal alone would end at the first NUL. An empty value and no value are
    // separate cases: the first sets the property with no bytes, the second leaves it out.
    const Case cases[] = {
        {"instance and class", std::string("xterm\0XTerm\0", 12), true},
        {"class without its NUL", std::string("zenity\0Zenity", 13), true},
        {"a lone name", std::string("lone"), true},
        {"empty", std::string(), false},
        {"no WM_CLASS", std::nullopt, false},
    };
    std::vector<unsigned long> windows;
    // Position, width, pid and one of the frame's extents all depend on the index: window 2 is at
    // 100,64 with width 102, pid 1002 and a third extent of 5. An answer matched to the wrong
    // window would show in several checks.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window =
            XCreateWindow(display, root, 40 + static_cast<int>(i) * 30, 50 + static_cast<int>(i) * 7,
                          100 + static_cast<unsigned>(i), 20, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &attributes);
        if (cases[i].wmClass) {
            XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(cases[i].wmClass->data()),
                            static_cast<int>(cases[i].wmClass->size()));
        }
        const long pid = 1000 + static_cast<long>(i);
        XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        const std::string gtk = "org.example.app" + std::to_string(i);
        XChangeProperty(display, window, gtkAtom, XInternAtom(display, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(gtk.data()),
                        static_cast<int>(gtk.size()));
        const long states[] = {static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False))};
        XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 1);
        const long extents[] = {1, 2, 3 + static_cast<long>(i), 4};
        XChangeProperty(display, window, extentsAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(extents), 4);
        if (cases[i].mapped) {
            XMapWindow(display, window);
        }
        windows.push_back(window);
    }
    // This id was valid and no longer is, as when a window closes between the listing and the
    // reading. It goes last, so the cases and the windows keep the same index.
    const Window gone = XCreateWindow(display, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, 0, nullptr);
    XDestroyWindow(display, gone);
    windows.push_back(gone);
    XSync(display, False);

    X11WindowFacts reader;
    ASSERT_TRUE(reader.isOpen());
    // Read twice, with the full facts and with the flag off. The second result is compared below
    // for the class and for the missing window, which must come out the same in both.
    const auto facts = reader.read(windows, true);
    const auto identityOnly = reader.read(windows, false);
    ASSERT_EQ(facts.size(), windows.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Window window = windows[i];
        ASSERT_TRUE(facts[i].has_value()) << cases[i].name;
        std::optional<std::string> expectedClass;
        XClassHint hint{};
        // What is expected comes from Xlib and not from the table above, so the reader has to
        // agree with it on the odd forms too. A return of zero means no class could be read, and
        // the expectation then stays empty. Xlib allocates both names, so both are freed.
        if (XGetClassHint(display, window, &hint) != 0) {
            expectedClass = hint.res_class != nullptr ? std::string(hint.res_class) : std::string();
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        EXPECT_EQ(facts[i]->wmClass, expectedClass) << cases[i].name;
        EXPECT_EQ(identityOnly[i].value_or(X11WindowFacts::Facts{}).wmClass, expectedClass) << cases[i].name;
        EXPECT_EQ(facts[i]->pids, std::vector<std::uint32_t>{1000 + static_cast<std::uint32_t>(i)});
        EXPECT_EQ(facts[i]->gtkApplicationID, "org.example.app" + std::to_string(i));
        EXPECT_EQ(facts[i]->states, std::vector<std::uint32_t>{static_cast<std::uint32_t>(
                                        XInternAtom(display, "_NET_WM_STATE_ABOVE", False))});
        EXPECT_EQ(facts[i]->frameExtents,
                  (std::vector<std::uint32_t>{1, 2, 3 + static_cast<std::uint32_t>(i), 4}));
        // These were not set on the windows of this test and must read as absent, not as something
        // left over from a neighbouring answer.
        EXPECT_TRUE(facts[i]->types.empty());
        EXPECT_FALSE(facts[i]->kdeDesktopFile.has_value());
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
        // Viewable is more than mapped: the window's parents must be mapped too. These windows lie
        // directly on the root, so for them the two come to the same.
        EXPECT_EQ(facts[i]->viewable, attributes.map_state == IsViewable) << cases[i].name;
        EXPECT_EQ(facts[i]->width, attributes.width);
        EXPECT_EQ(facts[i]->height, attributes.height);
        int x = 0;
        int y = 0;
        Window child = 0;
        // The window's corner translated to the root gives its place on the screen, which stays
        // right also for a window inside another, where the plain geometry would be relative to
        // the parent.
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        EXPECT_EQ(facts[i]->rootX, x);
        EXPECT_EQ(facts[i]->rootY, y);
    }
    EXPECT_FALSE(facts.back().has_value());
    EXPECT_FALSE(identityOnly.back().has_value());
    // The bound leaves out the last entry, which is destroyed already. Destroying it again would
    // be an X error, and Xlib's default handler ends the program on one.
    for (std::size_t i = 0; i + 1 < windows.size(); ++i) {
        XDestroyWindow(display, windows[i]);
    }
    XCloseDisplay(display);
}

// A capture asks for the frontmost application right after the gesture; the workspace answers
// from its activation watch, yet an activation the watch has not handled yet is already seen, and
// still reported to the watcher afterwards.
TEST(WorkspaceDesktopTest, AnActivationNotYetHandledIsSeenAtOnceAndStillReported) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    rig::Programs programs;
    const QString first = programs.launchXterm(QStringLiteral("first"));
    const std::int32_t firstPID = programs.lastPID();
    const QString second = programs.launchXterm(QStringLiteral("second"));
    const std::int32_t secondPID = programs.lastPID();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The window manager gives the newest window the focus in its own time: on a loaded machine
    // that came after the activation below, which then read no window for a moment.
    spinUntil([&] { return rig::activeWindowPID() == secondPID; }, 3000);
    EwmhWorkspace workspace;
    std::vector<std::int32_t> reported;
    workspace.observeActivation(
        [&](const std::optional<RunningApplication>& app) { reported.push_back(app ? app->pid : 0); });
    // The second terminal is in front when the loop begins, so activating the first and then the
    // second are both real changes.
    for (const auto& [window, pid] : {std::pair(first, firstPID), std::pair(second, secondPID)}) {
        // Blocking: the event loop does not turn, so the watch has not handled the change yet.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        // The watch has had no chance to run, so the right answer here means that the notice
        // waiting on the connection was looked at. The wait below then checks that this early look
        // did not use the notice up, and the last line that the answer stays the same once it has
        // been handled.
        EXPECT_EQ(workspace.frontmostApplication().value_or(RunningApplication{}).pid, pid);
        EXPECT_TRUE(spinUntil([&] { return !reported.empty() && reported.back() == pid; }, 2000));
        EXPECT_EQ(workspace.frontmostApplication().value_or(RunningApplication{}).pid, pid);
    }
}

// The window manager rewrites other properties of the root at every raise, the one at a gesture's
// release included: the application in front, kept from the last activation, stands without a
// question to the server.
TEST(WorkspaceDesktopTest, AnotherPropertyOfTheRootKeepsTheFrontWithoutAsking) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    rig::Programs programs;
    const QString window = programs.launchXterm(QStringLiteral("front"));
    const std::int32_t pid = programs.lastPID();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return rig::activeWindowPID() == pid; }, 3000));
    EwmhWorkspace workspace;
    // The observer does nothing, but asking for one starts the watch that keeps the front
    // application up to date. The turn of the loop after it lets the first answer settle before
    // requests are counted.
    workspace.observeActivation([](const std::optional<RunningApplication>&) {});
    spinUntil([] { return false; }, 100);
    for (int round = 0; round < 3; ++round) {
        // Blocking: the notice waits unread on the watch's connection.
        QProcess::execute(
            QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_GLIMMET_TEST_NOTE"),
             QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_GLIMMET_TEST_NOTE"),
             QString::number(round)});
        // The count is taken right before the question and compared right after it. The unread
        // notice is about a property other than the active window, so the kept answer must stand
        // and no request may go out.
        const auto before = workspace.requestsSent();
        EXPECT_EQ(workspace.frontmostApplication().value_or(RunningApplication{}).pid, pid);
        EXPECT_EQ(workspace.requestsSent(), before);
        // The notice is now handled by the loop. The next round then also checks that handling it
        // did not make the workspace drop what it had kept.
        spinUntil([] { return false; }, 50);
    }
}

}  // namespace
}  // namespace glimmet
