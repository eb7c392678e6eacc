// The accessibility and workspace backends against a real GTK text view, xterm, X server, window
// manager and accessibility bus (see run-under-xvfb).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/AtSpiValues.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "tests/desktop/AccessibleTree.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/ProcessSignals.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

template <typename Condition>
bool spinUntilTrue(const Condition& condition, int limitMs = waitLimitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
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
        reader = std::make_unique<AtSpiSelectionReader>(*accessibility, *workspace, screenHeight, scheduler);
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

    AtSpiReadRequest request(std::optional<AtSpiPoint> mouse = std::nullopt) const {
        AtSpiReadRequest request;
        request.mouseScreenPointAX = mouse;
        return request;
    }

    // What a gesture's read asks of the text under the point.
    static const std::vector<std::string>& gestureNames() {
        static const std::vector<std::string> names{"role",       "selectedText",  "selectedTextRange",
                                                    "editable",   "focused",       "parent",
                                                    "parentRole", "parentSubrole", "selectedTextBounds"};
        return names;
    }

    // The first line selected, the text view that holds it and the line's bounds.
    std::optional<std::pair<AtSpiElement, AtSpiRect>> selectedFirstLine() {
        selectFirstLine();
        const auto view = focusedView();
        if (!view) {
            return std::nullopt;
        }
        const AtSpiValue range = AtSpiRange{0, static_cast<std::int64_t>(firstLine.size())};
        const auto words = accessibility->textAndBounds(*view, range, AtSpiTimeouts::focused);
        const auto* line = words.bounds ? std::get_if<AtSpiRect>(&*words.bounds) : nullptr;
        if (line == nullptr) {
            return std::nullopt;
        }
        return std::pair{*view, *line};
    }

    // The text view, the element of the probe that holds the focus.
    std::optional<AtSpiElement> focusedView() const {
        const auto app = accessibility->applicationElement(probePID(), AtSpiTimeouts::focused);
        return app ? AtSpiValues::element(
                         accessibility->attribute(*app, "focusedUIElement", AtSpiTimeouts::focused))
                   : std::nullopt;
    }

    std::optional<AtSpiRect> probeWindowBounds() {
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
    std::unique_ptr<AtSpiSelectionReader> reader;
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
    AtSpiReadScope scope;
    scope.selfPID = workspace->selfPID();
    const auto candidates = reader->probes().windowHitCandidates(
        {bounds->x + bounds->width / 2, bounds->y + bounds->height / 2}, scope);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front().pid, probePID());
    EXPECT_EQ(candidates.front().layer, 0);
    EXPECT_TRUE(workspace->processExists(probePID()));
}

TEST_F(AtspiDesktopTest, AWindowThatNamesNoProcessIsStillTracedToItsProgram) {
    // A top-level window with a class but no _NET_WM_PID, as Java's toolkit leaves them.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 200, 200, 300, 200, 0, 0, 0);
    XClassHint hint{};
    std::string name = "glimmet-nameless";
    std::string klass = "Glimmet-Nameless";
    hint.res_name = name.data();
    hint.res_class = klass.data();
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "Glimmet nameless window");
    XMapWindow(display, window);
    XSync(display, False);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    ASSERT_TRUE(spinUntilTrue([&] { return workspace->activeWindow() == window; }));
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front) << "the active window's program is unknown";
    EXPECT_EQ(front->pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(front->bundleID, "glimmet-nameless");
    XDestroyWindow(display, window);
    XCloseDisplay(display);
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
    const AtSpiPoint point{rect.x + rect.width / 2, topAX + rect.height / 2};
    const auto byMouse = reader->readSelection(request(point));
    EXPECT_EQ(byMouse.text, firstLine);
    EXPECT_TRUE(byMouse.isEditable);
    EXPECT_EQ(byMouse.pid, probePID());
    EXPECT_EQ(byMouse.targetWindowLayer, 0);

    // The words and their bounds asked together answer as the two reads one after the other.
    const auto view = focusedView();
    ASSERT_TRUE(view);
    const AtSpiValue range = AtSpiRange{0, static_cast<std::int64_t>(firstLine.size())};
    const auto together = accessibility->textAndBounds(*view, range, AtSpiTimeouts::focused);
    ASSERT_TRUE(together.text && together.bounds);
    EXPECT_EQ(together.text, AtSpiValue(firstLine));
    EXPECT_EQ(together.text,
              accessibility->parameterizedAttribute(*view, "stringForRange", range, AtSpiTimeouts::focused));
    EXPECT_EQ(together.bounds,
              accessibility->parameterizedAttribute(*view, "boundsForRange", range, AtSpiTimeouts::focused));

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

// A gesture's press gives the text view the focus: the element under the pointer is asked of the
// focused element in one exchange instead of a walk down from the window, one exchange per level,
// and a point it does not cover still gets the walk's answer.
TEST_F(AtspiDesktopTest, TheFocusedElementUnderThePointIsFoundInOneExchange) {
    const auto selected = selectedFirstLine();
    ASSERT_TRUE(selected);
    const AtSpiElement view = selected->first;
    const AtSpiRect line = selected->second;
    struct Case {
        const char* where;
        AtSpiPoint point;
        bool isTheView;
    };
    const Case cases[] = {
        {"on the selected words", {line.x + line.width / 2, line.y + line.height / 2}, true},
        {"on the menu bar above the view", {line.x + 8, line.y - 12}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.where);
        // A reader that never heard of the focus walks down from the window.
        AtspiAccessibility walker;
        ASSERT_TRUE(walker.isConnected());
        const auto walkerApp = walker.applicationElement(probePID(), AtSpiTimeouts::focused);
        ASSERT_TRUE(walkerApp);
        const auto walked =
            walker.elementAtPoint(*walkerApp, each.point.x, each.point.y, AtSpiTimeouts::focused);
        ASSERT_TRUE(walked);
        EXPECT_EQ(*walked == view, each.isTheView);

        // Once it has seen the view focused, as the attributes of the element hit tell it.
        EXPECT_EQ(
            AtSpiValues::boolean(walker.copyAttributes(view, {"focused"}, AtSpiTimeouts::focused), "focused"),
            true);
        const auto before = walker.exchanges();
        const auto found =
            walker.elementAtPoint(*walkerApp, each.point.x, each.point.y, AtSpiTimeouts::focused);
        EXPECT_EQ(found, walked);
        if (each.isTheView) {
            EXPECT_EQ(walker.exchanges() - before, 1);
        } else {
            EXPECT_GT(walker.exchanges() - before, 2);
        }
    }
}

TEST_F(AtspiDesktopTest, ReplacementIsWrittenAndReadBack) {
    selectFirstLine();
    ASSERT_TRUE(reader->replaceFocusedSelection("Replaced words", probePID(), std::nullopt));
    const auto app = accessibility->applicationElement(probePID(), AtSpiTimeouts::focused);
    ASSERT_TRUE(app);
    const auto focused =
        AtSpiValues::element(accessibility->attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
    ASSERT_TRUE(focused);
    const auto text =
        AtSpiValues::string(accessibility->attribute(*focused, "value", AtSpiTimeouts::focused));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, text->find('\n')), "Replaced words");
    // Put the line back for the other tests.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
    settle();
    EXPECT_TRUE(reader->replaceFocusedSelection(firstLine, probePID(), std::nullopt));
}

TEST_F(AtspiDesktopTest, AReplacementBeyondAsciiIsWrittenWhole) {
    // Two-, three- and four-byte characters: the inserted length counts bytes, not characters.
    const std::string replacement =
        "Gr\xc3\xbc\xc3\x9f"
        "e caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 end";
    selectFirstLine();
    ASSERT_TRUE(reader->replaceFocusedSelection(replacement, probePID(), std::nullopt));
    const auto app = accessibility->applicationElement(probePID(), AtSpiTimeouts::focused);
    ASSERT_TRUE(app);
    const auto focused =
        AtSpiValues::element(accessibility->attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
    ASSERT_TRUE(focused);
    const auto text =
        AtSpiValues::string(accessibility->attribute(*focused, "value", AtSpiTimeouts::focused));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, text->find('\n')), replacement);
    selectFirstLine();
    EXPECT_TRUE(reader->replaceFocusedSelection(firstLine, probePID(), std::nullopt));
}

// A second probe program of its own, started for one test and ended with it.
class ExtraProbe {
  public:
    ExtraProbe(const QStringList& arguments, const QString& title) {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(GLIMMET_TEXT_PROBE)} + arguments);
        if (!process_.waitForReadyRead(waitLimitMs)) {
            return;
        }
        window_ = run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title})
                      .split('\n')
                      .value(0);
    }
    ~ExtraProbe() {
        rig::signalProcess(process_, SIGCONT);
        process_.kill();
        process_.waitForFinished(waitLimitMs);
    }
    ExtraProbe(const ExtraProbe&) = delete;
    ExtraProbe& operator=(const ExtraProbe&) = delete;

    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    const QString& window() const { return window_; }

  private:
    QProcess process_;
    QString window_;
};

// The registry's list of applications is kept between reads (a program off the bus then costs no
// call), and dropped when the registry tells of a program that joins: it is found at the next read.
TEST_F(AtspiDesktopTest, AnApplicationThatJoinsTheBusIsFoundAtTheNextRead) {
    EXPECT_FALSE(accessibility->applicationElement(1, AtSpiTimeouts::focused)) << "the list is asked for now";
    ExtraProbe joining({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(joining.window().isEmpty()) << "the probe did not start";
    settle();
    EXPECT_TRUE(accessibility->applicationElement(joining.pid(), AtSpiTimeouts::focused));
}

// Told of a program that joins, the list is read again at once, off the callers' threads: a
// gesture in the new program does not wait for the registry.
TEST_F(AtspiDesktopTest, AnApplicationThatJoinsTheBusIsReadBeforeAGestureInItAsks) {
    const auto registryPID = accessibility->processID(
        AtSpiElement{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, std::chrono::seconds(2));
    ASSERT_TRUE(registryPID);
    ASSERT_TRUE(accessibility->applicationElement(probePID(), AtSpiTimeouts::focused));
    ExtraProbe joining({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(joining.window().isEmpty()) << "the probe did not start";
    settle();
    ASSERT_TRUE(rig::signalProcess(*registryPID, SIGSTOP));
    const auto found = accessibility->applicationElement(joining.pid(), AtSpiTimeouts::focused);
    rig::signalProcess(*registryPID, SIGCONT);
    EXPECT_TRUE(found);
}

// A registry that does not answer tells nothing of a program missing from its list: the program may
// be on the bus. Only the registry's answer makes it absent.
TEST_F(AtspiDesktopTest, AProgramIsAbsentOnlyWhenTheRegistryAnswers) {
    using Presence = AtSpiApplicationLookup::Presence;
    const auto registryPID = accessibility->processID(
        AtSpiElement{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, std::chrono::seconds(2));
    ASSERT_TRUE(registryPID);
    // pid 1 is on no accessibility bus. A new connection has no list of its own yet.
    AtspiAccessibility fresh;
    ASSERT_TRUE(fresh.isConnected());
    ASSERT_TRUE(rig::signalProcess(*registryPID, SIGSTOP));
    const auto stalled = fresh.findApplication(1, AtSpiTimeouts::focused);
    rig::signalProcess(*registryPID, SIGCONT);
    EXPECT_EQ(stalled.presence, Presence::unknown);
    EXPECT_FALSE(stalled.element);
    // Answering again, it is asked again once the pause it earned is over.
    EXPECT_TRUE(spinUntilTrue(
        [&] { return fresh.findApplication(1, AtSpiTimeouts::focused).presence == Presence::absent; }));
    const auto probe = fresh.findApplication(probePID(), AtSpiTimeouts::focused);
    EXPECT_EQ(probe.presence, Presence::found);
    EXPECT_TRUE(probe.element);
}

TEST_F(AtspiDesktopTest, SelectionsOverSeveralObjectsAndSeveralRangesAreReadWhole) {
    QProcess standIn;
    standIn.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_DOCUMENT_STANDIN)});
    ASSERT_TRUE(standIn.waitForReadyRead(waitLimitMs)) << "the document stand-in did not start";
    const std::string service = QString::fromUtf8(standIn.readLine()).trimmed().toStdString();
    struct Case {
        const char* path;
        std::string text;
    };
    const std::vector<Case> cases = {
        // From inside the first paragraph of a web document to inside the third.
        {"/doc", "paragraph here\nSecond one\nThird"},
        // Two ranges selected at once.
        {"/multi", "alpha\ngamma"},
        // A link inside the words.
        {"/inline", "see the link now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto attributes = accessibility->copyAttributes(AtSpiElement{service, c.path}, {"selectedText"},
                                                              AtSpiTimeouts::focused);
        EXPECT_EQ(AtSpiValues::string(attributes, "selectedText"), c.text);
    }
    standIn.kill();
    standIn.waitForFinished(waitLimitMs);
}

TEST_F(AtspiDesktopTest, APasswordFieldGivesNoTextAndTakesNone) {
    ExtraProbe secret({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(secret.window().isEmpty()) << "the password window did not start";
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), secret.window()});
    settle();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    settle();

    AtSpiReadRequest keyboard;
    keyboard.targetPID = secret.pid();
    const auto result = reader->readSelection(keyboard);
    EXPECT_TRUE(result.isSecureField);
    EXPECT_TRUE(!result.text || result.text->empty());

    const auto app = accessibility->applicationElement(secret.pid(), AtSpiTimeouts::focused);
    ASSERT_TRUE(app);
    const auto field =
        AtSpiValues::element(accessibility->attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
    ASSERT_TRUE(field);
    const auto attributes = accessibility->copyAttributes(
        *field, {"role", "selectedText", "selectedTextRange", "value"}, AtSpiTimeouts::focused);
    EXPECT_EQ(AtSpiValues::string(attributes, "role"), "secureTextField");
    EXPECT_FALSE(attributes.contains("selectedText"));
    EXPECT_FALSE(attributes.contains("value"));
    EXPECT_FALSE(accessibility->parameterizedAttribute(*field, "stringForRange", AtSpiRange{0, 7},
                                                       AtSpiTimeouts::focused));
    const auto together = accessibility->textAndBounds(*field, AtSpiRange{0, 7}, AtSpiTimeouts::focused);
    EXPECT_FALSE(together.text || together.bounds) << "a password field's words asked with their bounds";
    EXPECT_FALSE(accessibility->setAttribute(*field, "selectedText", std::string("overwritten"),
                                             AtSpiTimeouts::focused));
}

// The text under the point, read as a gesture's hit test reads it: where the focused element
// covers the point, its state, its attributes and its parent's role (the parent it named before)
// go out in one exchange, and its words with their bounds in a second. The same element, words,
// bounds and password verdicts as the reads one after the other; a parent not known yet costs one
// exchange more, and an element that lost the focus gets the walk.
// GTK 3 measures a range's box one character at a time, each with a round trip to the X server:
// the whole of a long text took longer than a read waits, and the program was left alone as if it
// had hung. Its selections are measured from their ends, in the same wait as their words, and get
// the lines the range's own box gives (the width of the view where they run over several lines).
TEST_F(AtspiDesktopTest, ALongGtk3SelectionIsMeasuredFromItsEndsWithinTheReadsWait) {
    QProcess longProbe;
    longProbe.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(GLIMMET_TEXT_PROBE), QStringLiteral("--long")});
    ASSERT_TRUE(longProbe.waitForReadyRead(waitLimitMs)) << "the long text view did not start";
    const auto finish = qScopeGuard([&] {
        longProbe.kill();
        longProbe.waitForFinished(waitLimitMs);
    });
    const auto window =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--name"), QStringLiteral("Glimmet long text probe")})
            .split('\n')
            .value(0);
    ASSERT_FALSE(window.isEmpty());
    std::string wholeText;
    for (int line = 1; line <= 400; ++line) {
        wholeText += (line > 1 ? "\n" : "") + ("line " + std::to_string(line) + " of the long text");
    }
    const std::string longFirstLine = "line 1 of the long text";
    rig::AccessibleTree tree;
    ASSERT_TRUE(tree.isConnected());
    AtspiAccessibility backend;
    ASSERT_TRUE(backend.isConnected());
    struct Case {
        const char* keys;
        const std::string& words;
        bool isOneLine;
    };
    const Case cases[] = {{"ctrl+Home shift+End", longFirstLine, true}, {"ctrl+a", wholeText, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.keys);
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        QStringList keys{QStringLiteral("key")};
        keys += QString::fromLatin1(each.keys).split(' ');
        run(QStringLiteral("xdotool"), keys);
        settle();
        const auto app = backend.applicationElement(static_cast<std::int32_t>(longProbe.processId()),
                                                    AtSpiTimeouts::focused);
        ASSERT_TRUE(app);
        const auto view =
            AtSpiValues::element(backend.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
        ASSERT_TRUE(view);
        const auto timedOut = backend.callsTimedOut();
        const auto attributes = backend.copyAttributes(
            *view,
            {"role", "selectedText", "selectedTextRange", "parent", "parentRole", "selectedTextBounds"},
            AtSpiTimeouts::focused);
        EXPECT_EQ(backend.callsTimedOut(), timedOut);
        EXPECT_EQ(AtSpiValues::string(attributes, "selectedText"), each.words);
        ASSERT_TRUE(attributes.contains("selectedTextBounds"));
        const auto bounds = std::get<AtSpiRect>(attributes.at("selectedTextBounds"));

        // The range's own box, however long the program takes for it.
        const auto characters = static_cast<int>(QString::fromStdString(each.words).size());
        const auto whole =
            tree.call(QString::fromStdString(view->service), QString::fromStdString(view->path),
                      QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetRangeExtents"),
                      {0, characters, 0U}, 60000);
        ASSERT_EQ(whole.arguments().size(), 4) << whole.errorMessage().toStdString();
        const AtSpiRect range{whole.arguments()[0].toDouble(), whole.arguments()[1].toDouble(),
                              whole.arguments()[2].toDouble(), whole.arguments()[3].toDouble()};
        if (each.isOneLine) {
            EXPECT_EQ(bounds, range);
        } else {
            EXPECT_EQ(bounds.y, range.y);
            EXPECT_EQ(bounds.height, range.height);
            EXPECT_LE(bounds.x, range.x);
            EXPECT_GE(bounds.x + bounds.width, range.x + range.width);
            const auto viewSize = std::get<AtSpiSize>(
                backend.copyAttributes(*view, {"size"}, AtSpiTimeouts::focused).at("size"));
            EXPECT_LE(bounds.width, viewSize.width);
        }
    }
}

TEST_F(AtspiDesktopTest, TheTextUnderThePointComesInTwoExchangesWithItsParentsRole) {
    const auto selected = selectedFirstLine();
    ASSERT_TRUE(selected);
    const AtSpiElement view = selected->first;
    const AtSpiRect line = selected->second;
    const AtSpiPoint point{line.x + line.width / 2, line.y + line.height / 2};
    const std::vector<std::string>& names = gestureNames();

    AtspiAccessibility backend;
    ASSERT_TRUE(backend.isConnected());
    const auto app = backend.applicationElement(probePID(), AtSpiTimeouts::focused);
    ASSERT_TRUE(app);
    // Told of the focus as an earlier read tells it.
    ASSERT_EQ(
        AtSpiValues::boolean(backend.copyAttributes(view, {"focused"}, AtSpiTimeouts::focused), "focused"),
        true);
    const auto expectTheView = [&](const std::optional<AccessibilityPort::ElementAndAttributes>& found) {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->element, view);
        ASSERT_TRUE(found->attributes);
        const auto& attributes = *found->attributes;
        EXPECT_EQ(AtSpiValues::string(attributes, "selectedText"), firstLine);
        EXPECT_EQ(attributes.at("selectedTextBounds"), AtSpiValue(line));
        EXPECT_EQ(AtSpiValues::string(attributes, "role"), "textArea");
        EXPECT_EQ(AtSpiValues::string(attributes, "parentRole"), "scrollArea");
        const auto parent = AtSpiValues::element(attributes, "parent");
        ASSERT_TRUE(parent);
        EXPECT_EQ(AtSpiValues::string(backend.attribute(*parent, "role", AtSpiTimeouts::focused)),
                  "scrollArea");
    };
    const auto described = [&] {
        const auto before = backend.exchanges();
        auto found = backend.describeElementAtPoint(*app, point.x, point.y, names, AtSpiTimeouts::focused);
        return std::pair{std::move(found), backend.exchanges() - before};
    };
    auto [first, firstExchanges] = described();
    expectTheView(first);
    EXPECT_EQ(firstExchanges, 3) << "the parent not known yet";
    auto [again, exchanges] = described();
    expectTheView(again);
    EXPECT_EQ(exchanges, 2);

    // The focus gone to another program's password field: the view no longer holds it, and is
    // found by the walk, with the answers the reads one after the other give.
    ExtraProbe secret({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(secret.window().isEmpty()) << "the password window did not start";
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), secret.window()});
    ASSERT_TRUE(spinUntilTrue([&] {
        return AtSpiValues::boolean(backend.copyAttributes(view, {"focused"}, AtSpiTimeouts::focused),
                                    "focused") == false;
    }));
    // (The entry's focus took PRIMARY, and GTK dropped the view's selection with it.)
    // On a loaded machine a call of the walk can run out of its time, and the program is then left
    // alone for a moment: the walk is asked again until it answers.
    std::optional<AccessibilityPort::ElementAndAttributes> walked;
    std::int64_t walkExchanges = 0;
    ASSERT_TRUE(spinUntilTrue([&] {
        std::tie(walked, walkExchanges) = described();
        return walked && walked->attributes;
    }));
    EXPECT_EQ(walked->element, view);
    EXPECT_EQ(*walked->attributes, backend.copyAttributes(view, names, AtSpiTimeouts::focused));
    EXPECT_EQ(AtSpiValues::boolean(*walked->attributes, "focused"), false);
    EXPECT_GT(walkExchanges, 3) << "taken for the focused element";

    // The password field itself: its role, and never its words.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    settle();
    // Found once the registry's notice of its joining has come.
    std::optional<AtSpiElement> secretApp;
    ASSERT_TRUE(spinUntilTrue([&] {
        secretApp = backend.applicationElement(secret.pid(), AtSpiTimeouts::focused);
        return secretApp.has_value();
    }));
    const auto field =
        AtSpiValues::element(backend.attribute(*secretApp, "focusedUIElement", AtSpiTimeouts::focused));
    ASSERT_TRUE(field);
    // Told of its focus, so that the second round takes the focused element's road.
    ASSERT_EQ(
        AtSpiValues::boolean(backend.copyAttributes(*field, {"focused"}, AtSpiTimeouts::focused), "focused"),
        true);
    const auto at = backend.attribute(*field, "position", AtSpiTimeouts::focused);
    const auto* position = at ? std::get_if<AtSpiPoint>(&*at) : nullptr;
    ASSERT_NE(position, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "its parent not known yet" : "its parent known");
        const auto found = backend.describeElementAtPoint(*secretApp, position->x + 5, position->y + 5, names,
                                                          AtSpiTimeouts::focused);
        ASSERT_TRUE(found && found->attributes);
        EXPECT_EQ(found->element, *field);
        EXPECT_EQ(AtSpiValues::string(*found->attributes, "role"), "secureTextField");
        EXPECT_FALSE(found->attributes->contains("selectedText"));
        EXPECT_FALSE(found->attributes->contains("selectedTextBounds"));
    }
    AtSpiReadRequest click;
    click.mouseScreenPointAX = AtSpiPoint{position->x + 5, position->y + 5};
    const auto result = reader->readSelection(click);
    EXPECT_TRUE(result.isSecureField);
    EXPECT_TRUE(!result.text || result.text->empty());
}

// The exchanges a read made and how many of them went over the program's own connection.
struct Roads {
    std::int64_t all = 0;
    std::int64_t direct = 0;
    bool operator==(const Roads&) const = default;
};

template <typename Read>
auto countRoads(const AtspiAccessibility& backend, Read read) {
    const Roads before{backend.exchanges(), backend.directExchanges()};
    auto answer = read();
    return std::pair{std::move(answer),
                     Roads{backend.exchanges() - before.all, backend.directExchanges() - before.direct}};
}

// Reads `element` until its program's own connection answers the whole read.
bool waitForDirectRoad(AtspiAccessibility& backend, const AtSpiElement& element) {
    return spinUntilTrue([&] {
        const auto [attributes, roads] = countRoads(
            backend, [&] { return backend.copyAttributes(element, {"role"}, AtSpiTimeouts::focused); });
        return roads.all > 0 && roads.direct == roads.all;
    });
}

// A GTK program offers a connection straight to it: once made, a gesture's read of the text under
// the point takes its two exchanges there, and every answer is the one the bus gives: the element
// (named by the program's name on the bus), its words, their bounds, its role and its parent's.
TEST_F(AtspiDesktopTest, AGtkProgramIsReadOnItsOwnConnectionWithTheAnswersOfTheBus) {
    const auto selected = selectedFirstLine();
    ASSERT_TRUE(selected);
    const AtSpiElement view = selected->first;
    const AtSpiRect line = selected->second;
    const AtSpiPoint point{line.x + line.width / 2, line.y + line.height / 2};
    const std::vector<std::string>& names = gestureNames();
    const AtSpiValue range = AtSpiRange{0, static_cast<std::int64_t>(firstLine.size())};
    struct Answers {
        std::optional<AccessibilityPort::ElementAndAttributes> described;
        AtSpiAttributes attributes;
        std::optional<AtSpiValue> text;
        std::optional<AtSpiValue> bounds;
        Roads describedRoads;
    };
    const auto read = [&](AtspiAccessibility& backend) {
        Answers answers;
        const auto app = backend.applicationElement(probePID(), AtSpiTimeouts::focused);
        if (!app) {
            return answers;
        }
        // Told of the focus and of the parent as earlier reads tell them.
        backend.copyAttributes(view, {"focused"}, AtSpiTimeouts::focused);
        backend.describeElementAtPoint(*app, point.x, point.y, names, AtSpiTimeouts::focused);
        std::tie(answers.described, answers.describedRoads) = countRoads(backend, [&] {
            return backend.describeElementAtPoint(*app, point.x, point.y, names, AtSpiTimeouts::focused);
        });
        answers.attributes = backend.copyAttributes(view, names, AtSpiTimeouts::focused);
        const auto together = backend.textAndBounds(view, range, AtSpiTimeouts::focused);
        answers.text = together.text;
        answers.bounds = together.bounds;
        return answers;
    };

    AtspiAccessibility overTheBus(1.0, AtspiAccessibility::Roads::busOnly);
    ASSERT_TRUE(overTheBus.isConnected());
    const auto bus = read(overTheBus);
    EXPECT_EQ(overTheBus.directExchanges(), 0);
    EXPECT_FALSE(overTheBus.hasDirectConnection(view));
    ASSERT_TRUE(bus.described && bus.described->attributes);
    EXPECT_EQ(bus.described->element, view);
    EXPECT_EQ(AtSpiValues::string(*bus.described->attributes, "selectedText"), firstLine);
    EXPECT_EQ(bus.describedRoads, (Roads{2, 0}));

    AtspiAccessibility backend;
    ASSERT_TRUE(backend.isConnected());
    ASSERT_TRUE(waitForDirectRoad(backend, view)) << "no connection straight to the GTK program";
    EXPECT_TRUE(backend.hasDirectConnection(view));
    const auto direct = read(backend);
    ASSERT_TRUE(direct.described && direct.described->attributes);
    EXPECT_EQ(direct.described->element, view);
    EXPECT_EQ(*direct.described->attributes, *bus.described->attributes);
    EXPECT_EQ(direct.describedRoads, (Roads{2, 2}));
    EXPECT_EQ(direct.attributes, bus.attributes);
    EXPECT_EQ(direct.text, bus.text);
    EXPECT_EQ(direct.bounds, bus.bounds);
    // The capture's own read of the gesture.
    AtSpiSelectionReader directReader(backend, *workspace, screenHeight, scheduler);
    const auto gesture = directReader.readSelection(request(point));
    EXPECT_EQ(gesture.text, firstLine);
}

// Over a program's own connection as over the bus, a password field's role comes first and its
// words never come.
TEST_F(AtspiDesktopTest, APasswordFieldGivesNoWordsOnItsProgramsOwnConnection) {
    ExtraProbe secret({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(secret.window().isEmpty()) << "the password window did not start";
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), secret.window()});
    settle();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    settle();
    AtspiAccessibility backend;
    ASSERT_TRUE(backend.isConnected());
    std::optional<AtSpiElement> app;
    ASSERT_TRUE(spinUntilTrue([&] {
        app = backend.applicationElement(secret.pid(), AtSpiTimeouts::focused);
        return app.has_value();
    }));
    const auto field =
        AtSpiValues::element(backend.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitForDirectRoad(backend, *field));

    const auto [attributes, roads] = countRoads(backend, [&] {
        return backend.copyAttributes(*field, {"role", "selectedText", "selectedTextRange", "value"},
                                      AtSpiTimeouts::focused);
    });
    EXPECT_EQ(roads.direct, roads.all);
    EXPECT_EQ(AtSpiValues::string(attributes, "role"), "secureTextField");
    EXPECT_FALSE(attributes.contains("selectedText"));
    EXPECT_FALSE(attributes.contains("value"));
    const auto together = backend.textAndBounds(*field, AtSpiRange{0, 7}, AtSpiTimeouts::focused);
    EXPECT_FALSE(together.text || together.bounds);
    const auto at = backend.attribute(*field, "position", AtSpiTimeouts::focused);
    const auto* position = at ? std::get_if<AtSpiPoint>(&*at) : nullptr;
    ASSERT_NE(position, nullptr);
    for (int round = 0; round < 2; ++round) {
        const auto found = backend.describeElementAtPoint(
            *app, position->x + 5, position->y + 5,
            {"role", "selectedText", "selectedTextBounds", "parentRole"}, AtSpiTimeouts::focused);
        ASSERT_TRUE(found && found->attributes);
        EXPECT_EQ(AtSpiValues::string(*found->attributes, "role"), "secureTextField");
        EXPECT_FALSE(found->attributes->contains("selectedText"));
        EXPECT_FALSE(found->attributes->contains("selectedTextBounds"));
    }
}

// A program that quits takes its connection with it, and the next program is read, on the bus
// until its own connection is made and on that connection after.
TEST_F(AtspiDesktopTest, AProgramThatQuitsDropsItsConnectionAndTheNextIsRead) {
    AtspiAccessibility backend;
    ASSERT_TRUE(backend.isConnected());
    settle();  // listening to the bus's notices of programs leaving
    const auto fieldOf = [&](const ExtraProbe& probe) -> std::optional<AtSpiElement> {
        std::optional<AtSpiElement> app;
        if (!spinUntilTrue([&] {
                app = backend.applicationElement(probe.pid(), AtSpiTimeouts::focused);
                return app.has_value();
            })) {
            return std::nullopt;
        }
        return AtSpiValues::element(backend.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
    };
    std::optional<AtSpiElement> firstField;
    {
        ExtraProbe first({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
        ASSERT_FALSE(first.window().isEmpty());
        firstField = fieldOf(first);
        ASSERT_TRUE(firstField);
        ASSERT_TRUE(waitForDirectRoad(backend, *firstField));
        ASSERT_TRUE(backend.hasDirectConnection(*firstField));
    }
    EXPECT_TRUE(spinUntilTrue([&] { return !backend.hasDirectConnection(*firstField); }))
        << "the connection of a program that quit is kept";

    ExtraProbe second({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(second.window().isEmpty());
    const auto field = fieldOf(second);
    ASSERT_TRUE(field);
    EXPECT_EQ(AtSpiValues::string(backend.attribute(*field, "role", AtSpiTimeouts::focused)),
              "secureTextField");
    EXPECT_TRUE(waitForDirectRoad(backend, *field));
    EXPECT_EQ(backend.callsTimedOut(), 0);
}

// A program whose bridge offers no server, or an address that is not a socket of its own (another
// process's, a network one, a file that is not there), is read over the bus, every time.
TEST_F(AtspiDesktopTest, AProgramWithoutAServerOfItsOwnIsReadOverTheBus) {
    for (const char* offered :
         {"", "a11y-bus", "tcp:host=127.0.0.1,port=9", "unix:path=/nonexistent/socket"}) {
        SCOPED_TRACE(offered);
        QProcess standIn;
        standIn.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLIMMET_SLOW_PEER), QStringLiteral("--bus-address=") + QLatin1String(offered)});
        ASSERT_TRUE(standIn.waitForReadyRead(waitLimitMs)) << "the stand-in did not start";
        AtspiAccessibility backend;
        ASSERT_TRUE(backend.isConnected());
        std::optional<AtSpiElement> app;
        ASSERT_TRUE(spinUntilTrue([&] {
            app = backend.applicationElement(static_cast<std::int32_t>(standIn.processId()),
                                             AtSpiTimeouts::focused);
            return app.has_value();
        }));
        const AtSpiElement text{app->service, "/text"};
        // Long enough for a connection to be made, had one been offered.
        QElapsedTimer reading;
        reading.start();
        while (reading.elapsed() < 500) {
            EXPECT_EQ(AtSpiValues::string(backend.attribute(text, "selectedText", AtSpiTimeouts::focused)),
                      "slowword");
            settle(50);
        }
        EXPECT_EQ(backend.directExchanges(), 0);
        standIn.kill();
        standIn.waitForFinished(waitLimitMs);
    }
}

TEST_F(AtspiDesktopTest, AnApplicationThatStopsAnsweringIsLeftAloneAfterOneTimeOut) {
    ExtraProbe stalled({QStringLiteral("--password")}, QStringLiteral("Glimmet password probe"));
    ASSERT_FALSE(stalled.window().isEmpty()) << "the second probe did not start";
    // The keyboard read goes to the application that holds the focus: let it be this one.
    const auto focusedPID = [&]() -> std::optional<std::int32_t> {
        const auto app = accessibility->focusedApplication(AtSpiTimeouts::focused);
        return app ? accessibility->processID(*app, AtSpiTimeouts::focused) : std::nullopt;
    };
    ASSERT_TRUE(spinUntilTrue([&] {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), stalled.window()});
        settle(100);
        return focusedPID() == stalled.pid();
    }));
    AtSpiReadRequest keyboard;
    keyboard.targetPID = stalled.pid();
    ASSERT_TRUE(rig::signalProcess(stalled.pid(), SIGSTOP));
    const auto before = accessibility->callsTimedOut();
    QElapsedTimer timer;
    timer.start();
    const auto result = reader->readSelection(keyboard);
    std::cout << "one read of a stopped application: " << timer.elapsed() << " ms\n";
    EXPECT_TRUE(!result.text || result.text->empty());
    EXPECT_EQ(accessibility->callsTimedOut() - before, 1) << "each call waited out its own time-out";

    // Answering again, it is asked again once the pause is over.
    rig::signalProcess(stalled.pid(), SIGCONT);
    EXPECT_TRUE(spinUntilTrue([&] {
        const auto app = accessibility->applicationElement(stalled.pid(), AtSpiTimeouts::focused);
        return app && accessibility->attribute(*app, "role", AtSpiTimeouts::focused).has_value();
    }));
}

TEST_F(AtspiDesktopTest, EditMenuCutItemIsFound) {
    const auto app = accessibility->applicationElement(probePID(), AtSpiTimeouts::focused);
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
    AtSpiReadRequest keyboard;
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
