/*
 * Drives a real CommandPaletteWindow against a fake screen list and fake window support. It covers
 * the translation of Qt key events, the work done at each showing, the choice between a
 * see-through and an opaque native window, and the path of a key from the handler to the search
 * field. Showing is followed by processEvents where a test depends on work that runs from the
 * event loop. The counters of MappedWindowRefresh and the lists in the fake support tell what
 * happened.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <vector>

#include "app/panels/CommandPaletteWindow.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/ui/MappedWindowRefresh.h"

namespace glimmet {
namespace {

TEST(CommandPaletteWindowTest, ReadsQtKeysAsThePaletteKeys) {
    using Key = PaletteKeyPress::Key;
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        QString text;
        Key key;
        std::string characters;
        bool ctrl;
        bool super;
    };
    // The text Qt delivers is not always the character wanted: Ctrl+P arrives as the control code
    // \x10 and must read as "p", and Ctrl+5 arrives with no text and must read as "5". Escape and
    // Return keep their control characters. Qt's Meta modifier is reported as super, and Shift
    // with Alt must set neither ctrl nor super.
    const Case cases[] = {
        {Qt::Key_Down, Qt::NoModifier, "", Key::downArrow, "", false, false},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", Key::escape, "\x1b", false, false},
        {Qt::Key_P, Qt::ControlModifier, "\x10", Key::p, "p", true, false},
        {Qt::Key_N, Qt::MetaModifier, "n", Key::n, "n", false, true},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", Key::keypadEnter, "\r", false, false},
        {Qt::Key_5, Qt::ControlModifier, "", Key::other, "5", true, false},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, "\r", Key::returnKey, "\r", false, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, c.text);
        const PaletteKeyPress press = CommandPaletteWindow::keyPress(event, false);
        EXPECT_EQ(press.key, c.key) << c.qtKey;
        EXPECT_EQ(press.characters, c.characters) << c.qtKey;
        EXPECT_EQ(press.ctrl, c.ctrl) << c.qtKey;
        EXPECT_EQ(press.super, c.super) << c.qtKey;
    }
    // The loop passes false for composing and does not look at shift or alt, so those three flags
    // are checked here together.
    const QKeyEvent shiftAlt(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier, "\r");
    const PaletteKeyPress press = CommandPaletteWindow::keyPress(shiftAlt, true);
    EXPECT_TRUE(press.shift && press.alt && press.composing);
}

// A palette window with fakes around it.
struct PaletteWindowRig {
    QuickPaletteViewModel model{"/home/user", [](const std::string&) { return false; }};
    FakeScreenList screens;
    FakeFloatingWindowSupport support;
    // Declared last because it is given the three members above: members are built in order of
    // declaration and destroyed in reverse, so the window goes first.
    CommandPaletteWindow window{model, screens, &support, {}, {}};

    // Finds the helper through the QObject tree, so it must be a child of the window. The result
    // is null when there is none, which is why the tests assert it before use.
    MappedWindowRefresh* refresh() { return window.findChild<MappedWindowRefresh*>(); }
};

TEST(CommandPaletteWindowTest, EachShowingHasTheCompositorLookAtTheWindowAgain) {
    PaletteWindowRig rig;
    auto& window = rig.window;
    auto& support = rig.support;
    MappedWindowRefresh* const refresh = rig.refresh();
    ASSERT_NE(refresh, nullptr);
    // The second round shows that the refresh belongs to every showing and not just to the first
    // one after the window was made.
    for (int showing = 1; showing <= 2; ++showing) {
        window.makeKeyAndOrderFront();
        QCoreApplication::processEvents();
        EXPECT_EQ(refresh->refreshes(), showing);
        // It does not fade in: its size changes once as well, after the map.
        EXPECT_EQ(support.resizedAfterMap,
                  std::vector<std::uint64_t>(static_cast<std::size_t>(showing), window.winId()));
        // Stays at one in the second round too: hiding and showing again must not prepare the same
        // native window twice.
        EXPECT_EQ(support.prepared.size(), 1U)
            << "no window manager drops the states of a window it does not manage";
        window.orderOut();
        QCoreApplication::processEvents();
    }
}

// See-through (a window of 32 bits a pixel) only under a compositor: without one the window is
// opaque and cut to its panel, which the window manager maps sooner. A change while the window
// shows takes effect with a new native window before its next showing, never while it shows.
TEST(CommandPaletteWindowTest, ItsWindowIsSeeThroughOnlyUnderACompositor) {
    PaletteWindowRig rig;
    auto& window = rig.window;
    MappedWindowRefresh* const refresh = rig.refresh();
    ASSERT_NE(refresh, nullptr);
    // Asks for the window handle at each call instead of keeping it, since a renewal may replace
    // the native window between two checks.
    const auto alpha = [&window] { return window.windowHandle()->requestedFormat().alphaBufferSize(); };

    window.setCompositing(false);
    window.makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    // An alpha size nobody asked for is -1 in QSurfaceFormat, so both that and 0 count as no alpha
    // channel.
    EXPECT_LE(alpha(), 0);
    EXPECT_FALSE(window.mask().isEmpty()) << "cut to its panel";

    // The change is only remembered here. Hiding and showing again applies it, and the renewal
    // count then goes from 0 to 1.
    window.setCompositing(true);
    EXPECT_EQ(refresh->renewals(), 0) << "not while it shows";
    window.orderOut();
    window.makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh->renewals(), 1);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(alpha(), 8);
    EXPECT_TRUE(window.mask().isEmpty());

    // This time the change comes while the window is hidden; it too costs one renewal, at the next
    // showing.
    window.orderOut();
    window.setCompositing(false);
    window.makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh->renewals(), 2);
    EXPECT_LE(alpha(), 0);
    window.orderOut();
}

// Told of the screen's compositor when it is built, before anything made its window: the window
// its prewarm makes is the one that shows, prepared once.
TEST(CommandPaletteWindowTest, TheWindowDrawnAheadIsTheOneThatShows) {
    for (const bool compositing : {false, true}) {
        PaletteWindowRig rig;
        auto& window = rig.window;
        window.setCompositing(compositing);
        window.drawUnseen();
        // winId() itself creates a native window when there is none, so it is read only after
        // drawUnseen has had its chance to make one.
        const WId made = window.winId();
        window.makeKeyAndOrderFront();
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.refresh()->renewals(), 0) << compositing;
        // An unchanged id proves that no second native window replaced the one drawn ahead.
        EXPECT_EQ(window.winId(), made) << compositing;
        EXPECT_EQ(window.testAttribute(Qt::WA_TranslucentBackground), compositing);
        EXPECT_EQ(rig.support.prepared.size(), 1U) << compositing;
        window.orderOut();
    }
}

TEST(CommandPaletteWindowTest, TheHandlerSeesKeysBeforeTheSearchField) {
    QuickPaletteViewModel model{"/home/user", [](const std::string&) { return false; }};
    FakeScreenList screens;
    FakeFloatingWindowSupport support;
    CommandPaletteWindow window(model, screens, &support, {}, {});
    std::vector<PaletteKeyPress::Key> seen;
    // Returning true keeps the key from the search field, false lets it through. Only the down
    // arrow is consumed, so typing "ab" still fills the field.
    window.setKeyHandler([&seen](const PaletteKeyPress& key) {
        seen.push_back(key.key);
        return key.key == PaletteKeyPress::Key::downArrow;
    });
    window.setFrame({438, 263, 564, 446});
    // The frame counts y upwards from the bottom of the screen and Qt counts downwards from the
    // top. On a screen 900 high, a panel at y 263 with height 446 has its top at 900 - 263 - 446 =
    // 191.
    EXPECT_EQ(window.geometry(), QRect(438, 900 - 263 - 446, 564, 446));
    window.makeKeyAndOrderFront();
    EXPECT_EQ(support.prepared.size(), 1U);
    // Once, after the map: a window no window manager manages takes the focus itself, once viewable.
    EXPECT_EQ(support.activated.size(), 1U);
    QLineEdit& field = window.rootView().searchField();
    QTest::keyClick(&field, Qt::Key_Down);
    QTest::keyClicks(&field, "ab");
    EXPECT_EQ(field.text(), "ab");
    ASSERT_GE(seen.size(), 3U);
    EXPECT_EQ(seen[0], PaletteKeyPress::Key::downArrow);
    // Without a handler every key reaches the field.
    window.setKeyHandler({});
    QTest::keyClicks(&field, "c");
    EXPECT_EQ(field.text(), "abc");
    int resigned = 0;
    window.setResignKeyHandler([&resigned] { ++resigned; });
    // Sent by hand and handled before sendEvent returns, so the count can be checked at once.
    // After orderOut the same event must not reach the handler: hiding the palette is not to be
    // reported as losing the focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_EQ(resigned, 1);
    window.orderOut();
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_EQ(resigned, 1);
}

}  // namespace
}  // namespace glimmet
