// Capture leaves other programs alone, through the program as GlimmetProgram wires it, on the
// private X server, window manager and accessibility bus of run-under-xvfb: password fields of
// GTK 4 and Qt 5 give nothing, Emacs and the pages of Chromium and Firefox give exactly the selected
// text (a word of a paragraph, a drag in an input, over the accessibility bus), and in
// every case a watcher of the raw key events sees no key and a clipboard owner that quits as soon
// as anyone claims the clipboard is still there. Beside it, the clipboard at quit and its limits:
// the hand-over ends in time while a client floods requests, a text too large for one request
// reaches the clipboard manager whole, and a CLIPBOARD owner that never answers neither holds a
// capsule back nor is asked again. And Ask AI's hand-off to a desktop program types only into a text
// field the bus describes: a terminal gets no key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>

#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/X11Clipboard.h"
#include "tests/desktop/AIReceiverEntry.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/RunningProgram.h"
#include "tests/desktop/StandInClipboardManager.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <poll.h>

#include "tests/desktop/RawKeyWatcher.h"

namespace glimmet {
namespace {

constexpr int safetyWaitMs = 20000;
const QString userClipboard = QStringLiteral("the user's clipboard");

const auto* const safetyEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_capture_safety"));

// The program as main() starts it, once for the whole test program, with the session's
// accessibility on; a clipboard owner (xclip) that quits the moment anyone else claims CLIPBOARD.
class CaptureSafetyDesktopTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        rig::setAccessibilityEnabled(true);
        home = std::make_unique<QTemporaryDir>();
        running = std::make_unique<rig::RunningProgram>(
            std::filesystem::path(home->path().toStdString()) / "Glimmet",
            QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
        ASSERT_TRUE(rig::spinUntil([] { return logged("Selection coordinator started"); }, safetyWaitMs));
        // The event monitor starts once the accessibility bus answers.
        ASSERT_TRUE(rig::spinUntil([] { return logged("Event monitor active"); }, safetyWaitMs));
    }

    static void TearDownTestSuite() {
        running.reset();
        home.reset();
        rig::setAccessibilityEnabled(false);
    }

    void SetUp() override {
        ASSERT_TRUE(running) << "the program did not start";
        ASSERT_TRUE(keys.isWatching());
        owner = std::make_unique<QProcess>();
        owner->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                               QStringLiteral("-quiet"), QStringLiteral("-i")});
        ASSERT_TRUE(owner->waitForStarted(safetyWaitMs));
        owner->write(userClipboard.toUtf8());
        owner->closeWriteChannel();
        ASSERT_TRUE(
            rig::pollUntil([] { return rig::selectionText(QStringLiteral("clipboard")) == userClipboard; }));
        keysBefore = keys.keyPresses();
    }

    void TearDown() override {
        if (HasFailure()) {
            running->printLog();
        }
        owner->kill();
        owner->waitForFinished(safetyWaitMs);
        // The capsule of one case must not stand over the next one's window.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("1000"),
                      QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(300);
    }

    static AppCoordinator& coordinator() { return running->coordinator(); }

    static bool logged(const std::string& part) { return running->logged(part); }
    static std::size_t linesContaining(const std::string& part) { return running->linesContaining(part); }

    static std::optional<Uuid> currentID() {
        const auto& context = coordinator().currentContext();
        return context ? std::optional(context->id) : std::nullopt;
    }

    // A double click at a point of `window`.
    static void doubleClick(const QString& window, int x, int y) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                      QString::number(y)});
        rig::spin(100);
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // A press at `from` and a release at `to`, both in `window`, with the pointer moving between.
    static void drag(const QString& window, QPoint from, QPoint to) { rig::dragInWindow(window, from, to); }

    // The lines of a capture that ended over a password field without touching it: silenced by
    // what the bus or PRIMARY's mask told, or, on a busy machine, stopped at PRIMARY's time limit or
    // before a synthetic copy into a focus the bus did not describe.
    static std::size_t leftAloneLines() {
        return linesContaining("silenced in secure field") + linesContaining("silenced in protected app") +
               linesContaining("Selection read stopped at the time limit") +
               linesContaining("No synthetic copy: ");
    }

    // A double click on a password field: the program says it left it alone, and nothing changed.
    void expectSilentOver(const QString& window, int x, int y) {
        expectSilentAfter([&] { doubleClick(window, x, y); });
    }

    // A gesture over a password field: the program says it left it alone, and nothing changed.
    void expectSilentAfter(const std::function<void()>& gesture) {
        const auto before = currentID();
        const auto leftAlone = leftAloneLines();
        const auto capturedBefore = linesContaining("Captured ");
        gesture();
        ASSERT_TRUE(rig::spinUntil([&] { return leftAloneLines() > leftAlone; }, safetyWaitMs));
        rig::spin(500);
        EXPECT_FALSE(currentID() && currentID() != before) << "a capsule";
        EXPECT_EQ(linesContaining("Captured "), capturedBefore) << "a capture, with the secret's length";
        expectNothingTouched();
    }

    // A gesture that selects `text`: exactly that text reaches the capsule.
    void expectTextFrom(const std::function<void()>& gesture, const std::string& text) {
        SCOPED_TRACE(text);
        const auto before = currentID();
        gesture();
        ASSERT_TRUE(rig::spinUntil([&] { return currentID() && currentID() != before; }, safetyWaitMs));
        EXPECT_EQ(coordinator().currentContext()->text, text);
        rig::spin(300);
        expectNothingTouched();
    }

    // A double click on a word: exactly that word reaches the capsule.
    void expectWordFrom(const QString& window, int x, int y, const std::string& word) {
        expectTextFrom([&] { doubleClick(window, x, y); }, word);
    }

    void expectNothingTouched() {
        EXPECT_EQ(keys.keyPresses(), keysBefore) << "a key was sent";
        EXPECT_EQ(owner->state(), QProcess::Running) << "the clipboard was taken from its owner";
        EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), userClipboard);
    }

    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<rig::RunningProgram> running;
    rig::RawKeyWatcher keys;
    int keysBefore = 0;
    std::unique_ptr<QProcess> owner;
    rig::Programs programs;
};

// The password field of `toolkit`, running until `field` goes; its window once the X server has
// mapped it, as the field reports (empty when it never does). `offTheBus`: its accessibility is
// off; GTK 4 then tells the field only by the mask it puts into PRIMARY, Qt 5 by no claim at all.
QString launchPasswordField(QProcess& field, const char* toolkit, bool offTheBus = false) {
    if (offTheBus) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
        if (std::string_view(toolkit) == "qt5") {
            // Qt's bridge finds the accessibility bus through the session bus (QT_ACCESSIBILITY=0
            // leaves it on): a program started before the bus came up.
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent"));
        }
        field.setProcessEnvironment(environment);
    }
    field.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(GLIMMET_PASSWORD_FIELD), QString::fromLatin1(toolkit)});
    QString window;
    rig::spinUntil(
        [&] {
            if (field.canReadLine()) {
                const auto line = QString::fromUtf8(field.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("window "))) {
                    window = line.mid(7);
                }
            }
            return !window.isEmpty() || field.state() == QProcess::NotRunning;
        },
        safetyWaitMs);
    return window;
}

TEST_F(CaptureSafetyDesktopTest, PasswordFieldsOfGtk4AndQt5GiveNothing) {
    const std::pair<const char*, bool> fields[] = {
        {"gtk4", false}, {"qt5", false}, {"gtk4", true}, {"qt5", true}};
    for (const auto& [toolkit, offTheBus] : fields) {
        SCOPED_TRACE(std::string(toolkit) + (offTheBus ? " off the accessibility bus" : ""));
        QProcess field;
        const QString window = launchPasswordField(field, toolkit, offTheBus);
        ASSERT_FALSE(window.isEmpty()) << field.readAllStandardError().toStdString();
        rig::Programs::activate(window);
        rig::xdotool({QStringLiteral("windowmove"), window, QStringLiteral("100"), QStringLiteral("100")});
        rig::spin(500);
        expectSilentOver(window, 40, 18);
        if (!offTheBus) {
            // A drag, now that the bus told the program's toolkit: nothing is shown ahead of the
            // bus from PRIMARY (GTK 4's mask, Qt's nothing).
            expectSilentAfter([&] { drag(window, {8, 18}, {90, 18}); });
        }
        field.kill();
        field.waitForFinished(safetyWaitMs);
    }
}

TEST_F(CaptureSafetyDesktopTest, EmacsGivesTheWordThroughPrimaryWithoutAKey) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("words.txt"));
    std::ofstream(file.toStdString()) << "alpha bravo charlie\n";
    const QString window = programs.launch(
        QStringLiteral("emacs"),
        {QStringLiteral("-Q"), QStringLiteral("--geometry"), QStringLiteral("60x8+100+100"),
         QStringLiteral("--eval"),
         QStringLiteral("(progn (menu-bar-mode -1) (tool-bar-mode -1) (scroll-bar-mode -1))"), file});
    ASSERT_FALSE(window.isEmpty());
    rig::spin(1000);
    // Twice: the first selection Emacs makes in a run is its slowest.
    expectWordFrom(window, 14, 8, "alpha");
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("200"),
                  QStringLiteral("60"), QStringLiteral("click"), QStringLiteral("1")});
    rig::spin(500);
    expectWordFrom(window, 14, 8, "alpha");

    // A busy machine: this program reads the presses only after Emacs answered them and took
    // PRIMARY. The claim is still the gesture's.
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("200"),
                  QStringLiteral("60"), QStringLiteral("click"), QStringLiteral("1")});
    rig::spin(500);
    expectTextFrom(
        [&] {
            rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                          QStringLiteral("14"), QStringLiteral("8")});
            rig::spin(100);
            // The main thread, where the presses are read, waits for the clicks and the claim.
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                               QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        },
        "alpha");
}

// Firefox's preferences for a run that starts no first-run pages and reaches no network: every
// connection it tries goes to a closed local port.
void writeFirefoxProfile(const QString& folder) {
    QDir().mkpath(folder);
    std::ofstream prefs((folder + QStringLiteral("/user.js")).toStdString());
    for (const char* line : {
             R"(user_pref("browser.shell.checkDefaultBrowser", false);)",
             R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)",
             R"(user_pref("browser.aboutwelcome.enabled", false);)",
             R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)",
             R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)",
             R"(user_pref("app.update.disabledForTesting", true);)",
             R"(user_pref("network.proxy.type", 1);)",
             R"(user_pref("network.proxy.http", "127.0.0.1");)",
             R"(user_pref("network.proxy.http_port", 9);)",
             R"(user_pref("network.proxy.ssl", "127.0.0.1");)",
             R"(user_pref("network.proxy.ssl_port", 9);)",
             R"(user_pref("network.proxy.allow_hijacking_localhost", true);)",
             R"(user_pref("network.captive-portal-service.enabled", false);)",
             R"(user_pref("network.connectivity-service.enabled", false);)",
         }) {
        prefs << line << '\n';
    }
}

// Whether the words at `point` of `window` are on the accessibility bus, asked by a client of the
// test's own.
bool pageIsOnTheBus(const QString& window, std::int32_t pid, QPoint point, const std::string& words) {
    AtspiAccessibility accessibility;
    const QString geometry =
        rig::xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QPoint origin;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("X="))) {
            origin.setX(line.mid(2).toInt());
        } else if (line.startsWith(QStringLiteral("Y="))) {
            origin.setY(line.mid(2).toInt());
        }
    }
    const QPoint at = origin + point;
    return rig::pollUntil(
        [&] {
            const auto app = accessibility.applicationElement(pid, std::chrono::milliseconds(500));
            const auto element =
                app ? accessibility.elementAtPoint(*app, at.x(), at.y(), std::chrono::milliseconds(500))
                    : std::nullopt;
            const auto value =
                element ? accessibility.attribute(*element, "value", std::chrono::milliseconds(500))
                        : std::nullopt;
            const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
            return text != nullptr && text->find(words) != std::string::npos;
        },
        3 * safetyWaitMs);
}

TEST_F(CaptureSafetyDesktopTest, BrowserPagesGiveTheSelectedTextWithoutAKeyAndTheirPasswordFieldsNothing) {
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.html"));
    // Laid out at fixed places, so the gestures below land on the same words in every browser.
    std::ofstream(page.toStdString())
        << "<html><head><title>glimmet page</title></head><body style=\"margin:0;font:32px sans-serif\">"
           "<div style=\"position:absolute;left:10px;top:0\">alpha bravo charlie</div>"
           "<input value=\"delta echo\" style=\"position:absolute;left:10px;top:60px;"
           "font:32px sans-serif;width:400px\">"
           "<input type=password value=\"hunter2secret\" style=\"position:absolute;left:10px;"
           "top:130px;font:32px sans-serif;width:400px\"></body></html>";
    const QString url = QStringLiteral("file://") + page;
    const QString chromiumProfile = folder.filePath(QStringLiteral("chromium"));
    const QString firefoxProfile = folder.filePath(QStringLiteral("firefox"));
    writeFirefoxProfile(firefoxProfile);
    const std::tuple<QString, QStringList> browsers[] = {
        {QStringLiteral("chromium"),
         {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
          QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
          QStringLiteral("--disable-sync"), QStringLiteral("--password-store=basic"),
          QStringLiteral("--test-type"), QStringLiteral("--user-data-dir=") + chromiumProfile,
          QStringLiteral("--window-position=100,100"), QStringLiteral("--window-size=600,300"),
          QStringLiteral("--app=") + url}},
        {QStringLiteral("firefox-esr"),
         {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
          firefoxProfile, QStringLiteral("--kiosk"), url}},
    };
    for (const auto& [browser, arguments] : browsers) {
        SCOPED_TRACE(browser.toStdString());
        rig::Programs running;  // each browser ends before the next starts
        const QString window = running.launch(browser, arguments, 3 * safetyWaitMs);
        ASSERT_FALSE(window.isEmpty());
        // The page is loaded once its title names the window; it draws just after.
        ASSERT_TRUE(rig::pollUntil(
            [&] {
                return rig::xdotool({QStringLiteral("getwindowname"), window})
                    .contains(QStringLiteral("glimmet page"));
            },
            safetyWaitMs));
        // A click on the page's empty part takes the capsule away from the next gesture's way.
        const auto clickAside = [&] {
            rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                          QStringLiteral("500"), QStringLiteral("250"), QStringLiteral("click"),
                          QStringLiteral("1")});
            rig::spin(300);
        };
        rig::spin(1000);
        if (browser != QStringLiteral("chromium")) {
            // Firefox hands a loaded page to the bus a while later, from its content process.
            ASSERT_TRUE(pageIsOnTheBus(window, running.lastPID(), {20, 18}, "alpha"));
        }
        rig::spin(1000);
        // The first gesture on the page. Firefox, just started, shows the word on the bus a while
        // after it took PRIMARY for it, and answers slowly, missing a deadline now and then.
        expectTextFrom([&] { doubleClick(window, 20, 18); }, "alpha");
        clickAside();
        expectTextFrom([&] { drag(window, {390, 80}, {14, 80}); }, "delta echo");
        clickAside();
        expectSilentOver(window, 40, 150);
        EXPECT_FALSE(logged("Captured 13 chars")) << "the secret's length";
    }
}

void dragAcrossFirstLine(const QString& window) {
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("3"),
                  QStringLiteral("38")});
    rig::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const int x : {60, 200, 400, 560}) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                      QStringLiteral("40")});
    }
    rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// A GTK program started with its accessibility off still gives a selection of visible text through
// the PRIMARY claim it makes for it, with no key.
TEST_F(CaptureSafetyDesktopTest, AGtkProgramOffTheBusGivesItsSelectionThroughPrimaryWithoutAKey) {
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/env"),
                        {QStringLiteral("NO_AT_BRIDGE=1"), QStringLiteral("GTK_A11Y=none"),
                         QStringLiteral("/usr/bin/python3"), QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(window.isEmpty());
    rig::spin(500);
    expectTextFrom([&] { dragAcrossFirstLine(window); }, "Hello accessible world");
}

// Asking a desktop AI application types into it only where the synthetic-key rule sees a text
// field that pastes: the stand-in AI program's focused line gets the selection, a terminal none,
// and the person is told so beside the program's icon in an XEmbed tray (trayer), as the capsule
// went when the terminal came forward.
class AskAIHandOffDesktopTest : public CaptureSafetyDesktopTest {
  public:
    static void SetUpTestSuite() {
        tray = std::make_unique<QProcess>();
        tray->start(QStringLiteral("trayer"),
                    {QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--expand"),
                     QStringLiteral("false"), QStringLiteral("--width"), QStringLiteral("10"),
                     QStringLiteral("--height"), QStringLiteral("24")});
        ASSERT_TRUE(tray->waitForStarted(safetyWaitMs)) << "trayer is missing (scripts/deps installs it)";
        ASSERT_TRUE(rig::pollUntil([] {
            return !rig::xdotool(
                        {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("trayer")})
                        .isEmpty();
        }));
        CaptureSafetyDesktopTest::SetUpTestSuite();
        ASSERT_TRUE(rig::spinUntil([] { return running->application().tray()->iconGeometry().has_value(); },
                                   safetyWaitMs))
            << "the icon never docked";
    }

    static void TearDownTestSuite() {
        CaptureSafetyDesktopTest::TearDownTestSuite();
        tray->terminate();
        tray->waitForFinished(safetyWaitMs);
        tray.reset();
    }

  protected:
    // The texts of the message showing beside the tray icon, if one shows.
    static QStringList trayMessage() {
        QStringList texts;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QBalloonTip") && window->isVisible()) {
                for (const QLabel* label : window->findChildren<QLabel*>()) {
                    texts.append(label->text());
                }
            }
        }
        return texts;
    }

    static inline std::unique_ptr<QProcess> tray;

    // A capture of the text probe's first line, then Ask AI with `target`.
    void askAI(AskAITargetConfig target) {
        const QString window =
            programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        if (window.isEmpty()) {
            ADD_FAILURE() << "no text probe";
            return;
        }
        rig::spin(500);
        const auto before = currentID();
        dragAcrossFirstLine(window);
        if (!rig::spinUntil([&] { return currentID() && currentID() != before; }, safetyWaitMs)) {
            ADD_FAILURE() << "no capture";
            return;
        }
        target.id = "handoff-under-test";
        target.launchMode = AskAILaunchMode::desktopApp;
        coordinator().updateConfig([&](AppConfig& config) {
            config.language = "en";
            std::erase_if(config.ai.askAI.targets,
                          [&](const AskAITargetConfig& stored) { return stored.id == target.id; });
            config.ai.askAI.targets.push_back(target);
        });
        keysBefore = keys.keyPresses();
        ActionDescriptor ask;
        ask.id = "askAI";
        ask.kind = ActionKind::askAI;
        ask.payload = target.id;
        coordinator().performAction(ask, {});
    }
};

TEST_F(AskAIHandOffDesktopTest, TheAIProgramsTextFieldGetsTheSelection) {
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("received.txt"));
    const QString entry = folder.filePath(QStringLiteral("glimmet-ai-receiver.desktop"));
    ASSERT_TRUE(rig::writeAIReceiverEntry(
        entry, QStringLiteral("%1 %2").arg(QStringLiteral(GLIMMET_AI_RECEIVER), out)));
    AskAITargetConfig target;
    target.name = "AI Receiver";
    target.appPath = entry.toStdString();
    // Return ends the receiver.
    target.autoSubmit = true;
    askAI(target);
    EXPECT_TRUE(rig::spinUntil(
        [&] {
            QFile received(out);
            return received.open(QIODevice::ReadOnly) && received.readAll() == "Hello accessible world";
        },
        safetyWaitMs))
        << coordinator().noticeMessage().value_or("<no notice>");
}

TEST_F(AskAIHandOffDesktopTest, ATerminalGetsNoKeyAndTheClipboardStaysTheUsers) {
    const QString window = programs.launchXterm(QStringLiteral("a terminal waiting for a command"));
    ASSERT_FALSE(window.isEmpty());
    AskAITargetConfig target;
    target.name = "XTerm";
    target.appPath = "/usr/bin/xterm";
    target.sendNewChatShortcut = true;
    target.autoSubmit = true;
    askAI(target);
    const QString refusal =
        QStringLiteral("Nothing was typed into XTerm: nothing shows that Ctrl+V pastes where its focus is");
    EXPECT_TRUE(rig::spinUntil([&] { return trayMessage().contains(refusal); }, safetyWaitMs))
        << trayMessage().join(QLatin1Char('|')).toStdString();
    // The running xterm is in front at once; its keys would be due well within this.
    rig::spin(5000);
    expectNothingTouched();
}

// Escape while the AI program is still starting calls the hand-off off: the window that comes
// later is left alone, and the clipboard stays the user's.
TEST_F(AskAIHandOffDesktopTest, EscapeWhileTheProgramStartsCallsTheHandOffOff) {
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("received.txt"));
    const QString pidFile = folder.filePath(QStringLiteral("receiver.pid"));
    const QString script = folder.filePath(QStringLiteral("slow-receiver.sh"));
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    // Its window comes two seconds in, well within the wait for a started program.
    scriptFile.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nsleep 2\nexec '%2' '%3'\n")
                         .arg(pidFile, QStringLiteral(GLIMMET_AI_RECEIVER), out)
                         .toUtf8());
    scriptFile.close();
    ASSERT_TRUE(
        scriptFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString entry = folder.filePath(QStringLiteral("glimmet-ai-receiver.desktop"));
    ASSERT_TRUE(rig::writeAIReceiverEntry(entry, script));
    AskAITargetConfig target;
    target.name = "AI Receiver";
    target.appPath = entry.toStdString();
    target.autoSubmit = true;
    askAI(target);
    ASSERT_TRUE(rig::spinUntil([&] { return QFile::exists(pidFile); }, safetyWaitMs)) << "not started";
    ASSERT_TRUE(coordinator().floatingPanel()->isVisible());
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(rig::spinUntil([] { return !coordinator().floatingPanel()->isVisible(); }, safetyWaitMs));
    rig::spin(300);
    keysBefore = keys.keyPresses();
    EXPECT_TRUE(rig::spinUntil(
        [] {
            return !rig::xdotool(
                        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^AI Receiver$")})
                        .isEmpty();
        },
        safetyWaitMs))
        << "the receiver's window never came";
    // Were the hand-off still going, its keys would be due well within this.
    rig::spin(4000);
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".draft"))) << "text reached the AI program";
    EXPECT_FALSE(QFile::exists(out));
    expectNothingTouched();
    QFile pid(pidFile);
    if (pid.open(QIODevice::ReadOnly)) {
        if (const qint64 id = pid.readAll().trimmed().toLongLong(); id > 0) {
            ::kill(static_cast<pid_t>(id), SIGTERM);
        }
    }
}

// A clipboard manager that answers the hand-over with a flood of requests for the content and
// never with the reply the hand-over waits for.
class FloodingClipboardManager {
  public:
    FloodingClipboardManager() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~FloodingClipboardManager() {
        stop_ = true;
        thread_.join();
    }
    int answered() const { return answered_; }
    void stop() { stop_ = true; }

  private:
    void run() {
        Display* display = XOpenDisplay(nullptr);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom targets = XInternAtom(display, "TARGETS", False);
        const Atom property = XInternAtom(display, "GLIMMET_FLOOD", False);
        XSetSelectionOwner(display, manager, window, CurrentTime);
        XSync(display, False);
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        bool flooding = false;
        while (!stop_) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest && event.xselectionrequest.selection == manager) {
                    flooding = true;  // the hand-over began: never answered
                } else if (event.type == SelectionNotify) {
                    ++answered_;
                }
            }
            if (flooding) {
                for (int i = 0; i < 32; ++i) {
                    XConvertSelection(display, clipboard, targets, property, window, CurrentTime);
                }
                // Paced by the server, as a real client's requests are: a client that never waits
                // would starve the server itself, and every other client with it.
                XSync(display, False);
            } else {
                pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
                poll(&descriptor, 1, 10);
            }
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
};

TEST(ClipboardHandOverDesktopTest, EndsWhileAClientKeepsAskingForTheContent) {
    X11Clipboard clipboard(X11Clipboard::Selection::clipboard);
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "kept after quit"}}}));
    FloodingClipboardManager manager;
    // Returns at all only when the limit holds: the flood goes on until the call is over.
    EXPECT_FALSE(clipboard.handOverToClipboardManager(std::chrono::seconds(2)));
    const int answeredDuringTheCall = manager.answered();
    manager.stop();
    EXPECT_GT(answeredDuringTheCall, 100) << "the flood was served while the hand-over ran";
}

// What the program copied outlives it however large: at quit the clipboard manager fetches a text
// too large for one request in chunks and gets it byte for byte. Every line is numbered, so a chunk
// lost, repeated or out of place shows.
TEST(ClipboardHandOverDesktopTest, ALargeCopiedTextReachesTheClipboardManagerWholeInChunks) {
    std::string big;
    for (int line = 0; big.size() < (3u << 19); ++line) {
        big += std::to_string(line) + " caf\xc3\xa9 \xe2\x9c\x93 " +
               std::string(static_cast<std::size_t>(line % 37), '~') + "\n";
    }
    rig::StandInClipboardManager manager;
    QTemporaryDir home;
    rig::RunningProgram program(std::filesystem::path(home.path().toStdString()) / "Glimmet",
                                QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
    ASSERT_EQ(program.launch, GlimmetApplication::Launch::started);
    SelectionContext context;
    context.text = big;
    program.coordinator().handleSelectionCaptured(context);
    ActionDescriptor copy;
    copy.kind = ActionKind::copy;
    program.coordinator().performAction(copy, ActionModifierState::shift);
    ASSERT_TRUE(rig::spinUntil([&] { return program.logged("Action copy completed"); }, safetyWaitMs));

    program.application().tearDown();  // as at quit
    EXPECT_TRUE(program.logged("Clipboard handed to the clipboard manager"));
    EXPECT_GT(manager.textChunks(), 1) << "larger than one request: sent in chunks";
    const std::optional<std::string> saved = manager.savedText();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), big.size());
    EXPECT_TRUE(*saved == big) << "received whole and in order";
}

// Takes CLIPBOARD and never answers a request for it; counts the requests.
class SilentClipboardOwner {
  public:
    SilentClipboardOwner() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~SilentClipboardOwner() {
        stop_ = true;
        thread_.join();
    }
    int requests() const { return requests_; }

  private:
    void run() {
        Display* display = XOpenDisplay(nullptr);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
        XSync(display, False);
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        while (!stop_) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                requests_ += event.type == SelectionRequest ? 1 : 0;
            }
            pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
};

TEST_F(CaptureSafetyDesktopTest, AClipboardOwnerThatNeverAnswersHoldsNoCapsuleAndIsAskedOnce) {
    owner->kill();  // the silent owner takes its place
    owner->waitForFinished(safetyWaitMs);
    owner->start(QStringLiteral("true"), {});
    SilentClipboardOwner silent;
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(window.isEmpty());
    rig::spin(500);
    // The first line of the editable text: a selection where Paste may be offered, so the
    // clipboard is asked whether it holds text, and the capsule does not wait for the answer.
    const auto first = currentID();
    dragAcrossFirstLine(window);
    // The read begins once the program has the gesture, after this timer starts: its limit runs out
    // no sooner than the timer does, so a capsule that waited for the answer comes after the timer.
    QTimer readLimit;
    readLimit.setSingleShot(true);
    readLimit.start(ClipboardReader::limits.time);
    ASSERT_TRUE(rig::spinUntil([&] { return currentID() && currentID() != first; }, safetyWaitMs));
    EXPECT_EQ(coordinator().currentContext()->text, "Hello accessible world");
    EXPECT_TRUE(readLimit.isActive()) << "the capsule waited for the clipboard's answer";
    EXPECT_EQ(silent.requests(), 1);
    // Once that read has given up, the owner is not asked again while the clipboard stays.
    rig::spin(static_cast<int>(ClipboardReader::limits.time.count()) + 500);
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("300"),
                  QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    rig::spin(500);
    const auto second = currentID();
    dragAcrossFirstLine(window);
    ASSERT_TRUE(rig::spinUntil([&] { return currentID() && currentID() != second; }, safetyWaitMs));
    EXPECT_EQ(coordinator().currentContext()->text, "Hello accessible world");
    rig::spin(300);
    EXPECT_EQ(silent.requests(), 1);
    EXPECT_EQ(keys.keyPresses(), keysBefore);
}

}  // namespace
}  // namespace glimmet
