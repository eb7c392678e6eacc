// The result bubble's window on a real X server with a window manager (see run-under-xvfb): it
// shows beside a selection in another program without taking the focus from it, its buttons act
// on the first click, and it grows while text streams in, keeping the edge that faces the
// selection. Also measures how soon a streamed chunk is on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

const auto* const bubbleEnvironment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QApplication>("test_desktop_bubble"));

// Notes when the streaming text finished painting.
class PaintWatch final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
};

BubbleContent streamedTranslation(std::string body, bool loading) {
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.title = "翻译";
    content.subtitle = "英语 → 中文";
    content.engineTag = "DeepL";
    content.targetLanguageCode = "zh-Hans";
    content.bodyText = std::move(body);
    content.isLoading = loading;
    content.canReplaceOriginal = true;
    return content;
}

class BubbleDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }

    void TearDown() override {
        controller->dismiss(false);
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(rig::waitLimitMs);
        }
    }

    QString startWindow(const QString& title) {
        other.start("xterm", {"-title", title});
        QString id;
        rig::spinUntil([&] {
            id =
                rig::runSpinning("xdotool", {"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
            return !id.isEmpty();
        });
        if (!id.isEmpty()) {
            rig::runSpinning("xdotool", {"windowactivate", "--sync", id});
            rig::spinUntil([&] { return activeWindow() == id; });
        }
        return id;
    }

    static QString activeWindow() { return rig::runSpinning("xdotool", {"getactivewindow"}); }
    static QString focusedWindow() { return rig::runSpinning("xdotool", {"getwindowfocus", "-f"}); }

    // Where the X server has a window, in top-left screen coordinates. Qt's frame geometry is no
    // measure: it keeps frame margins read while the window manager was still resizing the frame.
    static QRect serverGeometry(const QString& window) {
        const QString geometry = rig::runSpinning("xdotool", {"getwindowgeometry", "--shell", window});
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : geometry.split('\n')) {
            const int value = line.section('=', 1).toInt();
            if (line.startsWith("X="))
                x = value;
            if (line.startsWith("Y="))
                y = value;
            if (line.startsWith("WIDTH="))
                w = value;
            if (line.startsWith("HEIGHT="))
                h = value;
        }
        return {x, y, w, h};
    }

    // A selection near the top of a window, in bottom-left coordinates.
    SelectionRect selectionInside(const QString& window) {
        const QRect geometry = serverGeometry(window);
        const SelectionRect topLeft{geometry.x() + geometry.width() / 2.0 - 30, geometry.y() + 40.0, 60, 18};
        return flippedRect(topLeft, screens.primaryScreenHeight());
    }

    ResultBubbleActions recordingActions() {
        ResultBubbleActions actions;
        actions.onCopy = [this](const std::string& text) {
            calls.push_back("copy " + text);
            return true;
        };
        actions.onDismiss = [this] { calls.push_back("dismiss"); };
        return actions;
    }

    ResultBubblePanel& window() { return static_cast<ResultBubblePanel&>(controller->panel()); }

    QtScheduler scheduler;
    QtScreenList screens;
    X11FloatingWindowSupport windowSupport;
    FakeSpeechSynthesizer synthesizer;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    std::unique_ptr<ResultBubblePanelController> controller = ResultBubblePanel::makeController(
        scheduler, screens, synthesizer, pasteboard, defaults, &windowSupport);
    QProcess other;
    std::vector<std::string> calls;
};

TEST_F(BubbleDesktopTest, AppearsBesideTheSelectionWhileTheOtherProgramKeepsTheFocus) {
    const QString xterm = startWindow("bubble-xterm");
    ASSERT_FALSE(xterm.isEmpty());
    const QString focused = focusedWindow();
    const SelectionRect anchor = selectionInside(xterm);
    controller->show(streamedTranslation("你好，世界。", false), anchor, std::nullopt, recordingActions());
    ASSERT_TRUE(rig::spinUntil([&] { return window().window().isVisible(); }));
    rig::spin(400);
    EXPECT_EQ(activeWindow(), xterm);
    EXPECT_EQ(focusedWindow(), focused);

    // Below the selection, 6 points apart, as the X server has the window. On a loaded machine the
    // window manager's answer to the move can come after the show: wait for it, not for a time.
    const SelectionRect anchorTopLeft = flippedRect(anchor, screens.primaryScreenHeight());
    const QString bubble = QString::number(window().window().winId());
    QRect geometry;
    rig::spinUntil([&] {
        geometry = serverGeometry(bubble);
        return std::abs(geometry.top() - (anchorTopLeft.y + anchorTopLeft.height + 6)) <= 2 &&
               std::abs(geometry.center().x() - (anchorTopLeft.x + anchorTopLeft.width / 2)) <= 2;
    });
    EXPECT_NEAR(geometry.top(), anchorTopLeft.y + anchorTopLeft.height + 6, 2);
    EXPECT_NEAR(geometry.center().x(), anchorTopLeft.x + anchorTopLeft.width / 2, 2);
    const QString states = rig::runSpinning("xprop", {"-id", bubble, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.toStdString();
}

TEST_F(BubbleDesktopTest, TheFirstClickOnAButtonActs) {
    const QString xterm = startWindow("bubble-click");
    ASSERT_FALSE(xterm.isEmpty());
    controller->show(streamedTranslation("Copy me", false), selectionInside(xterm), std::nullopt,
                     recordingActions());
    ASSERT_TRUE(rig::spinUntil([&] { return window().window().isVisible(); }));
    rig::spin(400);
    BubbleLabelButton& copy = window().card().footer().copyButton();
    const QPoint at = copy.mapToGlobal(copy.rect().center());
    rig::runSpinning("xdotool",
                     {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(rig::spinUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls.front(), "copy Copy me");
    EXPECT_EQ(activeWindow(), xterm);

    BubbleLabelButton& close = window().card().footer().closeButton();
    const QPoint closeAt = close.mapToGlobal(close.rect().center());
    rig::runSpinning("xdotool",
                     {"mousemove", QString::number(closeAt.x()), QString::number(closeAt.y()), "click", "1"});
    ASSERT_TRUE(rig::spinUntil([&] { return !window().window().isVisible(); }));
    EXPECT_EQ(calls.back(), "dismiss");
}

TEST_F(BubbleDesktopTest, GrowsWhileTextStreamsKeepingTheEdgeFacingTheSelection) {
    const QString xterm = startWindow("bubble-stream");
    ASSERT_FALSE(xterm.isEmpty());
    controller->show(streamedTranslation("", true), selectionInside(xterm), std::nullopt, recordingActions());
    ASSERT_TRUE(rig::spinUntil([&] { return window().window().isVisible(); }));
    rig::spin(300);
    ASSERT_TRUE(controller->placedBelowAnchor());
    const QRect first = window().window().geometry();
    // The first text replaces the taller loading state; from then on the bubble only grows.
    std::string body = "Streaming text arrives a few words at a time. ";
    controller->update(streamedTranslation(body, true));
    rig::spin(100);
    EXPECT_EQ(window().window().geometry().top(), first.top());
    int previousHeight = window().window().geometry().height();
    const int startHeight = previousHeight;
    int grew = 0;
    for (int i = 0; i < 40; ++i) {
        body += "Streaming text arrives a few words at a time. ";
        controller->update(streamedTranslation(body, true));
        rig::spin(40);
        const QRect now = window().window().geometry();
        EXPECT_EQ(now.top(), first.top()) << i;
        EXPECT_GE(now.height(), previousHeight) << i;
        grew += now.height() > previousHeight ? 1 : 0;
        previousHeight = now.height();
    }
    rig::spin(300);
    EXPECT_GT(grew, 2);
    EXPECT_GT(window().window().geometry().height(), startHeight + 100);
    EXPECT_EQ(activeWindow(), xterm);
}

// A streamed update (a few more words) until the text view has painted it, for bodies growing to
// 8,000 characters. Printed for the notes; the bound here only catches gross regressions.
TEST_F(BubbleDesktopTest, AStreamedChunkIsOnScreenQuickly) {
    controller->show(streamedTranslation("", true), SelectionRect{400, 600, 60, 18}, std::nullopt,
                     recordingActions());
    ASSERT_TRUE(rig::spinUntil([&] { return window().window().isVisible(); }));
    rig::spin(300);
    std::string body;
    std::vector<double> samples;
    PaintWatch watch;
    BubbleStreamingTextView* watched = nullptr;
    while (body.size() < 8000) {
        body += "Streaming words keep arriving, ";
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        controller->update(streamedTranslation(body, true));
        // The first text replaces the loading state with a new view; it paints after this.
        BubbleStreamingTextView* view = window().card().streamingText();
        if (view != watched && view != nullptr) {
            if (watched != nullptr) {
                watched->removeEventFilter(&watch);
            }
            view->installEventFilter(&watch);
            watched = view;
        }
        while (!watch.painted && timer.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        rig::spin(25);  // streams arrive at most every 0.03 s
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double p95 = samples[samples.size() * 95 / 100];
    std::printf("streamed update to painted: %zu samples, median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                samples.size(), median, p95, samples.back());
    EXPECT_LT(p95, 100);
    EXPECT_LT(samples.back(), 1000);  // every update was painted
}

}  // namespace
}  // namespace glimmet
