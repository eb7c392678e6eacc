// The program from a selection in another program to the capsule, on a real X server with a window
// manager and the accessibility bus (see run-under-xvfb). With GLIMMET_SHOTS set, each test saves
// a screenshot of the screen there.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>

#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/ProcessSignalAssertions.h"
#include "tests/desktop/ProcessSignals.h"

namespace glimmet {
namespace {

// Upper limit in milliseconds for a process to start or end, and the default limit for the capsule
// to appear. Qt's waits return as soon as their event happens, so a larger value costs time only
// when something fails.
constexpr int coordinatorWaitMs = 10000;

// Registered while the globals are initialised, so it is in place before the tests run; googletest
// takes ownership and deletes it. The tests need the QGuiApplication for the screen they grab.
const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QGuiApplication>("test_desktop_coordinator"));

// A window's place and size in pixels on the screen. The zeros are only starting values:
// geometryOf hands out a geometry once all four fields have been read.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Reads the NAME=value lines that xdotool prints in shell form. "X=200" sets x to 200, while lines
// with other names are passed over.
std::optional<WindowGeometry> geometryOf(const QString& window) {
    const QString shell =
        rig::xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    WindowGeometry geometry;
    int found = 0;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        // Section 1 is the text after the first equals sign. A line without one gives an empty
        // value, which is never used because none of the prefixes below match it.
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X="))) {
            geometry.x = value.toInt();
            ++found;
        } else if (line.startsWith(QLatin1String("Y="))) {
            geometry.y = value.toInt();
            ++found;
        } else if (line.startsWith(QLatin1String("WIDTH="))) {
            geometry.width = value.toInt();
            ++found;
        } else if (line.startsWith(QLatin1String("HEIGHT="))) {
            geometry.height = value.toInt();
            ++found;
        }
    }
    // Failed or cut-off output leaves the count below four, so callers get no value instead of a
    // window that seems to lie at 0,0.
    return found == 4 ? std::optional(geometry) : std::nullopt;
}

// Switches the accessibility status on the session bus. Tests that need it call this before they
// start the programs that are to use the bus, and switch it off again at their end.
void setAccessibilityBusEnabled(bool enabled) {
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // The Set method of the D-Bus properties interface takes the interface name, the property name
    // and a variant. Without the QDBusVariant around it the boolean would go out as a plain
    // boolean and the signature would not match.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    // The call blocks until an answer, an error or a timeout, so whatever a test starts next comes
    // after this request.
    QDBusConnection::sessionBus().call(set);
}

// Starts and stops the real programs and looks at their windows from outside with X tools.
// Googletest makes a new fixture object for each test, so the configuration folder, the log and
// the process list are not shared between tests.
class CoordinatorDesktopTest : public ::testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, so no program is started without a
    // display or a configuration folder.
    void SetUp() override {
        ASSERT_TRUE(configHome.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    }

    // Ends what a test left running, either because an assertion cut it short or because the
    // helper does not stop by itself, as with an xterm that sleeps for 300 seconds. Waiting after
    // the kill keeps a QProcess from being destroyed while its process still runs.
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(coordinatorWaitMs);
            }
        }
    }

    // The fixture owns the process and the caller gets a reference. The reference stays valid when
    // later calls grow the vector, because only the unique_ptr moves and not the QProcess it
    // points to.
    QProcess& startProcess(const QString& program, const QStringList& arguments, bool glimmet = false) {
        auto process = std::make_unique<QProcess>();
        if (glimmet) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Every Glimmet process of one test gets the same temporary folder, so a second launch
            // sees the same configuration as the first, and the user's own stays out of the test.
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
            // Points the update URL at the local machine instead of a server on the network.
            env.insert(QStringLiteral("GLIMMET_UPDATE_URL"),
                       QStringLiteral("http://127.0.0.1:9/latest.json"));
            process->setProcessEnvironment(env);
        }
        process->start(program, arguments);
        // A fatal assertion needs a function that returns void, so this one only records the
        // failure. The process is stored and returned in either case.
        EXPECT_TRUE(process->waitForStarted(coordinatorWaitMs));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // Glimmet at login: no window of its own until a selection calls the capsule.
    QProcess& startGlimmet() {
        QProcess& glimmet =
            startProcess(QStringLiteral(GLIMMET_BINARY), {QStringLiteral("--autostart")}, true);
        // Waits for the log line because a selection made before the coordinator runs could go
        // unnoticed. Each read drains the pipe, so the pieces are joined first: a line that
        // arrives in two halves is still found.
        EXPECT_TRUE(rig::spinUntil([&] {
            glimmetLog += glimmet.readAllStandardError();
            return glimmetLog.contains("Selection coordinator started");
        })) << glimmetLog.toStdString();
        return glimmet;
    }

    // Polls for a visible window of the process and returns its id as xdotool prints it, or an
    // empty string when none appears in time. Of several ids, such as "123" and "456" on two
    // lines, the first is taken.
    QString windowOf(const QProcess& process) {
        QString window;
        rig::spinUntil([&] {
            window = rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(process.processId())})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        });
        return window;
    }

    // The capsule is the only window the program shows after an autostart.
    QString capsuleOf(const QProcess& glimmet, int limitMs = coordinatorWaitMs) {
        // Stays empty when the limit passes, which callers read as no capsule. The search goes by
        // process and not by title, so it depends on the program having no other visible window.
        QString window;
        rig::spinUntil(
            [&] {
                window = rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(glimmet.processId())})
                             .section(QLatin1Char('\n'), 0, 0);
                return !window.isEmpty();
            },
            limitMs);
        return window;
    }

    // True once the process has no visible window left. The search does not tell the capsule from
    // other windows, which is why the palette tests can use it for the palette as well.
    bool capsuleGone(QProcess& glimmet) {
        // An ended program shows no capsule either, and that is no answer.
        if (glimmet.state() == QProcess::NotRunning) {
            ADD_FAILURE() << "Glimmet had ended: "
                          << (glimmetLog + glimmet.readAllStandardError()).toStdString();
            return false;
        }
        return rig::spinUntil([&] {
            return rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(glimmet.processId())})
                .isEmpty();
        });
    }

    // The window manager's idea of the active window, which is not the same as the X input focus:
    // an unmanaged window can hold the focus without being named here. The id has the same form as
    // in windowOf, so the two compare as strings.
    static QString activeWindow() { return rig::xdotool({QStringLiteral("getactivewindow")}); }

    static QString clipboardText() {
        return rig::runSpinning(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                          QStringLiteral("clipboard"), QStringLiteral("-o")});
    }

    // On X the text of a selection is served by its owner on request, so an xclip process has to
    // claim the clipboard and answer for it.
    void setClipboard(const QByteArray& text) {
        QProcess& owner = startProcess(QStringLiteral("xclip"),
                                       {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        owner.write(text);
        // xclip reads its input to the end before it claims the selection, so without this close
        // it would keep waiting for more.
        owner.closeWriteChannel();
        // The claim happens in another process some time after the write, so the clipboard is read
        // back until the text is there.
        ASSERT_TRUE(rig::spinUntil([&] { return clipboardText() == QString::fromUtf8(text); }));
    }

    // Without GLIMMET_SHOTS this does nothing. With it set to "shots", the name "capsule-gtk" is
    // saved as shots/capsule-gtk.png.
    static void screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("GLIMMET_SHOTS");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        // Window 0 stands for the whole screen, so the capsule is seen together with the program
        // behind it. The file name's ending selects the PNG format.
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + ".png");
    }

    // The process must still be running when this is called, as waitForFinished returns false for
    // one that has already finished. A process that SIGTERM kills outright counts as a crash exit,
    // so true means that the program handled the signal and returned 0.
    static bool exitsCleanly(QProcess& process) {
        return process.waitForFinished(coordinatorWaitMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // Declared before the processes and so destroyed after them: the folder outlives every process
    // that uses it.
    QTemporaryDir configHome;
    // Standard error collected so far. Reading drains the pipe, so failure messages join this with
    // whatever has arrived since.
    QByteArray glimmetLog;
    // Owns every process a test starts. Nothing is removed before the fixture goes, so references
    // and pointers to the entries hold for the whole test.
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The capsule is called three times on the same word: a key closes it the first time, a click
// elsewhere the second, and the third time the program is told to quit while it is up.
TEST_F(CoordinatorDesktopTest, ADoubleClickInXtermShowsTheCapsuleBesideItAndKeysAndClicksCloseIt) {
    // A known text on the clipboard lets each round check that capturing the selection left the
    // clipboard as it was.
    setClipboard("the user's clipboard");
    QProcess& glimmet = startGlimmet();
    // The size is 60 columns by 6 rows, the position 200,300 in pixels. The sleep keeps the shell,
    // and with it the window, open after the text is printed.
    QProcess& xterm = startProcess(QStringLiteral("xterm"),
                                   {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"),
                                    QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("echo 'selectme selectme selectme'; exec sleep 300")});
    const QString terminal = windowOf(xterm);
    ASSERT_FALSE(terminal.isEmpty());
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    rig::spin(300);
    // Read once, after the window is active, and used for both rounds, as nothing in the test
    // moves the terminal.
    const auto terminalFrame = geometryOf(terminal);
    ASSERT_TRUE(terminalFrame);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The position is relative to the terminal window and lies in the first word of its first
        // row.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("20"),
                      QStringLiteral("8")});
        // The two presses are 80 ms apart, close enough for xterm to take them as a double click
        // and select the word.
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        const QString capsule = capsuleOf(glimmet);
        ASSERT_FALSE(capsule.isEmpty()) << (glimmetLog + glimmet.readAllStandardError()).toStdString();
        const auto frame = geometryOf(capsule);
        ASSERT_TRUE(frame);
        // Beside the word: horizontally over it, just above or below its line.
        const int wordX = terminalFrame->x + 20;
        // With the terminal at 200,320 the word counts as being at 220,328. A capsule 100 wide at
        // x 170 has its centre at 220, right over it; the check below allows the centre to be less
        // than one capsule width off to either side.
        const int wordY = terminalFrame->y + 8;
        EXPECT_LT(std::abs(frame->x + frame->width / 2 - wordX), frame->width) << frame->x;
        EXPECT_LT(std::abs(frame->y + frame->height / 2 - wordY), 120) << frame->y;
        EXPECT_EQ(activeWindow(), terminal) << "the capsule takes no focus";
        EXPECT_EQ(clipboardText(), QStringLiteral("the user's clipboard"));
        // The key goes to the window with the focus. That is the terminal, since the capsule took
        // none, so this round also covers typing on while the capsule is up.
        if (round == 0) {
            screenshot(QStringLiteral("capsule-xterm"));
            // A key press in the terminal closes it.
            rig::xdotool({QStringLiteral("key"), QStringLiteral("x")});
        } else {
            // A click elsewhere closes it.
            rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("900"),
                          QStringLiteral("click"), QStringLiteral("1")});
        }
        EXPECT_TRUE(capsuleGone(glimmet));
        rig::spin(600);  // past the double-click interval
    }
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("20"),
                  QStringLiteral("8")});
    rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_FALSE(capsuleOf(glimmet).isEmpty());
    // Quitting while it shows.
    ASSERT_TRUE(rig::signalStillRunning(glimmet, SIGTERM));
    EXPECT_TRUE(exitsCleanly(glimmet)) << glimmet.readAllStandardError().toStdString();
}

// Covers a program that claims the selection only after Glimmet has seen the mouse release.
// Stopping xterm around the release makes that delay certain instead of a matter of luck.
TEST_F(CoordinatorDesktopTest, ADragThatXtermHandlesLateStillShowsTheCapsule) {
    QProcess& glimmet = startGlimmet();
    QProcess& xterm = startProcess(QStringLiteral("xterm"),
                                   {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"),
                                    QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("echo 'dragged words here'; exec sleep 300")});
    const QString terminal = windowOf(xterm);
    ASSERT_FALSE(terminal.isEmpty());
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    rig::spin(300);
    const auto xtermPID = static_cast<pid_t>(xterm.processId());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Another program holds PRIMARY; xterm takes it only when it handles the release, which
        // here comes 40 ms after the program saw it: long after the capture began, and well inside
        // its wait for the claim even when a sanitizer slows this test and the program.
        QProcess& owner =
            startProcess(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")});
        owner.write("older text");
        owner.closeWriteChannel();
        // The older text must be in place before the drag, so that a change of PRIMARY afterwards
        // can only follow it.
        ASSERT_TRUE(
            rig::spinUntil([] { return rig::selectionText(QStringLiteral("primary")) == "older text"; }));
        // Pressing at x 8 and moving to x 110 in the same row drags across about 100 pixels of
        // text. The button stays down until the release further below.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("8"),
                      QStringLiteral("8"), QStringLiteral("mousedown"), QStringLiteral("1")});
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal,
                      QStringLiteral("110"), QStringLiteral("8")});
        // Gives xterm time to handle the motion before it is stopped, so that the release is what
        // remains for it to handle late.
        rig::spin(200);
        // A stopped process reads no events. The X server still takes the release and delivers it
        // to others, while xterm's copy waits until SIGCONT.
        ASSERT_TRUE(rig::signalProcess(xtermPID, SIGSTOP)) << "xterm had ended";
        rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        rig::spin(40);
        rig::signalProcess(xtermPID, SIGCONT);
        ASSERT_FALSE(capsuleOf(glimmet).isEmpty())
            << (glimmetLog + glimmet.readAllStandardError()).toStdString();
        // Shows that xterm really took the selection over in this round, so the capsule was not
        // called for the older text alone.
        EXPECT_NE(rig::selectionText(QStringLiteral("primary")), QStringLiteral("older text"));
        // A click elsewhere closes it.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("900"),
                      QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(capsuleGone(glimmet));
        rig::spin(600);
    }
    ASSERT_TRUE(rig::signalStillRunning(glimmet, SIGTERM));
    EXPECT_TRUE(exitsCleanly(glimmet));
}

TEST_F(CoordinatorDesktopTest, ADragInAGtkTextViewShowsTheCapsuleAtTheSelection) {
    // Comes before both programs start, so each of them finds accessibility switched on.
    setAccessibilityBusEnabled(true);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("text.txt"));
    {
        // The file is closed, and its text written out, when the block around it ends. That has to
        // happen before zenity opens it by name.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Glimmet reads this line and shows its capsule");
    }
    QProcess& glimmet = startGlimmet();
    QProcess& zenity = startProcess(
        QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                   QStringLiteral("--filename=") + file, QStringLiteral("--width"),
                                   QStringLiteral("600"), QStringLiteral("--height"), QStringLiteral("300")});
    const QString view = windowOf(zenity);
    ASSERT_FALSE(view.isEmpty());
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), view});
    rig::spin(800);
    const auto viewFrame = geometryOf(view);
    ASSERT_TRUE(viewFrame);

    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), view, QStringLiteral("20"),
                  QStringLiteral("20")});
    rig::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), view, QStringLiteral("160"),
                  QStringLiteral("20")});
    rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QString capsule = capsuleOf(glimmet);
    ASSERT_FALSE(capsule.isEmpty()) << (glimmetLog + glimmet.readAllStandardError()).toStdString();
    const auto frame = geometryOf(capsule);
    ASSERT_TRUE(frame);
    // The drag runs from x 20 to x 160, so its middle is at 90. With the view at x 100 the
    // capsule's centre is compared with 190.
    const int selectionX = viewFrame->x + 90;
    const int selectionY = viewFrame->y + 20;
    EXPECT_LT(std::abs(frame->x + frame->width / 2 - selectionX), frame->width) << frame->x;
    EXPECT_LT(std::abs(frame->y + frame->height / 2 - selectionY), 150) << frame->y;
    EXPECT_EQ(activeWindow(), view);
    screenshot(QStringLiteral("capsule-gtk"));
    ASSERT_TRUE(rig::signalStillRunning(glimmet, SIGTERM));
    EXPECT_TRUE(exitsCleanly(glimmet));
    setAccessibilityBusEnabled(false);
}

// The quit has to get through while the program waits for another program's answers, and the
// capture under way must not be finished first.
TEST_F(CoordinatorDesktopTest, QuittingWhileASelectionReadWaitsOnAnApplicationEndsCleanly) {
    setAccessibilityBusEnabled(true);
    QProcess& glimmet = startGlimmet();
    // Each of its answers takes 60 ms: a whole read takes more than a second.
    QProcess& peer = startProcess(QStringLiteral(GLIMMET_SLOW_PEER), {QStringLiteral("--answer-ms=60")});
    ASSERT_TRUE(rig::spinUntil([&] { return peer.readAllStandardOutput().contains("ready"); }));
    const QString window = windowOf(peer);
    ASSERT_FALSE(window.isEmpty());
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});

    // A second launch of the same binary, with the trigger link as its argument. It gets the same
    // configuration folder and is expected to end by itself while the first process keeps running.
    QProcess& trigger =
        startProcess(QStringLiteral(GLIMMET_BINARY), {QStringLiteral("glimmet://trigger")}, true);
    ASSERT_TRUE(trigger.waitForFinished(coordinatorWaitMs));
    // At 60 ms an answer, about five answers fit into 300 ms. The read has therefore begun but is
    // far from the second it needs when the signal comes.
    rig::spin(300);
    ASSERT_TRUE(rig::signalStillRunning(glimmet, SIGTERM));
    EXPECT_TRUE(exitsCleanly(glimmet)) << glimmet.readAllStandardError().toStdString();
    // The text streamed above is evaluated only when that check fails, so after a clean exit the
    // rest of the log is still here to be read.
    glimmetLog += glimmet.readAllStandardError();
    EXPECT_FALSE(glimmetLog.contains("Captured")) << "the read was still running at the quit";
    setAccessibilityBusEnabled(false);
}

// The command palette of the program over xterm: its hotkey (Ctrl+Alt+C by default) captures the
// selection and opens the palette with the keyboard.
class PaletteProgramDesktopTest : public CoordinatorDesktopTest {
  protected:
    // Glimmet runs before xterm opens, and each test begins with xterm active and a known
    // clipboard text, which the copy tests rely on to see a change.
    void SetUp() override {
        CoordinatorDesktopTest::SetUp();
        setClipboard("the user's clipboard");
        glimmet = &startGlimmet();
        xterm = &startProcess(QStringLiteral("xterm"),
                              {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"),
                               QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("echo 'paletteword other words'; exec sleep 300")});
        terminal = windowOf(*xterm);
        ASSERT_FALSE(terminal.isEmpty());
        rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
        // The hotkey acts on what is in front, so the window manager must already report xterm as
        // active.
        ASSERT_TRUE(rig::spinUntil([&] { return activeWindow() == terminal; }));
    }

    // Sent without a window argument, so the keys arrive as if typed on the keyboard and can set
    // off a global hotkey.
    void pressPaletteHotkey() { rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}); }

    // The palette, the program's window, has the keyboard.
    bool paletteHasKeyboard() { return rig::focusedWindowPID() == glimmet->processId(); }

    // Asks for both at once: xterm is active again and no window of the program is visible. The
    // active window is checked first because capsuleGone does its own waiting.
    bool focusBackInXterm() {
        return rig::spinUntil([&] { return activeWindow() == terminal && capsuleGone(*glimmet); });
    }

    std::string programLog() { return (glimmetLog + glimmet->readAllStandardError()).toStdString(); }

    // Double-clicks the first word in xterm, then runs the palette's copy entry on it.
    void copyTheXtermWordThroughThePalette() {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("20"),
                      QStringLiteral("8")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        // Makes sure that xterm has selected exactly the first word before the hotkey captures it.
        ASSERT_TRUE(
            rig::spinUntil([] { return rig::selectionText(QStringLiteral("primary")) == "paletteword"; }));
        // The double click also called the capsule; the palette replaces it.
        rig::spin(600);
        pressPaletteHotkey();
        ASSERT_TRUE(rig::spinUntil([&] { return paletteHasKeyboard(); })) << programLog();
        // The typed text goes to the palette, which has the keyboard. The pause after it lets the
        // list follow before Return runs the entry.
        rig::xdotool({QStringLiteral("type"), QStringLiteral("copy")});
        rig::spin(300);
        rig::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(focusBackInXterm());
        // The clipboard held another text since SetUp, so finding the word there shows that the
        // entry copied it. It is polled, as the copy may land after the palette has closed.
        EXPECT_TRUE(rig::spinUntil([] { return clipboardText() == QStringLiteral("paletteword"); }))
            << clipboardText().toStdString() << "\n"
            << programLog();
    }

    // Both pointers are borrowed from the fixture's process list and are set in SetUp.
    QProcess* glimmet = nullptr;
    QProcess* xterm = nullptr;
    QString terminal;
};

TEST_F(PaletteProgramDesktopTest, TheHotkeyOpensThePaletteWithTheKeyboardAndEscapeGivesItBack) {
    pressPaletteHotkey();
    ASSERT_TRUE(rig::spinUntil([&] { return paletteHasKeyboard(); })) << programLog();
    screenshot(QStringLiteral("palette-xterm"));
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(focusBackInXterm());
    // xterm's activation reaches the capture a moment later and drops a capture begun before it.
    rig::spin(500);

    // The hotkey again while it is open closes it and gives the focus back too.
    pressPaletteHotkey();
    ASSERT_TRUE(rig::spinUntil([&] { return paletteHasKeyboard(); })) << programLog();
    // Leaves a gap between opening and closing, so that the second press meets a palette that is
    // fully open.
    rig::spin(300);
    pressPaletteHotkey();
    EXPECT_TRUE(focusBackInXterm()) << programLog();
}

TEST_F(PaletteProgramDesktopTest, AClickIntoXtermClosesThePaletteAndTheFocusStaysThere) {
    pressPaletteHotkey();
    ASSERT_TRUE(rig::spinUntil([&] { return paletteHasKeyboard(); })) << programLog();
    // A point inside the terminal window, below the first row.
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("30"),
                  QStringLiteral("60")});
    rig::xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(focusBackInXterm());
    rig::spin(300);
    // Checked a second time after the pause, to catch a focus that is handed on late, once the
    // palette has closed.
    EXPECT_EQ(activeWindow(), terminal);
}

// The palette's window is one no window manager manages (mapped with its picture at once): no
// frame, in no client list, yet it holds the keyboard focus itself, and Escape hands the focus back
// to xterm through the window manager.
TEST_F(PaletteProgramDesktopTest, ThePaletteHoldsTheFocusUnmanagedAndEscapeHandsItBack) {
    pressPaletteHotkey();
    ASSERT_TRUE(rig::spinUntil([&] { return paletteHasKeyboard(); })) << programLog();
    // Asks for the X focus, since getactivewindow would name a managed window and not the palette.
    const QString palette = rig::xdotool({QStringLiteral("getwindowfocus")});
    ASSERT_FALSE(palette.isEmpty());
    const QString info = rig::runSpinning(QStringLiteral("xwininfo"), {QStringLiteral("-id"), palette});
    EXPECT_TRUE(info.contains(QStringLiteral("Override Redirect State: yes"))) << info.toStdString();
    const QString tree = rig::runSpinning(QStringLiteral("xwininfo"),
                                          {QStringLiteral("-tree"), QStringLiteral("-id"), palette});
    // A window manager that draws frames puts a managed window inside one of its own. A window
    // directly under the root therefore has no frame.
    EXPECT_TRUE(
        tree.contains(QRegularExpression(QStringLiteral("Parent window id: \\S+ \\(the root window\\)"))))
        << "no frame: " << tree.toStdString();
    const QString clients = rig::runSpinning(QStringLiteral("xprop"),
                                             {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    // xdotool prints the id in decimal and xprop in hexadecimal, so 41943046 becomes 0x2800006 for
    // the comparison.
    const QString hexPalette = QStringLiteral("0x") + QString::number(palette.toULongLong(), 16);
    // At least one id must be listed; otherwise a failed xprop call would make the absence check
    // below pass.
    EXPECT_TRUE(clients.contains(QStringLiteral("0x"))) << clients.toStdString();
    // The comma or the end of the text marks where an id stops, so 0x2800006 is not found inside
    // the longer 0x28000061.
    EXPECT_FALSE(clients.contains(hexPalette + QLatin1Char(',')) || clients.endsWith(hexPalette))
        << clients.toStdString();

    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(focusBackInXterm());
    // The window manager can report xterm as active before the keyboard focus is there, so the
    // focus is checked on its own.
    EXPECT_TRUE(rig::spinUntil([&] { return rig::focusedWindowPID() == xterm->processId(); }));
}

TEST_F(PaletteProgramDesktopTest, TheCopyEntryPutsTheTextSelectedInXtermOnTheClipboard) {
    copyTheXtermWordThroughThePalette();
}

TEST_F(PaletteProgramDesktopTest, AGtkTextViewBehindXtermDoesNotHideTheWordSelectedThere) {
    setAccessibilityBusEnabled(true);
    // A GTK text view on the bus takes the focus once, then xterm comes back in front of it: the
    // view keeps its focused text, which has no selection.
    QProcess& view = startProcess(QStringLiteral(GLIMMET_TEXT_PROBE), {});
    ASSERT_TRUE(rig::spinUntil([&] { return view.readAllStandardOutput().contains("ready"); }));
    const QString viewWindow = windowOf(view);
    ASSERT_FALSE(viewWindow.isEmpty());
    // Each activation is followed by a wait, so the view really has had the focus before xterm
    // takes it back.
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), viewWindow});
    rig::spin(500);
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    ASSERT_TRUE(rig::spinUntil([&] { return activeWindow() == terminal; }));
    // The same steps as without the view must give the same word, although the accessibility bus
    // now also knows a focused text elsewhere.
    copyTheXtermWordThroughThePalette();
    setAccessibilityBusEnabled(false);
}

}  // namespace
}  // namespace glimmet
