// The accessibility and workspace backends against a real GTK text view, xterm, X server, window
// manager and accessibility bus (see run-under-xvfb).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "app/capture/AXSelectionReader.h"
#include "app/capture/AXValues.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

constexpr int waitLimitMs = 15000;
const std::string firstLine = "Hello accessible world";

const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QCoreApplication>("test_desktop_atspi"));

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(waitLimitMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void settle(int ms = 300) {
    rig::spin(ms);
}

class AtspiDesktopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        probe_ = new QProcess;
        // The system interpreter: that is where python3-gi lives.
        probe_->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        ASSERT_TRUE(probe_->waitForReadyRead(waitLimitMs)) << "the GTK text view did not start";
        window_ =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                            QStringLiteral("--name"), QStringLiteral("Glimmet text probe")})
                .split('\n')
                .value(0);
        ASSERT_FALSE(window_.isEmpty());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
        settle(500);
    }

    static void TearDownTestSuite() {
        if (probe_ != nullptr) {
            probe_->kill();
            probe_->waitForFinished(waitLimitMs);
            delete probe_;
            probe_ = nullptr;
        }
    }

    void SetUp() override {
        accessibility = std::make_unique<AtspiAccessibility>();
        ASSERT_TRUE(accessibility->isConnected()) << "no accessibility bus";
        workspace = std::make_unique<EwmhWorkspace>();
        ASSERT_TRUE(workspace->isConnected());
        reader = std::make_unique<AXSelectionReader>(*accessibility, *workspace, screenHeight, scheduler);
        // A loaded machine may take a while to hand the focus over.
        QDeadlineTimer deadline(waitLimitMs);
        do {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
            settle();
            const auto front = workspace->frontmostApplication();
            if (front && front->pid == probePID()) {
                break;
            }
        } while (!deadline.hasExpired());
    }

    std::int32_t probePID() const { return static_cast<std::int32_t>(probe_->processId()); }

    void selectFirstLine() {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        settle();
    }

    AXReadRequest request(std::optional<AXPoint> mouse = std::nullopt) const {
        AXReadRequest request;
        request.mouseScreenPointAX = mouse;
        return request;
    }

    std::optional<AXRect> probeWindowBounds() {
        const auto windows = workspace->windowList();
        if (!windows) {
            return std::nullopt;
        }
        for (const auto& window : *windows) {
            if (window.ownerPID == probePID()) {
                return window.bounds;
            }
        }
        return std::nullopt;
    }

    static QProcess* probe_;
    static QString window_;
    QtScheduler scheduler;
    // The screen run-under-xvfb sets up.
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1024); }};
    std::unique_ptr<AtspiAccessibility> accessibility;
    std::unique_ptr<EwmhWorkspace> workspace;
    std::unique_ptr<AXSelectionReader> reader;
};

QProcess* AtspiDesktopTest::probe_ = nullptr;
QString AtspiDesktopTest::window_;

TEST_F(AtspiDesktopTest, WorkspaceNamesTheTextViewFrontmostAndFindsItsWindowUnderAPoint) {
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, probePID());
    EXPECT_EQ(front->bundleID, "glimmet-text-probe");
    const auto bounds = probeWindowBounds();
    ASSERT_TRUE(bounds);
    EXPECT_GE(bounds->width, 600);
    AXReadScope scope;
    scope.selfPID = workspace->selfPID();
    const auto candidates = reader->probes().windowHitCandidates(
        {bounds->x + bounds->width / 2, bounds->y + bounds->height / 2}, scope);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front().pid, probePID());
    EXPECT_EQ(candidates.front().layer, 0);
    EXPECT_TRUE(workspace->processExists(probePID()));
}

TEST_F(AtspiDesktopTest, KeyboardAndMouseReadsGiveTextRectAndEditability) {
    selectFirstLine();
    const auto height = screenHeight.height();
    const auto result = reader->readSelection(request());
    EXPECT_EQ(result.text, firstLine);
    EXPECT_TRUE(result.isEditable);
    EXPECT_EQ(result.pid, probePID());
    EXPECT_EQ(result.bundleID, "glimmet-text-probe");
    ASSERT_TRUE(result.selectionRect);
    const auto bounds = probeWindowBounds();
    ASSERT_TRUE(bounds);
    const auto& rect = *result.selectionRect;
    const double topAX = height - rect.y - rect.height;
    EXPECT_GE(rect.x, bounds->x);
    EXPECT_LE(rect.x + rect.width, bounds->x + bounds->width);
    EXPECT_GE(topAX, bounds->y);
    EXPECT_LE(topAX + rect.height, bounds->y + bounds->height);

    // The pointer on the selected words.
    const AXPoint point{rect.x + rect.width / 2, topAX + rect.height / 2};
    const auto byMouse = reader->readSelection(request(point));
    EXPECT_EQ(byMouse.text, firstLine);
    EXPECT_TRUE(byMouse.isEditable);
    EXPECT_EQ(byMouse.pid, probePID());
    EXPECT_EQ(byMouse.targetWindowLayer, 0);

    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto again = reader->readSelection(request());
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        EXPECT_EQ(again.text, firstLine);
    }
    std::sort(times.begin(), times.end());
    std::cout << "median time of one keyboard read in the GTK text view: " << times[times.size() / 2]
              << " ms\n";
}

TEST_F(AtspiDesktopTest, ReplacementIsWrittenAndReadBack) {
    selectFirstLine();
    ASSERT_TRUE(reader->replaceFocusedSelection("Replaced words", probePID(), std::nullopt));
    const auto app = accessibility->applicationElement(probePID(), AXTimeouts::focused);
    ASSERT_TRUE(app);
    const auto focused =
        AXValues::element(accessibility->attribute(*app, "AXFocusedUIElement", AXTimeouts::focused));
    ASSERT_TRUE(focused);
    const auto text = AXValues::string(accessibility->attribute(*focused, "AXValue", AXTimeouts::focused));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, text->find('\n')), "Replaced words");
    // Put the line back for the other tests.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
    settle();
    EXPECT_TRUE(reader->replaceFocusedSelection(firstLine, probePID(), std::nullopt));
}

TEST_F(AtspiDesktopTest, EditMenuCutItemIsFound) {
    const auto app = accessibility->applicationElement(probePID(), AXTimeouts::focused);
    ASSERT_TRUE(app);
    const auto enabled = reader->isCutMenuItemEnabled(*app);
    EXPECT_TRUE(enabled.has_value());
}

TEST_F(AtspiDesktopTest, XtermOffersNoAccessibleText) {
    std::vector<std::int32_t> fronts;
    workspace->observeActivation(
        [&](std::optional<RunningApplication> app) { fronts.push_back(app ? app->pid : 0); });
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("Glimmet xterm probe"),
                                          QStringLiteral("-e"), QStringLiteral("sleep 30")});
    ASSERT_TRUE(xterm.waitForStarted(waitLimitMs));
    const auto window =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--name"), QStringLiteral("Glimmet xterm probe")})
            .split('\n')
            .value(0);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    settle();
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleID, "xterm");
    EXPECT_NE(std::find(fronts.begin(), fronts.end(), front->pid), fronts.end());
    AXReadRequest keyboard;
    keyboard.targetPID = front->pid;
    keyboard.targetBundleID = front->bundleID;
    const auto result = reader->readSelection(keyboard);
    EXPECT_TRUE(!result.text || result.text->empty());

    // Back to the text view through the window manager.
    EXPECT_TRUE(workspace->activate(probePID(), std::chrono::seconds(5)));
    EXPECT_EQ(workspace->frontmostApplication().value_or(RunningApplication{}).pid, probePID());
    settle();
    EXPECT_EQ(fronts.back(), probePID());
    workspace->observeActivation({});
    EXPECT_FALSE(workspace->activate(999999, std::chrono::milliseconds(50)));
    xterm.kill();
    xterm.waitForFinished(waitLimitMs);
}

}  // namespace
}  // namespace glimmet
