// Capture leaves other programs alone, through the program as GlimmetProgram wires it, on the
// private X server, window manager and accessibility bus of run-under-xvfb: password fields of
// GTK 4 and Qt 5 give nothing, Emacs and a browser page give exactly the selected word, and in
// every case a watcher of the raw key events sees no key and a clipboard owner that quits as soon
// as anyone claims the clipboard is still there. Beside it, the two clipboard limits: the hand-over
// at quit ends in time while a client floods requests, and a CLIPBOARD owner that never answers
// neither holds a capsule back nor is asked again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "app/capture/PasteboardReader.h"
#include "app/capture/PasteboardSnapshotter.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/main/GlimmetProgram.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/linux/X11Pasteboard.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

namespace glimmet {
namespace {

constexpr int safetyWaitMs = 20000;
const QString userClipboard = QStringLiteral("the user's clipboard");

const auto* const safetyEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_capture_safety"));

// Every key press the X server delivers, from any device (the program's synthetic keys come from
// the XTEST device): the tests type nothing themselves.
class RawKeyWatcher {
  public:
    RawKeyWatcher() : display_(XOpenDisplay(nullptr)) {
        int event = 0;
        int error = 0;
        if (display_ == nullptr || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) {
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XSync(display_, False);
    }
    ~RawKeyWatcher() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    RawKeyWatcher(const RawKeyWatcher&) = delete;
    RawKeyWatcher& operator=(const RawKeyWatcher&) = delete;

    bool isWatching() const { return display_ != nullptr && opcode_ != 0; }

    int keyPresses() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == GenericEvent && event.xcookie.extension == opcode_ &&
                XGetEventData(display_, &event.xcookie)) {
                presses_ += event.xcookie.evtype == XI_RawKeyPress ? 1 : 0;
                XFreeEventData(display_, &event.xcookie);
            }
        }
        return presses_;
    }

  private:
    Display* display_;
    int opcode_ = 0;
    int presses_ = 0;
};

// The program as main() starts it, once for the whole test program, with the session's
// accessibility on; a clipboard owner (xclip) that quits the moment anyone else claims CLIPBOARD.
class CaptureSafetyDesktopTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        rig::setAccessibilityEnabled(true);
        home = std::make_unique<QTemporaryDir>();
        const auto settings = std::filesystem::path(home->path().toStdString()) / "Glimmet";
        platform = std::make_unique<LinuxPlatform>(settings);
        UserDefaults::setStandard(platform->userDefaults());
        program = std::make_unique<GlimmetProgram>(
            *platform, settings / "config.json",
            std::map<std::string, std::string>{{"GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json"}});
        application = std::make_unique<GlimmetApplication>(
            GlimmetApplication::parseArguments({QStringLiteral("glimmet"), QStringLiteral("--autostart")}),
            program->ports(QIcon()));
        application->requestQuit = [] {};
        ASSERT_EQ(application->finishLaunching(), GlimmetApplication::Launch::started);
        ASSERT_TRUE(rig::spinUntil([] { return logged("Selection coordinator started"); }, safetyWaitMs));
        // The event monitor starts once the accessibility bus answers.
        ASSERT_TRUE(rig::spinUntil([] { return logged("Event monitor active"); }, safetyWaitMs));
    }

    static void TearDownTestSuite() {
        if (application) {
            application->tearDown();
        }
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        application.reset();
        program.reset();
        UserDefaults::setStandard(nullptr);
        platform.reset();
        home.reset();
        rig::setAccessibilityEnabled(false);
    }

    void SetUp() override {
        ASSERT_TRUE(application) << "the program did not start";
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
            for (const auto& entry : coordinator().logRing().entries()) {
                std::fprintf(stderr, "log: %s\n", entry.message.c_str());
            }
        }
        owner->kill();
        owner->waitForFinished(safetyWaitMs);
        // The capsule of one case must not stand over the next one's window.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("1000"),
                      QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(300);
    }

    static AppCoordinator& coordinator() { return *application->coordinator(); }

    static bool logged(const std::string& part) {
        const auto entries = application->coordinator()->logRing().entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.message.find(part) != std::string::npos; });
    }
    static std::size_t linesContaining(const std::string& part) {
        const auto entries = application->coordinator()->logRing().entries();
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.message.find(part) != std::string::npos;
        }));
    }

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

    // A double click on a password field: the program says it left it alone, and nothing changed.
    void expectSilentOver(const QString& window, int x, int y) {
        const auto before = currentID();
        const auto silenced =
            linesContaining("silenced in secure field") + linesContaining("silenced in protected app");
        doubleClick(window, x, y);
        ASSERT_TRUE(rig::spinUntil(
            [&] {
                return linesContaining("silenced in secure field") +
                           linesContaining("silenced in protected app") >
                       silenced;
            },
            safetyWaitMs));
        rig::spin(500);
        EXPECT_EQ(currentID(), before) << "no capsule";
        expectNothingTouched();
    }

    // A double click on a word: exactly that word reaches the capsule.
    void expectWordFrom(const QString& window, int x, int y, const std::string& word) {
        const auto before = currentID();
        doubleClick(window, x, y);
        ASSERT_TRUE(rig::spinUntil([&] { return currentID() && currentID() != before; }, safetyWaitMs));
        EXPECT_EQ(coordinator().currentContext()->text, word);
        rig::spin(300);
        expectNothingTouched();
    }

    void expectNothingTouched() {
        EXPECT_EQ(keys.keyPresses(), keysBefore) << "a key was sent";
        EXPECT_EQ(owner->state(), QProcess::Running) << "the clipboard was taken from its owner";
        EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), userClipboard);
    }

    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<LinuxPlatform> platform;
    static inline std::unique_ptr<GlimmetProgram> program;
    static inline std::unique_ptr<GlimmetApplication> application;
    RawKeyWatcher keys;
    int keysBefore = 0;
    std::unique_ptr<QProcess> owner;
    rig::Programs programs;
};

TEST_F(CaptureSafetyDesktopTest, PasswordFieldsOfGtk4AndQt5GiveNothing) {
    for (const char* toolkit : {"gtk4", "qt5"}) {
        SCOPED_TRACE(toolkit);
        const QString window =
            programs.launch(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral(GLIMMET_PASSWORD_FIELD), QString::fromLatin1(toolkit)});
        ASSERT_FALSE(window.isEmpty());
        rig::xdotool({QStringLiteral("windowmove"), window, QStringLiteral("100"), QStringLiteral("100")});
        rig::spin(500);
        expectSilentOver(window, 40, 18);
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
}

TEST_F(CaptureSafetyDesktopTest, ABrowserPageGetsNoKeyAndItsPasswordFieldGivesNothing) {
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("page.html"));
    std::ofstream(page.toStdString())
        << "<html><body style=\"margin:0;font:32px sans-serif\"><div>alpha bravo charlie</div>"
           "<input type=password value=\"hunter2secret\" style=\"font:32px sans-serif;width:360px\">"
           "</body></html>";
    const QString window =
        programs.launch(QStringLiteral("chromium"),
                        {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                         QStringLiteral("--password-store=basic"), QStringLiteral("--test-type"),
                         QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
                         QStringLiteral("--window-position=100,100"), QStringLiteral("--window-size=600,300"),
                         QStringLiteral("--app=file://") + page});
    ASSERT_FALSE(window.isEmpty());
    rig::spin(3000);  // the page draws after its window shows
    // The page may not be on the accessibility bus: then the browser's PRIMARY, which holds a
    // password field's plain text too, is not taken and nothing shows. What shows is the word.
    for (const auto& [x, y, word] :
         {std::tuple{20, 18, std::string("alpha")}, std::tuple{60, 58, std::string()}}) {
        SCOPED_TRACE(word.empty() ? "password field" : word);
        const auto before = currentID();
        doubleClick(window, x, y);
        rig::spin(static_cast<int>(SelectionCoordinator::primaryClaimWait.count()) + 2000);
        if (word.empty()) {
            EXPECT_EQ(currentID(), before) << "a capsule over the password field";
        } else if (currentID() != before) {
            EXPECT_EQ(coordinator().currentContext()->text, word);
        }
        expectNothingTouched();
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("500"),
                      QStringLiteral("250"), QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(300);
    }
    EXPECT_FALSE(logged("Captured 13 chars")) << "the secret's length";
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
    X11Pasteboard clipboard(X11Pasteboard::Selection::clipboard);
    ASSERT_TRUE(clipboard.write({{{PasteboardSnapshotter::stringType, "kept after quit"}}}));
    FloodingClipboardManager manager;
    // Returns at all only when the limit holds: the flood goes on until the call is over.
    EXPECT_FALSE(clipboard.handOverToClipboardManager(std::chrono::seconds(2)));
    const int answeredDuringTheCall = manager.answered();
    manager.stop();
    EXPECT_GT(answeredDuringTheCall, 100) << "the flood was served while the hand-over ran";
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
    ASSERT_TRUE(rig::spinUntil([&] { return currentID() && currentID() != first; }, safetyWaitMs));
    EXPECT_EQ(coordinator().currentContext()->text, "Hello accessible world");
    EXPECT_LT(coordinator().currentContext()->captureLatencyMs,
              static_cast<double>(PasteboardReader::limits.time.count()))
        << "the capsule waited for the clipboard's answer";
    EXPECT_EQ(silent.requests(), 1);
    // Once that read has given up, the owner is not asked again while the clipboard stays.
    rig::spin(static_cast<int>(PasteboardReader::limits.time.count()) + 500);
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
