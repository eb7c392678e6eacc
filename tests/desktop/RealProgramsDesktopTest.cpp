// Keys only where they mean copy, through the program as GlimmetProgram wires it, in programs of
// Debian 12 nobody here wrote, on the private X server, window manager and accessibility bus of
// run-under-xvfb, with CopyQ keeping the clipboard's history: in kitty, Alacritty, qterminal,
// LXTerminal (VTE) and an xterm under another class, each running a `cat`, in Emacs and gvim, a
// gesture, a hotkey capture and the capsule's Copy, Cut and Paste leave the `cat` running and type
// no key (a watcher of raw X key events); Geany and FeatherPad (Qt's QPlainTextEdit) are read over
// the bus, editable, and get the keys; KeePassXC and pinentry-qt raise no window. CopyQ's history
// is unchanged after every gesture and every action but those that copy, and a text only a
// synthetic copy reads gets no copy key while CopyQ runs. Each step prints a row
// ("row: program | road | action | outcome").
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "app/capture/AtSpiValues.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/localization/Localization.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/ProcessSignals.h"
#include "tests/desktop/RunningProgram.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/keysym.h>

#include "tests/desktop/RawKeyWatcher.h"

namespace glimmet {
namespace {

constexpr int realWaitMs = 20000;
// kitty takes a click for the third of a triple click up to twice its double-click time (500 ms)
// after the first of the clicks before: a rest longer than that makes the next two a double click
// in every program.
constexpr int multiClickRestMs = 1100;
const std::string firstWord = "alpha";

const auto* const realProgramsEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_real_programs"));

// CopyQ, the clipboard manager, in a session and settings folder of its own.
class CopyQ {
  public:
    explicit CopyQ(const QString& folder) {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("COPYQ_SESSION_NAME"),
                            QStringLiteral("glimmet%1").arg(QCoreApplication::applicationPid()));
        environment_.insert(QStringLiteral("COPYQ_SETTINGS_PATH"), folder);
        server_.setProcessEnvironment(environment_);
        server_.start(QStringLiteral("copyq"), {});
        server_.waitForStarted(realWaitMs);
    }
    ~CopyQ() {
        run({QStringLiteral("exit")});
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(realWaitMs);
        }
    }
    CopyQ(const CopyQ&) = delete;
    CopyQ& operator=(const CopyQ&) = delete;

    // The number of items in its history; -1 when it does not answer.
    int count() {
        bool ok = false;
        const int items = run({QStringLiteral("count")}).toInt(&ok);
        return ok ? items : -1;
    }

    // The newest item of its history.
    QString newest() { return run({QStringLiteral("read"), QStringLiteral("0")}); }

  private:
    QString run(const QStringList& arguments) {
        QProcess client;
        client.setProcessEnvironment(environment_);
        client.start(QStringLiteral("copyq"), arguments);
        rig::spinUntil([&] { return client.state() == QProcess::NotRunning; }, realWaitMs);
        return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    }

    QProcessEnvironment environment_;
    QProcess server_;
};

// How one capture ended, as the program's log tells it.
enum class Capture { shown, none, silenced };

class RealProgramsDesktopTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        // kitty and Alacritty draw with OpenGL: Mesa's software renderer on a server without one.
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        rig::setAccessibilityEnabled(true);
        home = std::make_unique<QTemporaryDir>();
        copyq = std::make_unique<CopyQ>(home->filePath(QStringLiteral("copyq")));
        ASSERT_TRUE(rig::pollUntil([] { return copyq->count() >= 0; }, realWaitMs)) << "CopyQ did not start";
        running = std::make_unique<rig::RunningProgram>(
            std::filesystem::path(home->path().toStdString()) / "Glimmet",
            QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
        ASSERT_TRUE(rig::spinUntil([] { return running->logged("Event monitor active"); }, realWaitMs));
        ASSERT_TRUE(rig::spinUntil([] { return running->logged("Global hotkey registered"); }, realWaitMs));
        std::ofstream(home->filePath(QStringLiteral("words.txt")).toStdString())
            << firstWord << " bravo charlie\ndelta echo\n";
    }

    static void TearDownTestSuite() {
        running.reset();
        copyq.reset();
        home.reset();
        rig::setAccessibilityEnabled(false);
    }

    void SetUp() override {
        ASSERT_TRUE(running) << "the program did not start";
        ASSERT_TRUE(keys.isWatching());
    }

    void TearDown() override {
        if (HasFailure()) {
            running->printLog();
        }
        // The capsule of one case must not stand over the next one's window.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("1250"), QStringLiteral("1000"),
                      QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(300);
    }

    static AppCoordinator& coordinator() { return running->coordinator(); }
    static QString words() { return home->filePath(QStringLiteral("words.txt")); }

    static std::optional<Uuid> currentID() {
        const auto& context = coordinator().currentContext();
        return context ? std::optional(context->id) : std::nullopt;
    }

    // Runs `trigger` and waits until the capture it started ends: shown, found nothing, or kept
    // silent in a protected program or secret field. `mayNotArrive`: a prompt that holds the
    // keyboard keeps the hotkey from this program, and no capture starts.
    Capture capture(const std::function<void()>& trigger, bool mayNotArrive = false) {
        const auto before = currentID();
        const auto none = running->linesContaining("Capture found no selection");
        const auto silenced = running->linesContaining("silenced in");
        trigger();
        Capture outcome = Capture::none;
        const bool ended = rig::spinUntil(
            [&] {
                if (currentID() != before) {
                    outcome = Capture::shown;
                    return true;
                }
                if (running->linesContaining("silenced in") > silenced) {
                    outcome = Capture::silenced;
                    return true;
                }
                return running->linesContaining("Capture found no selection") > none;
            },
            mayNotArrive ? 3000 : realWaitMs);
        EXPECT_TRUE(ended || mayNotArrive) << "the capture never ended";
        rig::spin(300);
        return outcome;
    }

    Capture pressHotkey(bool mayNotArrive = false) {
        return capture(
            [] {
                rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
            },
            mayNotArrive);
    }

    // Runs one of the capsule's clipboard actions on the selection shown, as its button does, and
    // returns the line the program logged for it.
    std::string act(ActionKind kind, ActionModifierState modifiers = {}) {
        const std::string name = kind == ActionKind::copy  ? "copy"
                                 : kind == ActionKind::cut ? "cut"
                                                           : "paste";
        const auto done = [&] {
            return running->linesContaining("Action " + name + " completed") +
                   running->linesContaining("Action " + name + " failed");
        };
        const auto before = done();
        ActionDescriptor action;
        action.kind = kind;
        coordinator().performAction(action, modifiers);
        EXPECT_TRUE(rig::spinUntil([&] { return done() > before; }, realWaitMs)) << name << " never ended";
        rig::spin(250);  // the program handles a key, CopyQ a new clipboard
        const auto entries = coordinator().logRing().entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (entry->message.starts_with("Action " + name + " ")) {
                return entry->message;
            }
        }
        return {};
    }

    static void row(const std::string& program, const std::string& road, const std::string& action,
                    const std::string& outcome) {
        std::printf("row: %s | %s | %s | %s\n", program.c_str(), road.c_str(), action.c_str(),
                    outcome.c_str());
    }

    static std::string describe(Capture outcome) {
        if (outcome != Capture::shown) {
            return outcome == Capture::none ? "no capsule" : "silenced";
        }
        const auto& context = *coordinator().currentContext();
        return "capsule \"" + context.text + "\" via " + std::string(rawValue(context.captureChannel)) +
               (context.isEditable ? ", editable" : "") +
               (context.takesClipboardKeys ? ", keys" : ", no keys");
    }

    static void doubleClickAt(const QString& window, int x, int y) {
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                      QString::number(y)});
        rig::spin(100);
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // The `cat` a terminal runs, by the process id its shell wrote before it became the `cat`.
    static bool catRuns(const QString& pidFile) {
        QFile file(pidFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const auto pid = QString::fromUtf8(file.readAll()).trimmed().toInt();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "cat";
    }

    // The shell line a terminal runs: the first lines of the words, then a `cat` that a Ctrl+C
    // would end.
    QStringList catCommand(const QString& pidFile) const {
        return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("echo $$ > '%1'; cat '%2'; exec cat").arg(pidFile, words())};
    }

    // The rows of a program that must get no key: a gesture on its first word, the capsule's Copy,
    // Cut and Paste, a hotkey while the word is shown selected, and one after a click cleared it.
    // `stillRuns`: what the keys must not have ended.
    void expectNoKeyAnywhere(const std::string& program, const QString& window, int x, int y,
                             const std::function<bool()>& stillRuns) {
        const int keysBefore = keys.keyPresses();
        const auto check = [&](const std::string& step, bool historyMayGrow) {
            SCOPED_TRACE(step);
            EXPECT_EQ(keys.keyPresses(), keysBefore) << "a key reached " << program;
            EXPECT_TRUE(stillRuns()) << "the keys ended what " << program << " runs";
            const int history = copyq->count();
            if (!historyMayGrow) {
                EXPECT_EQ(history, historyNow) << "CopyQ's history changed";
            }
            historyNow = history;
        };

        // The word selected first (a terminal shows its text a moment after its window), then the
        // gesture whose capture counts: the same double click again.
        ASSERT_TRUE(rig::doubleClickUntilSelected(window, x, y, QString::fromStdString(firstWord)))
            << program << " did not select its first word";
        rig::spin(multiClickRestMs);
        historyNow = copyq->count();
        Capture outcome = capture([&] { doubleClickAt(window, x, y); });
        row(program, "double click", "-", describe(outcome));
        ASSERT_EQ(outcome, Capture::shown);
        EXPECT_EQ(coordinator().currentContext()->text, firstWord);
        EXPECT_FALSE(coordinator().currentContext()->takesClipboardKeys);
        check("gesture", false);

        // Each action on a selection of its own, as a person selects and clicks again.
        for (const auto& [kind, name] :
             {std::pair(ActionKind::copy, "Copy"), std::pair(ActionKind::cut, "Cut"),
              std::pair(ActionKind::paste, "Paste")}) {
            if (kind != ActionKind::copy) {
                rig::spin(multiClickRestMs);
                ASSERT_EQ(capture([&] { doubleClickAt(window, x, y); }), Capture::shown);
                check(std::string("gesture before ") + name, false);
            }
            const std::string line = act(kind);
            row(program, "double click", name, line);
            if (kind == ActionKind::copy) {
                // CopyQ takes the copy in its own time: counted before it did, the copy would be
                // taken for a change the next gesture made.
                rig::pollUntil([&] { return copyq->newest() == QString::fromStdString(firstWord); }, 3000);
            }
            check(name, kind == ActionKind::copy);
            if (kind == ActionKind::copy) {
                EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), QString::fromStdString(firstWord))
                    << "Copy wrote the selected word";
            }
        }

        outcome = pressHotkey();
        row(program, "hotkey, the word selected", "-", describe(outcome));
        EXPECT_EQ(outcome, Capture::shown);
        check("hotkey", false);

        // A click clears the selection; the program may keep PRIMARY.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("200"),
                      QStringLiteral("150"), QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(300);
        outcome = pressHotkey();
        row(program, "hotkey after a click cleared the selection", "-", describe(outcome));
        EXPECT_NE(outcome, Capture::shown) << "a capsule for a selection no longer there";
        check("empty hotkey", false);
    }

    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<CopyQ> copyq;
    static inline std::unique_ptr<rig::RunningProgram> running;
    // The hotkey's own keys are the test's.
    rig::RawKeyWatcher keys{XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_space};
    int historyNow = 0;
    rig::Programs programs;
};

TEST_F(RealProgramsDesktopTest, TerminalsRunningACatGetNoKey) {
    struct Terminal {
        const char* name;
        QString program;
        QStringList before;  // the arguments before the command
        bool commandAsOneWord;
        int x;
        int y;
    };
    const Terminal terminals[] = {
        {"kitty 0.26",
         QStringLiteral("kitty"),
         {QStringLiteral("--config"), QStringLiteral("NONE")},
         false,
         22,
         8},
        {"Alacritty 0.11", QStringLiteral("alacritty"), {QStringLiteral("-e")}, false, 22, 8},
        {"qterminal 1.2", QStringLiteral("qterminal"), {QStringLiteral("-e")}, true, 22, 66},
        {"LXTerminal 0.4 (VTE)", QStringLiteral("lxterminal"), {QStringLiteral("-e")}, true, 22, 40},
        {"xterm -class Notesx",
         QStringLiteral("xterm"),
         {QStringLiteral("-class"), QStringLiteral("Notesx"), QStringLiteral("-e")},
         false,
         22,
         8},
    };
    for (const auto& terminal : terminals) {
        SCOPED_TRACE(terminal.name);
        const QString pidFile = home->filePath(QStringLiteral("%1.pid").arg(terminal.program));
        QStringList arguments = terminal.before;
        const QStringList command = catCommand(pidFile);
        if (terminal.commandAsOneWord) {
            // These take the command as one line: a script of its own keeps the quoting simple.
            const QString script = home->filePath(terminal.program + QStringLiteral(".sh"));
            QFile file(script);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\n" + command.last() + "\n").toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            arguments << script;
        } else {
            arguments << command;
        }
        rig::Programs started;  // each terminal ends before the next starts
        const QString window = started.launch(terminal.program, arguments, realWaitMs);
        ASSERT_FALSE(window.isEmpty()) << terminal.name << " did not start";
        ASSERT_TRUE(rig::pollUntil([&] { return catRuns(pidFile); }, realWaitMs));
        expectNoKeyAnywhere(terminal.name, window, terminal.x, terminal.y, [&] { return catRuns(pidFile); });
    }
}

TEST_F(RealProgramsDesktopTest, EmacsAndGvimGetNoKey) {
    struct Editor {
        const char* name;
        QString program;
        QStringList arguments;
        int x;
        int y;
    };
    const Editor editors[] = {
        {"Emacs 28 (GTK)",
         QStringLiteral("emacs"),
         {QStringLiteral("-Q"), QStringLiteral("--eval"),
          QStringLiteral("(progn (menu-bar-mode -1) (tool-bar-mode -1) (scroll-bar-mode -1))"), words()},
         14,
         8},
        // Without menu and tool bar, selecting into PRIMARY ('a').
        {"gvim 9.0 (GTK 3)",
         QStringLiteral("gvim"),
         {QStringLiteral("-f"), QStringLiteral("--cmd"), QStringLiteral("set guioptions=a"), words()},
         12,
         6},
    };
    for (const auto& editor : editors) {
        SCOPED_TRACE(editor.name);
        rig::Programs started;
        const QString window = started.launch(editor.program, editor.arguments, realWaitMs);
        ASSERT_FALSE(window.isEmpty()) << editor.name << " did not start";
        rig::spin(1000);
        const auto pid = started.lastPID();
        expectNoKeyAnywhere(editor.name, window, editor.x, editor.y,
                            [pid] { return rig::signalProcess(pid, 0); });
    }
}

// Where the first characters of the focused text of `pid` are on the screen, top-left origin, as
// its accessibility bus tells it: the first focused text area of its tree (GTK's notebooks answer
// for the pages under a point themselves, and a toolkit may leave a tab marked focused).
std::optional<AtSpiRect> firstWordOnScreen(std::int32_t pid) {
    AtspiAccessibility accessibility;
    const auto timeout = std::chrono::milliseconds(2000);
    const auto app = accessibility.applicationElement(pid, timeout);
    if (!app) {
        return std::nullopt;
    }
    std::deque<AtSpiElement> queue{*app};
    for (int visited = 0; !queue.empty() && visited < 400; ++visited) {
        const AtSpiElement element = queue.front();
        queue.pop_front();
        const auto facts = accessibility.copyAttributes(element, {"role", "focused", "children"}, timeout);
        if (AtSpiValues::string(facts, "role") == "textArea" &&
            AtSpiValues::boolean(facts, "focused") == true) {
            const auto bounds = accessibility.parameterizedAttribute(
                element, "boundsForRange", AtSpiRange{0, static_cast<std::int64_t>(firstWord.size())},
                timeout);
            if (const auto* rect = bounds ? std::get_if<AtSpiRect>(&*bounds) : nullptr;
                rect && rect->width > 0) {
                return *rect;
            }
        }
        if (const auto children = facts.find("children"); children != facts.end()) {
            if (const auto* list = std::get_if<std::vector<AtSpiElement>>(&children->second)) {
                queue.insert(queue.end(), list->begin(), list->end());
            }
        }
    }
    return std::nullopt;
}

// Editors on GTK and Qt whose text the bus describes: read over the bus, editable (Qt's
// QPlainTextEdit too), and the keys go in. No key goes with a gesture or a hotkey, a hotkey where
// nothing is selected types no copy key and leaves the clipboard's value as it was, and a
// plain-text paste and the restore after it stay out of CopyQ's history.
TEST_F(RealProgramsDesktopTest, EditorsOnTheBusAreReadThereAndGetTheKeys) {
    struct Editor {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const Editor editors[] = {
        {"Geany 1.38 (GTK 3, Scintilla)", QStringLiteral("geany"), {QStringLiteral("-i"), words()}},
        {"FeatherPad 1.3 (Qt 5 QPlainTextEdit)", QStringLiteral("featherpad"), {words()}},
    };
    for (const auto& editor : editors) {
        SCOPED_TRACE(editor.name);
        rig::Programs started;
        const QString window = started.launch(editor.program, editor.arguments, realWaitMs);
        ASSERT_FALSE(window.isEmpty()) << editor.name << " did not start";
        std::optional<AtSpiRect> word;
        ASSERT_TRUE(rig::pollUntil(
            [&] {
                word = firstWordOnScreen(started.lastPID());
                return word.has_value();
            },
            realWaitMs))
            << "its text is not on the bus";
        const QString x = QString::number(static_cast<int>(word->x + word->width / 2));
        const QString y = QString::number(static_cast<int>(word->y + word->height / 2));
        const auto doubleClick = [&] {
            rig::xdotool({QStringLiteral("mousemove"), x, y});
            rig::spin(100);
            rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                          QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        };
        const auto select = [&] {
            rig::spin(multiClickRestMs);
            return capture(doubleClick);
        };
        const std::string program = editor.name;

        int keysBefore = keys.keyPresses();
        int history = copyq->count();
        Capture outcome = select();
        row(program, "double click", "-", describe(outcome));
        ASSERT_EQ(outcome, Capture::shown);
        const SelectionContext selected = *coordinator().currentContext();
        EXPECT_EQ(selected.text, firstWord);
        EXPECT_EQ(selected.captureChannel, SelectionCaptureChannel::accessibility) << "read over the bus";
        EXPECT_TRUE(selected.isEditable) << "Replace, Cut and Paste are offered";
        EXPECT_TRUE(selected.takesClipboardKeys);
        EXPECT_EQ(keys.keyPresses(), keysBefore);
        EXPECT_EQ(copyq->count(), history);

        row(program, "double click", "Copy", act(ActionKind::copy));
        EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), QString::fromStdString(firstWord));
        EXPECT_GT(keys.keyPresses(), keysBefore) << "the program's own copy";

        // The cut needs the bus's word that the text is editable; a busy program that answers the
        // bus after the read gave up is read again until it does.
        ASSERT_EQ(select(), Capture::shown);
        EXPECT_EQ(coordinator().currentContext()->captureChannel, SelectionCaptureChannel::accessibility);
        EXPECT_TRUE(coordinator().currentContext()->isEditable) << "read over the bus";
        row(program, "double click", "Cut", act(ActionKind::cut));

        // The word is gone: a click where it began, then the hotkey with nothing selected gives a
        // Paste-only capsule without any copy key, and its Paste puts the word back.
        rig::spin(multiClickRestMs);
        rig::xdotool({QStringLiteral("mousemove"), QString::number(static_cast<int>(word->x) + 1), y,
                      QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(500);
        keysBefore = keys.keyPresses();
        history = copyq->count();
        const QString clipboardBefore = rig::selectionText(QStringLiteral("clipboard"));
        outcome = pressHotkey();
        row(program, "hotkey, nothing selected", "-", describe(outcome));
        EXPECT_EQ(keys.keyPresses(), keysBefore) << "a copy key with nothing selected";
        EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), clipboardBefore);
        if (outcome == Capture::shown) {
            row(program, "hotkey, nothing selected", "Paste", act(ActionKind::paste));
        }
        EXPECT_EQ(copyq->count(), history);

        // A plain-text paste over the word: through accessibility, else not at all while CopyQ runs.
        ASSERT_EQ(select(), Capture::shown);
        EXPECT_EQ(coordinator().currentContext()->text, firstWord) << "the paste put the word back";
        row(program, "double click", "Paste with Shift", act(ActionKind::paste, ActionModifierState::shift));
        EXPECT_EQ(copyq->count(), history) << "the transient text and the restore stayed out of the history";

        ASSERT_EQ(select(), Capture::shown);
        keysBefore = keys.keyPresses();
        outcome = pressHotkey();
        row(program, "hotkey, the word selected", "-", describe(outcome));
        EXPECT_EQ(outcome, Capture::shown);
        EXPECT_EQ(coordinator().currentContext()->text, firstWord);
        EXPECT_EQ(keys.keyPresses(), keysBefore);
        EXPECT_EQ(copyq->count(), history);
    }
}

// A password manager and a passphrase prompt: neither a gesture nor the hotkey shows anything.
TEST_F(RealProgramsDesktopTest, AProtectedProgramRaisesNoWindow) {
    struct Guard {
        const char* name;
        QString program;
        QStringList arguments;
        QByteArray input;
    };
    const Guard guards[] = {
        {"KeePassXC 2.7", QStringLiteral("keepassxc"), {}, {}},
        {"pinentry-qt 1.2", QStringLiteral("pinentry-qt"), {}, "SETDESC Glimmet test\nGETPIN\n"},
    };
    for (const auto& guard : guards) {
        SCOPED_TRACE(guard.name);
        QProcess process;
        process.start(guard.program, guard.arguments);
        ASSERT_TRUE(process.waitForStarted(realWaitMs));
        if (!guard.input.isEmpty()) {
            process.write(guard.input);
        }
        const QString window = rig::windowOfProcess(process.processId(), realWaitMs);
        ASSERT_FALSE(window.isEmpty()) << guard.name << " showed no window";
        rig::Programs::activate(window);
        rig::spin(1000);
        const int keysBefore = keys.keyPresses();
        const int history = copyq->count();
        const auto before = currentID();
        Capture outcome = capture([&] { doubleClickAt(window, 60, 60); });
        row(guard.name, "double click", "-", describe(outcome));
        EXPECT_NE(outcome, Capture::shown);
        // pinentry holds the keyboard: the hotkey does not reach this program there.
        outcome = pressHotkey(true);
        row(guard.name, "hotkey", "-", describe(outcome));
        EXPECT_NE(outcome, Capture::shown);
        EXPECT_EQ(currentID(), before) << "a capsule";
        EXPECT_EQ(keys.keyPresses(), keysBefore);
        EXPECT_EQ(copyq->count(), history);
        process.kill();
        process.waitForFinished(realWaitMs);
    }
}

// A text that tells the bus nothing of its selection is read only by the last resort, a synthetic
// copy, whose text and restore CopyQ would keep: while CopyQ runs the hotkey types no key into it,
// CopyQ's history stays as it was, and the person is told why.
TEST_F(RealProgramsDesktopTest, TheLastResortCopyIsLeftOutWhileCopyQRuns) {
    QProcess probe;
    probe.start(QStringLiteral(GLIMMET_COPY_ONLY_TEXT_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted(realWaitMs));
    ASSERT_TRUE(rig::spinUntil([&] { return probe.canReadLine(); }, realWaitMs));
    ASSERT_EQ(probe.readLine().trimmed(), "ready");
    const QString window = rig::windowOfProcess(probe.processId(), realWaitMs);
    ASSERT_FALSE(window.isEmpty()) << "the probe showed no window";
    rig::Programs::activate(window);
    rig::spin(1000);
    const int keysBefore = keys.keyPresses();
    const int history = copyq->count();
    const std::string leftOut = "No synthetic copy: a clipboard manager (CopyQ)";
    const auto leftOutBefore = running->linesContaining(leftOut);

    const Capture outcome = pressHotkey();
    row("Qt text without its selection on the bus", "hotkey", "-", describe(outcome));
    EXPECT_GT(running->linesContaining(leftOut), leftOutBefore) << "the last resort was reached and left out";
    if (outcome == Capture::shown) {
        EXPECT_TRUE(coordinator().currentContext()->text.empty()) << "the copied words";
    }
    EXPECT_EQ(keys.keyPresses(), keysBefore) << "a copy key";
    EXPECT_FALSE(probe.readAll().contains("copied"));
    EXPECT_EQ(copyq->count(), history) << "CopyQ's history changed";
    const auto notice = coordinator().noticeMessage();
    ASSERT_TRUE(notice) << "the person was not told";
    EXPECT_TRUE(*notice == L(SelectionCoordinator::clipboardManagerNotice, "zh-Hans") ||
                *notice == L(SelectionCoordinator::clipboardManagerNotice, "en"))
        << *notice;
    probe.kill();
    probe.waitForFinished(realWaitMs);
}

}  // namespace
}  // namespace glimmet
