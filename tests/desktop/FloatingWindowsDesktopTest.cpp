// The program's floating windows (capsule, result bubble, palette) over xterm on a real X server
// with openbox and no compositor (see run-under-xvfb), as most bare window managers run: nothing
// around their rounded bodies may be covered. A compositor started and stopped while the program
// runs brings their shadows and takes them away again; one that casts shadows of its own casts none
// around them, nor does picom with the rules Debian ships or none. A triple click shows one capsule.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/PicomDefaults.h"
#include "tests/desktop/ProcessSignalAssertions.h"

namespace glimmet {
namespace {

const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QGuiApplication>("test_desktop_floating"));

QImage screenImage() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> geometryOf(const QString& window) {
    const QString shell =
        rig::xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    int x = 0, y = 0, width = 0, height = 0, found = 0;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        for (auto [key, field] : {std::pair{"X=", &x}, std::pair{"Y=", &y}, std::pair{"WIDTH=", &width},
                                  std::pair{"HEIGHT=", &height}}) {
            if (line.startsWith(QLatin1String(key))) {
                *field = value.toInt();
                ++found;
            }
        }
    }
    return found == 4 ? std::optional(QRect(x, y, width, height)) : std::nullopt;
}

// What the X server and the window manager say of a window.
struct WindowFacts {
    int depth = 0;
    bool overrideRedirect = false;
};

WindowFacts factsOf(const QString& window) {
    WindowFacts facts;
    const QString info = rig::runSpinning(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        const QString field = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (field == QLatin1String("Depth")) {
            facts.depth = value.toInt();
        } else if (field == QLatin1String("Override Redirect State")) {
            facts.overrideRedirect = value == QLatin1String("yes");
        }
    }
    return facts;
}

// Whether xev's report of the root's substructure shows `window` mapped and then given another width.
bool resizedAfterMap(const QString& events, const QString& window) {
    const QString mark = QStringLiteral("window ") + window + QLatin1Char(',');
    bool mapped = false;
    QString width;
    // Each event: a line naming its kind, then one naming the window.
    const QStringList lines = events.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i + 1].contains(mark)) {
            continue;
        }
        if (lines[i].startsWith(QStringLiteral("MapNotify"))) {
            mapped = true;
        } else if (lines[i].startsWith(QStringLiteral("ConfigureNotify"))) {
            const QString now =
                lines[i + 1].section(QStringLiteral("width "), 1).section(QLatin1Char(','), 0, 0);
            if (mapped && !width.isEmpty() && now != width) {
                return true;
            }
            width = now;
        }
    }
    return false;
}

// What a floating window changed on the screen, inside its frame.
struct Coverage {
    QRect frame;
    // The pixels that differ from the screen without the window.
    QRect changedBounds;
    int changed = 0;
    // Changed pixels in the outermost 2 pixels of the frame: its margin, never its body.
    int changedAtTheEdge = 0;
    // Changed pixels outside `body`, when one is given.
    int changedOutsideBody = 0;
    // Changed pixels in a band around the frame, outside it: a shadow the compositor casts for the
    // whole window, where only the rounded body inside may cast one.
    int changedAround = 0;
    // The corners of the changed area are left alone: the body is rounded.
    bool cornersUntouched = false;
};

Coverage coverageOf(const QImage& before, const QImage& after, const QRect& frame,
                    const std::optional<QRect>& body = std::nullopt) {
    Coverage coverage;
    coverage.frame = frame;
    const QRect inner = frame.adjusted(2, 2, -2, -2);
    const QRect screen = before.rect().intersected(frame);
    for (int y = screen.top(); y <= screen.bottom(); ++y) {
        for (int x = screen.left(); x <= screen.right(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) {
                continue;
            }
            ++coverage.changed;
            coverage.changedBounds |= QRect(x, y, 1, 1);
            if (!inner.contains(x, y)) {
                ++coverage.changedAtTheEdge;
            }
            if (body && !body->contains(x, y)) {
                ++coverage.changedOutsideBody;
            }
        }
    }
    const QRect around = before.rect().intersected(frame.adjusted(-24, -24, 24, 24));
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            if (!frame.contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) {
                ++coverage.changedAround;
            }
        }
    }
    const QRect b = coverage.changedBounds;
    coverage.cornersUntouched = !b.isEmpty() && before.pixel(b.topLeft()) == after.pixel(b.topLeft()) &&
                                before.pixel(b.topRight()) == after.pixel(b.topRight()) &&
                                before.pixel(b.bottomLeft()) == after.pixel(b.bottomLeft()) &&
                                before.pixel(b.bottomRight()) == after.pixel(b.bottomRight());
    return coverage;
}

std::string describe(const Coverage& c) {
    return QStringLiteral(
               "frame %1,%2 %3x%4; %5 changed within %6,%7 %8x%9; %10 at the edge, %11 outside, %12 around")
        .arg(c.frame.x())
        .arg(c.frame.y())
        .arg(c.frame.width())
        .arg(c.frame.height())
        .arg(c.changed)
        .arg(c.changedBounds.x())
        .arg(c.changedBounds.y())
        .arg(c.changedBounds.width())
        .arg(c.changedBounds.height())
        .arg(c.changedAtTheEdge)
        .arg(c.changedOutsideBody)
        .arg(c.changedAround)
        .toStdString();
}

// Whether the screen around a window and in its corners (its see-through margin, well clear of its
// rounded body and the shadow it draws) is as it was: no box filled in behind the window, no shadow
// cast by its rectangle. The band outside is narrow, clear of a capsule 6 points away.
bool untouchedAroundAndInCorners(const QImage& before, const QImage& after, const QRect& frame) {
    for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                                frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() + QPoint(-1, -1)}) {
        if (before.rect().contains(corner) && before.pixel(corner) != after.pixel(corner)) {
            return false;
        }
    }
    const QRect band = before.rect().intersected(frame.adjusted(-3, -3, 3, 3));
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (!frame.contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

class FloatingWindowsDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_TRUE(configHome.isValid());
        ASSERT_TRUE(QDir().mkpath(configHome.filePath(QStringLiteral("Glimmet"))));
        QFile config(configHome.filePath(QStringLiteral("Glimmet/config.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"schemaVersion": 1, "language": "en"})");
        config.close();
    }

    void TearDown() override {
        stopCompositor();
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(rig::waitLimitMs);
            }
        }
    }

    QProcess& startProcess(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        env.insert(QStringLiteral("GLIMMET_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/latest.json"));
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(rig::waitLimitMs));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    void startGlimmet() {
        glimmet = &startProcess(QStringLiteral(GLIMMET_BINARY), {QStringLiteral("--autostart")});
        ASSERT_TRUE(rig::spinUntil([&] {
            log += glimmet->readAllStandardError();
            return log.contains("Selection coordinator started");
        })) << log.toStdString();
    }

    std::string programLog() { return (log + glimmet->readAllStandardError()).toStdString(); }

    // xterm full of text, so whatever a floating window covers shows; its cursor hidden, so the
    // focus moving to the palette and back changes none of its pixels. `options` go before the
    // command.
    void startTerminal(const QStringList& options = {}) {
        QProcess& xterm = startProcess(
            QStringLiteral("xterm"),
            options + QStringList{QStringLiteral("-geometry"), QStringLiteral("100x30+40+60"),
                                  QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("printf '\\033[?25l'; echo '#FF5733'; for i in $(seq 1 27); "
                                                 "do echo \"$i the quick brown "
                                                 "fox jumps "
                                                 "over the lazy dog, pack my box with five dozen liquor "
                                                 "jugs\"; done; exec sleep 300")});
        terminal = rig::windowOfProcess(xterm.processId());
        ASSERT_FALSE(terminal.isEmpty());
        rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
        rig::spin(500);
    }

    // The one visible window of the program, once it shows.
    QString shownWindow() {
        QString window;
        rig::pollUntil([&] {
            window = rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(glimmet->processId())})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        });
        return window;
    }

    bool nothingShown() {
        // An ended program shows nothing as well, and that is no answer.
        if (glimmet->state() == QProcess::NotRunning) {
            ADD_FAILURE() << "Glimmet had ended: " << programLog();
            return false;
        }
        return rig::pollUntil([&] {
            return rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(glimmet->processId())})
                .isEmpty();
        });
    }

    // A scroll over xterm closes the floating panels and changes nothing in it (no scroll-back). Far
    // right and low, clear of a bubble that opens below a line near the top with room to grow: a
    // scroll inside a bubble keeps it.
    void scrollAway() {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal,
                      QStringLiteral("560"), QStringLiteral("370")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("5")});
    }

    // A triple click selects the whole line.
    void tripleClickLine(int row) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("20"),
                      QString::number(row * 13 + 6)});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    void doubleClickWord(int row) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("40"),
                      QString::number(row * 13 + 6)});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // The word's capsule, shown once and closed again; the word stays selected.
    void showAndCloseCapsule(int row) {
        doubleClickWord(row);
        ASSERT_FALSE(shownWindow().isEmpty()) << programLog();
        rig::spin(300);
        scrollAway();
        ASSERT_TRUE(nothingShown());
    }

    // Plain, or casting its own shadows (-c) as many desktops run it.
    void startCompositor(const QStringList& arguments = {}) {
        compositor = std::make_unique<QProcess>();
        compositor->start(QStringLiteral("xcompmgr"), arguments);
        ASSERT_TRUE(compositor->waitForStarted(rig::waitLimitMs));
    }

    void startPicom(bool debianConfiguration) {
        compositor = std::make_unique<QProcess>();
        compositor->start(QStringLiteral("picom"),
                          rig::picomArguments(configHome.path(), debianConfiguration));
        ASSERT_TRUE(compositor->waitForStarted(rig::waitLimitMs)) << "picom: scripts/deps installs it";
    }

    void stopCompositor() {
        if (compositor && compositor->state() != QProcess::NotRunning) {
            compositor->terminate();
            compositor->waitForFinished(rig::waitLimitMs);
        }
        compositor.reset();
    }

    // Waits until the window's coverage settles into what `holds` asks for; the last one seen.
    Coverage settledCoverage(const QImage& before, const QString& window,
                             const std::function<bool(const Coverage&)>& holds,
                             const std::optional<QRect>& body = std::nullopt) {
        Coverage coverage;
        rig::pollUntil(
            [&] {
                const auto frame = geometryOf(window);
                if (!frame) {
                    return false;
                }
                coverage = coverageOf(before, screenImage(), *frame, body);
                return holds(coverage);
            },
            5000);
        return coverage;
    }

    static bool coversOnlyItsBody(const Coverage& c) {
        return c.changed > 200 && c.changedAtTheEdge == 0 && c.cornersUntouched;
    }

    QTemporaryDir configHome;
    std::vector<std::unique_ptr<QProcess>> processes;
    std::unique_ptr<QProcess> compositor;
    QProcess* glimmet = nullptr;
    QByteArray log;
    QString terminal;
};

TEST_F(FloatingWindowsDesktopTest, WithoutACompositorNothingAroundTheRoundedBodiesIsCovered) {
    startGlimmet();
    startTerminal();

    // The capsule beside a word.
    doubleClickWord(4);
    const QString capsule = shownWindow();
    ASSERT_FALSE(capsule.isEmpty()) << programLog();
    rig::spin(500);
    const QImage withCapsule = screenImage();
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(300);
    const QImage clear = screenImage();
    const auto capsuleFrame = geometryOf(capsule);
    ASSERT_TRUE(capsuleFrame);
    const Coverage capsuleCoverage = coverageOf(clear, withCapsule, *capsuleFrame);
    EXPECT_TRUE(coversOnlyItsBody(capsuleCoverage)) << describe(capsuleCoverage);

    // The palette, then the statistics bubble it opens.
    doubleClickWord(6);
    ASSERT_FALSE(shownWindow().isEmpty());
    rig::spin(300);
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(300);
    const QImage selected = screenImage();
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
    const QString palette = shownWindow();
    ASSERT_FALSE(palette.isEmpty()) << programLog();
    rig::spin(600);
    const auto paletteFrame = geometryOf(palette);
    ASSERT_TRUE(paletteFrame);
    const Coverage paletteCoverage = coverageOf(selected, screenImage(), *paletteFrame);
    EXPECT_TRUE(coversOnlyItsBody(paletteCoverage)) << describe(paletteCoverage);

    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(nothingShown());

    // The colour swatch bubble of a colour code's capsule.
    tripleClickLine(0);
    const QString colourCapsule = shownWindow();
    ASSERT_FALSE(colourCapsule.isEmpty()) << programLog();
    rig::spin(500);
    const QImage withColourCapsule = screenImage();
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(300);
    const QImage lineSelected = screenImage();
    const auto colourFrame = geometryOf(colourCapsule);
    ASSERT_TRUE(colourFrame);
    const QRect bar = coverageOf(lineSelected, withColourCapsule, *colourFrame).changedBounds;
    tripleClickLine(0);
    ASSERT_FALSE(shownWindow().isEmpty());
    rig::spin(500);
    // The first button, the colour preview.
    rig::xdotool({QStringLiteral("mousemove"), QString::number(bar.left() + 24),
                  QString::number(bar.center().y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    rig::spin(120);
    rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QString bubble;
    ASSERT_TRUE(rig::pollUntil([&] {
        const QStringList shown =
            rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(glimmet->processId())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& window : shown) {
            if (window != colourCapsule) {
                bubble = window;
            }
        }
        return !bubble.isEmpty();
    })) << programLog();
    rig::spin(600);
    const QImage withBubble = screenImage();
    const auto bubbleFrame = geometryOf(bubble);
    ASSERT_TRUE(bubbleFrame);
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(300);
    const Coverage bubbleCoverage = coverageOf(lineSelected, withBubble, *bubbleFrame);
    EXPECT_TRUE(coversOnlyItsBody(bubbleCoverage)) << describe(bubbleCoverage);

    ASSERT_TRUE(rig::signalStillRunning(*glimmet, SIGTERM));
    EXPECT_TRUE(glimmet->waitForFinished(rig::waitLimitMs));
}

TEST_F(FloatingWindowsDesktopTest, ACompositorThatComesAndGoesBringsTheShadowAndTakesItAway) {
    startGlimmet();
    startTerminal();
    ASSERT_NO_FATAL_FAILURE(showAndCloseCapsule(4));
    rig::spin(300);
    const QImage clear = screenImage();
    doubleClickWord(4);
    const QString capsule = shownWindow();
    ASSERT_FALSE(capsule.isEmpty());

    // No compositor: the body alone.
    const Coverage cut = settledCoverage(clear, capsule, coversOnlyItsBody);
    ASSERT_TRUE(coversOnlyItsBody(cut)) << describe(cut);
    const QRect body = cut.changedBounds;

    // A compositor starts while the capsule shows: its shadow darkens the text around the body.
    startCompositor();
    const Coverage composited = settledCoverage(
        clear, capsule, [](const Coverage& c) { return c.changedOutsideBody > 50; }, body);
    EXPECT_GT(composited.changedOutsideBody, 50) << describe(composited);

    // It stops: the capsule is cut to its body again.
    stopCompositor();
    const Coverage again = settledCoverage(
        clear, capsule, [](const Coverage& c) { return coversOnlyItsBody(c) && c.changedOutsideBody == 0; },
        body);
    EXPECT_TRUE(coversOnlyItsBody(again)) << describe(again);
    EXPECT_EQ(again.changedOutsideBody, 0) << describe(again);
}

// xcompmgr -c shadows every window by its rectangle unless the window is see-through: the capsule
// (first shown before the compositor came) and the palette (first shown under it) leave the screen
// around their windows as it was, and cast only the soft shadow they draw inside.
TEST_F(FloatingWindowsDesktopTest, UnderAShadowingCompositorNoRectangleIsCastAroundTheWindows) {
    startGlimmet();
    startTerminal();
    ASSERT_NO_FATAL_FAILURE(showAndCloseCapsule(4));

    // The windows the window manager maps and configures, as a compositor hears of them.
    QProcess structure;
    structure.start(QStringLiteral("xev"),
                    {QStringLiteral("-root"), QStringLiteral("-event"), QStringLiteral("substructure")});
    ASSERT_TRUE(structure.waitForStarted(rig::waitLimitMs));
    QString events;

    startCompositor({QStringLiteral("-c")});
    rig::spin(800);
    const QImage clear = screenImage();
    doubleClickWord(4);
    const QString capsule = shownWindow();
    ASSERT_FALSE(capsule.isEmpty());
    const auto onlyInside = [](const Coverage& c) { return c.changed > 200 && c.changedAround == 0; };
    const Coverage capsuleCoverage = settledCoverage(clear, capsule, onlyInside);
    EXPECT_TRUE(onlyInside(capsuleCoverage)) << describe(capsuleCoverage);

    // The palette: a see-through window no window manager frames, as the capsule, though it takes
    // the keyboard. What the compositor made of it before it handled the map does not stay around
    // it: its size changes after its map, which the compositor reads in that order however late it
    // runs.
    scrollAway();
    ASSERT_TRUE(nothingShown());
    // xev listens: it saw the capsule's frame go.
    ASSERT_TRUE(rig::spinUntil([&] {
        events += QString::fromUtf8(structure.readAllStandardOutput());
        return events.contains(QStringLiteral("UnmapNotify"));
    })) << "xev reported nothing";
    rig::spin(300);
    const QImage selected = screenImage();
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
    const QString palette = shownWindow();
    ASSERT_FALSE(palette.isEmpty()) << programLog();
    const Coverage paletteCoverage = settledCoverage(selected, palette, onlyInside);
    EXPECT_TRUE(onlyInside(paletteCoverage)) << describe(paletteCoverage);
    const WindowFacts window = factsOf(palette);
    EXPECT_EQ(window.depth, 32);
    EXPECT_TRUE(window.overrideRedirect);
    const QString hexPalette = QStringLiteral("0x") + QString::number(palette.toULongLong(), 16);
    EXPECT_TRUE(rig::spinUntil([&] {
        events += QString::fromUtf8(structure.readAllStandardOutput());
        return resizedAfterMap(events, hexPalette);
    })) << events.toStdString();
    structure.terminate();
    structure.waitForFinished(rig::waitLimitMs);
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(nothingShown());

    // Shown again, it is still kept out of the task bar and the pager: the window manager dropped
    // those states when the window was withdrawn.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
    const QString again = shownWindow();
    ASSERT_FALSE(again.isEmpty()) << programLog();
    const QString states = rig::runSpinning(QStringLiteral("xprop"),
                                            {QStringLiteral("-id"), again, QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        << states.toStdString();
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(nothingShown());
}

// picom casts a shadow by every window's rectangle unless its rules leave the window out: with the
// rules Debian ships, the capsule and a bubble leave their see-through margins and the screen
// around them as it was (no grey box, no hard-edged shadow); with no configuration (no shadows of
// its own) the capsule as well. (The palette takes the focus, and those rules dim the program it
// took it from, around the palette too: it is looked at in the screenshots instead.)
TEST_F(FloatingWindowsDesktopTest, UnderPicomNoBoxOrHardShadowSurroundsTheRoundedBodies) {
    startGlimmet();
    startTerminal();
    // The colour code's capsule without a compositor: its bar alone, to find its first button by.
    tripleClickLine(0);
    const QString colourCapsule = shownWindow();
    ASSERT_FALSE(colourCapsule.isEmpty()) << programLog();
    rig::spin(500);
    const QImage withColourCapsule = screenImage();
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(300);
    const auto colourFrame = geometryOf(colourCapsule);
    ASSERT_TRUE(colourFrame);
    const QRect bar = coverageOf(screenImage(), withColourCapsule, *colourFrame).changedBounds;
    ASSERT_FALSE(bar.isEmpty());

    for (const bool debian : {true, false}) {
        SCOPED_TRACE(debian ? "Debian's picom.conf" : "no configuration");
        // The word selected before the picture without the capsule.
        ASSERT_NO_FATAL_FAILURE(showAndCloseCapsule(4));
        ASSERT_NO_FATAL_FAILURE(startPicom(debian));
        // Once it draws the screen as it stays: it may first take xterm for unfocused, and dim it.
        QImage clear = screenImage();
        ASSERT_TRUE(rig::pollUntil([&] {
            rig::spin(400);
            const QImage now = screenImage();
            const bool still = now == clear;
            clear = now;
            return still;
        }));
        doubleClickWord(4);
        const QString capsule = shownWindow();
        ASSERT_FALSE(capsule.isEmpty()) << programLog();
        QImage shown;
        std::optional<QRect> frame;
        const bool clean = rig::pollUntil(
            [&] {
                frame = geometryOf(capsule);
                shown = screenImage();
                return frame && coverageOf(clear, shown, *frame).changed > 200 &&
                       untouchedAroundAndInCorners(clear, shown, *frame);
            },
            3000);
        EXPECT_TRUE(clean) << "capsule: "
                           << (frame ? describe(coverageOf(clear, shown, *frame)) : "no frame");
        scrollAway();
        ASSERT_TRUE(nothingShown());
        rig::spin(300);

        if (debian) {
            // The colour swatch bubble of the colour code's capsule.
            // Its window under the compositor: a compositor that came has it made anew.
            tripleClickLine(0);
            const QString colourCapsuleNow = shownWindow();
            ASSERT_FALSE(colourCapsuleNow.isEmpty()) << programLog();
            rig::spin(500);
            const QImage lineSelected = screenImage();
            rig::xdotool({QStringLiteral("mousemove"), QString::number(bar.left() + 24),
                          QString::number(bar.center().y()), QStringLiteral("mousedown"),
                          QStringLiteral("1")});
            rig::spin(120);
            rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            QString bubble;
            ASSERT_TRUE(rig::pollUntil([&] {
                const QStringList windows =
                    rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(glimmet->processId())})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& window : windows) {
                    if (window != colourCapsuleNow) {
                        bubble = window;
                    }
                }
                return !bubble.isEmpty();
            })) << programLog();
            const bool bubbleClean = rig::pollUntil(
                [&] {
                    frame = geometryOf(bubble);
                    shown = screenImage();
                    return frame && coverageOf(lineSelected, shown, *frame).changed > 200 &&
                           untouchedAroundAndInCorners(lineSelected, shown, *frame);
                },
                3000);
            EXPECT_TRUE(bubbleClean) << "bubble: "
                                     << (frame ? describe(coverageOf(lineSelected, shown, *frame))
                                               : "no frame");
            scrollAway();
            ASSERT_TRUE(nothingShown());
            rig::spin(300);
        }
        stopCompositor();
        rig::spin(300);
    }
}

TEST_F(FloatingWindowsDesktopTest, ATripleClickInXtermShowsOneCapsule) {
    startGlimmet();
    // The clicks below come 220 ms apart; on a busy machine xdotool wakes late, and past xterm's
    // own 250 ms the third would start a new selection.
    startTerminal({QStringLiteral("-xrm"), QStringLiteral("XTerm*multiClickTime: 500")});
    // The capsule's window, shown once and closed again: it is the same window every time.
    doubleClickWord(8);
    const QString capsule = shownWindow();
    ASSERT_FALSE(capsule.isEmpty()) << programLog();
    scrollAway();
    ASSERT_TRUE(nothingShown());
    rig::spin(600);  // past the double-click time

    // The window's opacity, each time it changes: a capsule that closes fades out, one that opens
    // fades in. Fully opaque, the property is removed.
    QProcess opacity;
    opacity.start(QStringLiteral("xprop"), {QStringLiteral("-spy"), QStringLiteral("-id"), capsule,
                                            QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    ASSERT_TRUE(opacity.waitForStarted(rig::waitLimitMs));
    rig::spin(300);
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("40"),
                  QStringLiteral("84")});
    // As a hand clicks three times: the word's capsule is up before the third press.
    rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                  QStringLiteral("--delay"), QStringLiteral("220"), QStringLiteral("1")});
    rig::spin(1500);
    opacity.terminate();
    opacity.waitForFinished(rig::waitLimitMs);
    std::vector<double> levels;
    for (const QString& line : QString::fromUtf8(opacity.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("not found"))) {
            levels.push_back(1);
        } else if (line.contains(QLatin1Char('='))) {
            levels.push_back(line.section(QLatin1Char('='), 1).trimmed().toDouble() / 4294967295.0);
        }
    }
    const auto opaque = std::find(levels.begin(), levels.end(), 1.0);
    ASSERT_NE(opaque, levels.end()) << programLog();
    EXPECT_TRUE(std::all_of(opaque, levels.end(), [](double level) { return level == 1.0; }))
        << "the word's capsule faded out and a second one faded in for the line";
    EXPECT_EQ(rig::selectionText(QStringLiteral("primary")).count(QStringLiteral("quick brown")), 1)
        << "the line is selected";
}

}  // namespace
}  // namespace glimmet
