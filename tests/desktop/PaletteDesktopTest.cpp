// The command palette's window on a real X server with openbox (see run-under-xvfb), opened by a
// real global hotkey over xterm and driven by xdotool: it takes the keyboard, gives it back on
// Escape, closes on a click into xterm, and runs an entry for the text selected there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <memory>

#include "app/capture/HotkeyManager.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XGrabHotkeys.h"

namespace glimmet {
namespace {

constexpr int paletteWaitMs = 10000;

class PaletteApplicationEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[21] = "test_desktop_palette";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

const auto* const paletteEnvironment = ::testing::AddGlobalTestEnvironment(new PaletteApplicationEnvironment);

void paletteSpin(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

bool paletteSpinUntil(const std::function<bool()>& condition, int limitMs = paletteWaitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A helper program run while the event loop turns (it may ask this process for the clipboard).
QString paletteRun(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    paletteSpinUntil([&] { return process.state() == QProcess::NotRunning; });
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString paletteXdotool(const QStringList& arguments) {
    const QString out = paletteRun(QStringLiteral("xdotool"), arguments);
    paletteSpin(60);
    return out;
}

class PaletteDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        for (const char* tool : {"xdotool", "xterm", "xclip"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing (scripts/deps installs it)";
        }
        xterm.start(QStringLiteral("xterm"),
                    {QStringLiteral("-geometry"), QStringLiteral("60x6+40+40"), QStringLiteral("-e"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("echo 'paletteword other words'; exec sleep 300")});
        ASSERT_TRUE(xterm.waitForStarted(paletteWaitMs));
        xtermPID = static_cast<std::int32_t>(xterm.processId());
        ASSERT_TRUE(paletteSpinUntil([&] {
            xtermWindow = paletteRun(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(xtermPID)})
                              .section(QLatin1Char('\n'), 0, 0);
            return !xtermWindow.isEmpty();
        }));
        paletteXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermWindow});
        paletteSpin(300);
        ASSERT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));

        hotkeys.onPaletteHotkeyTriggered = [this] { toggle(); };
        const HotkeyConfig chord = HotkeyManager::formatHotkey(5, 0x80000 | 0x100000);  // Ctrl+Alt+G
        ASSERT_TRUE(hotkeys.registerPalette(chord));
    }

    void TearDown() override {
        palette.dismiss(false);
        hotkeys.unregisterAll();
        xterm.kill();
        xterm.waitForFinished(paletteWaitMs);
        paletteSpin(100);
    }

    // What the coordinator does on the palette hotkey, with the text selected in xterm.
    void toggle() {
        if (palette.isVisible()) {
            palette.dismiss(true);
            return;
        }
        SelectionContext context;
        context.text =
            paletteRun(QStringLiteral("xclip"),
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
        return palette.isVisible() && frontPID() == static_cast<std::int32_t>(getpid()) &&
               QApplication::focusWidget() == &palette.window().rootView().searchField();
    }

    QProcess xterm;
    std::int32_t xtermPID = 0;
    QString xtermWindow;
    QtScheduler scheduler;
    QtScreenList screens;
    EwmhWorkspace workspace;
    X11FloatingWindowSupport windowSupport;
    XGrabHotkeys grabs;
    HotkeyManager hotkeys{grabs, scheduler};
    QuickPalettePanel palette{
        {workspace, screens, scheduler, &windowSupport, "/tmp", [](const std::string&) { return false; }}};
    std::vector<std::string> ranIDs;
};

TEST_F(PaletteDesktopTest, TheHotkeyGivesThePaletteTheKeyboardAndEscapeGivesItBack) {
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    paletteXdotool({QStringLiteral("type"), QStringLiteral("cop")});
    EXPECT_TRUE(paletteSpinUntil([&] { return palette.viewModel().query() == "cop"; }));

    paletteXdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible() && frontPID() == xtermPID; }));
    EXPECT_TRUE(palette.viewModel().query().empty());

    // The hotkey again while open closes it and gives the focus back too.
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible() && frontPID() == xtermPID; }));
    EXPECT_TRUE(ranIDs.empty());
}

TEST_F(PaletteDesktopTest, AClickIntoXtermClosesThePaletteAndTheFocusStaysThere) {
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    paletteXdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), xtermWindow,
                    QStringLiteral("30"), QStringLiteral("60")});
    paletteXdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(paletteSpinUntil([&] { return !palette.isVisible(); }));
    EXPECT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));
    paletteSpin(300);
    EXPECT_EQ(frontPID(), xtermPID);
}

TEST_F(PaletteDesktopTest, RunningCopyForTextSelectedInXtermPutsItOnTheClipboard) {
    // A double click selects the first word (PRIMARY).
    paletteXdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), xtermWindow,
                    QStringLiteral("20"), QStringLiteral("8")});
    paletteXdotool(
        {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_TRUE(paletteSpinUntil([&] {
        return paletteRun(QStringLiteral("xclip"),
                          {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")}) ==
               QStringLiteral("paletteword");
    }));
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+g")});
    ASSERT_TRUE(paletteSpinUntil([&] { return paletteHasKeyboard(); }));
    const auto& items = palette.viewModel().items();
    std::size_t copyRow = items.size();
    for (std::size_t i = 0; i < items.size() && i < 9; ++i) {
        if (items[i].id == "copy") {
            copyRow = i;
        }
    }
    ASSERT_LT(copyRow, 9U) << "copy is not among the quick-jump rows";
    paletteXdotool({QStringLiteral("key"), QStringLiteral("ctrl+") + QString::number(copyRow + 1)});
    ASSERT_TRUE(paletteSpinUntil([&] { return !ranIDs.empty(); }));
    EXPECT_EQ(ranIDs, std::vector<std::string>{"copy"});
    EXPECT_FALSE(palette.isVisible());
    EXPECT_TRUE(paletteSpinUntil([&] { return frontPID() == xtermPID; }));
    EXPECT_EQ(paletteRun(QStringLiteral("xclip"),
                         {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}),
              QStringLiteral("paletteword"));
}

}  // namespace
}  // namespace glimmet
