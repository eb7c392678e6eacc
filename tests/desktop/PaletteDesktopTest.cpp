// The command palette's window on a real X server with openbox (see run-under-xvfb), opened by a
// real global hotkey over xterm and driven by xdotool: it takes the keyboard, gives it back on
// Escape, closes on a click into xterm, and runs an entry for the text selected there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyleHints>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "app/capture/HotkeyManager.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
// Last: it brings Xlib's macros.
#include "tests/desktop/ServerPixels.h"

namespace glimmet {
namespace {

constexpr int paletteWaitMs = 10000;

const auto* const paletteEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_palette"));

bool paletteSpinUntil(const std::function<bool()>& condition) {
    return rig::spinUntil(condition, paletteWaitMs);
}

// The real window support, noting the user time of each activation request it sends.
class RecordingWindowSupport final : public FloatingWindowSupport {
  public:
    void prepareFloatingWindow(std::uint64_t nativeWindowId) override {
        real_.prepareFloatingWindow(nativeWindowId);
    }
    void activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) override {
        userTimes.push_back(userTime);
        real_.activateWindow(nativeWindowId, userTime);
    }
    bool hasInputFocus(std::uint64_t nativeWindowId) override { return real_.hasInputFocus(nativeWindowId); }
    void resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) override {
        real_.resizeAfterMap(nativeWindowId, width, height);
    }
    void mapWithFirstFrame(std::uint64_t nativeWindowId, const WindowPicture& picture,
                           const std::function<void()>& map) override {
        real_.mapWithFirstFrame(nativeWindowId, picture, map);
    }
    void releaseFirstFrame(std::uint64_t nativeWindowId) override { real_.releaseFirstFrame(nativeWindowId); }

    std::vector<std::uint32_t> userTimes;

  private:
    X11FloatingWindowSupport real_;
};

class PaletteDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        for (const char* tool : {"xdotool", "xterm", "xclip"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing (scripts/deps installs it)";
        }
        xtermWindow = programs.launchXterm(QStringLiteral("paletteword other words"));
        ASSERT_FALSE(xtermWindow.isEmpty());
        xtermPID = programs.lastPID();
        ASSERT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));

        hotkeys.onPaletteHotkeyTriggered = [this](std::uint32_t pressTime) { toggle(pressTime); };
        const HotkeyConfig chord = HotkeyManager::formatHotkey(5, 0x80000 | 0x100000);  // Ctrl+Alt+G
        ASSERT_TRUE(hotkeys.registerPalette(chord));
    }

    void TearDown() override {
        palette.dismiss(false);
        hotkeys.unregisterAll();
        rig::spin(100);
    }

    // What the coordinator does on the palette hotkey, with the text selected in xterm.
    void toggle(std::uint32_t pressTime) {
        if (palette.isVisible()) {
            palette.dismiss(true);
            return;
        }
        pressTimes.push_back(pressTime);
        palette.setActivationTime(pressTime);
        SelectionContext context;
        context.text =
            rig::runSpinning(QStringLiteral("xclip"),
                             {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")})
                .toStdString();
        context.analysis.trimmedText = context.text;
        context.analysis.characterCount = static_cast<std::int64_t>(context.text.size());
        context.analysis.lineCount = 1;
        palette.show(context, AppConfig::defaultConfig(), false, workspace.frontmostApplication(),
                     [this](const PaletteItem& item, ActionModifierState,
                            const std::optional<SelectionContext>& chosen) {
                         ranIDs.push_back(item.id);
                         // The copy executor's effect.
                         if (item.id == "copy" && chosen) {
                             QGuiApplication::clipboard()->setText(QString::fromStdString(chosen->text));
                         }
                     },
                     {});
    }

    std::optional<std::int32_t> frontPID() {
        const auto front = workspace.frontmostApplication();
        return front ? std::optional(front->pid) : std::nullopt;
    }

    bool paletteHasKeyboard() {
        return palette.isVisible() && rig::focusedWindowPID() == static_cast<std::int64_t>(getpid()) &&
               QApplication::focusWidget() == &palette.window().rootView().searchField();
    }

    rig::Programs programs;
    std::int32_t xtermPID = 0;
    QString xtermWindow;
    QtScheduler scheduler;
    QtScreenList screens;
    EwmhWorkspace workspace;
    RecordingWindowSupport windowSupport;
    XGrabHotkeys grabs;
    HotkeyManager hotkeys{grabs, scheduler};
    QuickPalettePanel palette{
        {workspace, screens, scheduler, &windowSupport, "/tmp", [](const std::string&) { return false; }}};
    std::vector<std::string> ranIDs;
    std::vector<std::uint32_t> pressTimes;
};

TEST_F(PaletteDesktopTest, TheHotkeyGivesThePaletteTheKeyboardAndEscapeGivesItBack) {
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    rig::xdotoolStep({QStringLiteral("type"), QStringLiteral("cop")});
    EXPECT_TRUE(paletteSpinUntil([&] { return palette.viewModel().query() == "cop"; }));

    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible() && frontPID() == xtermPID; }));
    EXPECT_TRUE(palette.viewModel().query().empty());

    // The hotkey again while open closes it and gives the focus back too.
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible() && frontPID() == xtermPID; }));
    EXPECT_TRUE(ranIDs.empty());
}

// Focus-stealing prevention compares the request with the focused window's last input: the
// palette asks with the server time of the key press that opened it, not a later one.
TEST_F(PaletteDesktopTest, ThePaletteAsksForTheKeyboardWithTheTimeOfTheHotkeyPress) {
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    ASSERT_EQ(pressTimes.size(), 1U);
    EXPECT_NE(pressTimes[0], 0U) << "the X server's time of the press";
    ASSERT_FALSE(windowSupport.userTimes.empty());
    for (const std::uint32_t time : windowSupport.userTimes) {
        EXPECT_EQ(time, pressTimes[0]);
    }
}

// From the palette's map on the display shows it as drawn, before the toolkit (whose loop does not
// turn here) has painted a thing.
TEST_F(PaletteDesktopTest, ThePaletteIsOnTheDisplayAsDrawnFromTheWindowManagersMap) {
    // A steady caret: the search field is drawn with it ahead of the keyboard's coming.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const auto restore =
        qScopeGuard([flashTime] { QGuiApplication::styleHints()->setCursorFlashTime(flashTime); });
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "shown again" : "first showing");
        toggle(0);
        const auto window = static_cast<unsigned long>(palette.window().winId());
        rig::ServerPixels server;
        const QDeadlineTimer deadline(paletteWaitMs);
        while (!server.isViewable(window) && !deadline.hasExpired()) {
            QThread::msleep(2);
        }
        ASSERT_TRUE(server.isViewable(window)) << "the window manager did not map the palette";
        const QImage atMap = server.of(window);
        ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
        rig::spin(300);
        const QImage painted = server.of(window);
        ASSERT_FALSE(painted.isNull());
        // The search field included: its caret is in the picture before the keyboard comes.
        EXPECT_EQ(rig::differingPixels(atMap, painted), 0);
        palette.dismiss(true);
        ASSERT_TRUE(paletteSpinUntil([&] { return !palette.isVisible(); }));
        rig::spin(100);
    }
}

TEST_F(PaletteDesktopTest, AClickIntoXtermClosesThePaletteAndTheFocusStaysThere) {
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    rig::xdotoolStep({QStringLiteral("mousemove"), QStringLiteral("--window"), xtermWindow,
                      QStringLiteral("30"), QStringLiteral("60")});
    rig::xdotoolStep({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible(); }));
    EXPECT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));
    rig::spin(300);
    EXPECT_EQ(frontPID(), xtermPID);
}

// The window manager's own switch (openbox binds Alt+Tab) grabs the keyboard, then focuses the
// window it chose: the palette closes and the focus stays there, whether the switch is quick or
// held while the grab's loss of the keyboard settles.
TEST_F(PaletteDesktopTest, AltTabClosesThePaletteAndTheFocusStaysWhereItLed) {
    for (const int heldMs : {0, 700}) {
        SCOPED_TRACE(heldMs);
        rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
        ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
        rig::xdotoolStep({QStringLiteral("keydown"), QStringLiteral("alt")});
        rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("Tab")});
        rig::spin(heldMs);
        rig::xdotoolStep({QStringLiteral("keyup"), QStringLiteral("alt")});
        EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible(); }));
        EXPECT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));
        EXPECT_TRUE(ranIDs.empty());
    }
}

// The hotkey held down while the palette shows: its grab takes the keyboard but not the focus, so
// the palette stays until the release closes it, and does not open again.
TEST_F(PaletteDesktopTest, TheHotkeyHeldWhileOpenClosesThePaletteOnceAtItsRelease) {
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    rig::xdotoolStep({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+g")});
    rig::spin(900);
    EXPECT_TRUE(palette.isVisible()) << "closed by the grab of its own hotkey";
    rig::xdotoolStep({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+g")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible() && frontPID() == xtermPID; }));
    rig::spin(300);
    EXPECT_FALSE(palette.isVisible());
    EXPECT_EQ(pressTimes.size(), 1U) << "opened again";
}

TEST_F(PaletteDesktopTest, RunningCopyForTextSelectedInXtermPutsItOnTheClipboard) {
    // A double click selects the first word (PRIMARY).
    rig::xdotoolStep({QStringLiteral("mousemove"), QStringLiteral("--window"), xtermWindow,
                      QStringLiteral("20"), QStringLiteral("8")});
    rig::xdotoolStep(
        {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_TRUE(paletteSpinUntil([&] {
        return rig::runSpinning(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                          QStringLiteral("primary")}) ==
               QStringLiteral("paletteword");
    }));
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    const auto& items = palette.viewModel().items();
    std::size_t copyRow = items.size();
    for (std::size_t i = 0; i < items.size() && i < 9; ++i) {
        if (items[i].id == "copy") {
            copyRow = i;
        }
    }
    ASSERT_LT(copyRow, 9U) << "copy is not among the quick-jump rows";
    rig::xdotoolStep({QStringLiteral("key"), QStringLiteral("ctrl+") + QString::number(copyRow + 1)});
    ASSERT_TRUE(paletteSpinUntil([&] { return !ranIDs.empty(); }));
    EXPECT_EQ(ranIDs, std::vector<std::string>{"copy"});
    EXPECT_FALSE(palette.isVisible());
    EXPECT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));
    EXPECT_EQ(rig::runSpinning(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                         QStringLiteral("clipboard")}),
              QStringLiteral("paletteword"));
}

// Activating with no user time asks the server for its time through the window: a window gone
// meanwhile never answers, and the request must not hold the main thread for it.
TEST(FloatingWindowActivationTest, AWindowGoneBeforeItsActivationHoldsNothing) {
    Display* const display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    X11FloatingWindowSupport support;
    support.activateWindow(window, 0);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace glimmet
