// Commands into terminals under Xvfb: a new window of the system terminal (Terminator and each
// terminal scripts/deps installs) runs the command evaluated exactly once, as typed, or a terminal
// that refuses its command line is reported in its own words; the paste road types into xterm and
// into a stand-in terminal window of our own, which records its keys and what it fetched, also
// when that window belongs to a stand-in terminal server rather than to what was launched; and
// into running xterm and urxvtd windows when the system terminal is lxterm or urxvtc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/executors/TerminalExecutor.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/PrivateRuntimeFile.h"
#include "app/platform/linux/ProcRunningPrograms.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "tests/app/executors/ResultPrinting.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/CaptureRig.h"
#include "tests/desktop/ProcessSignals.h"

namespace glimmet {
namespace {

const auto* const terminalEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QGuiApplication>("test_desktop_terminal"));

// The real launcher, with other programs standing for some terminals (xterm for the system
// terminal).
class RenamedPrograms final : public ProgramLauncher {
  public:
    explicit RenamedPrograms(std::map<std::string, std::string> names) : names_(std::move(names)) {}

    std::optional<std::string> findProgram(const std::string& name) override {
        const auto renamed = names_.find(name);
        return real.findProgram(renamed == names_.end() ? name : renamed->second);
    }
    std::optional<std::int32_t> launch(const std::string& path, const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& workingDirectory) override {
        const std::optional<std::int32_t> pid = real.launch(path, arguments, workingDirectory);
        if (pid) {
            launched.push_back(*pid);
        }
        return pid;
    }
    std::shared_ptr<LaunchedProgram> launchWatched(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::optional<std::string>& workingDirectory) override {
        std::shared_ptr<LaunchedProgram> started = real.launchWatched(path, arguments, workingDirectory);
        if (started) {
            launched.push_back(started->pid());
        }
        return started;
    }

    // Each launch leads a process group of its own.
    void killLaunched() {
        for (const std::int32_t pid : launched) {
            rig::signalProcessGroup(pid, SIGKILL);
        }
        launched.clear();
    }

    std::vector<std::int32_t> launched;

  private:
    const std::map<std::string, std::string> names_;
    PosixProgramLauncher real;
};

std::string waitForFile(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "<nothing>";
}

// "Run in Terminal" with each terminal as the desktop's own: its window runs the command exactly
// as selected, or (a stand-in that refuses its command line as Terminator refused -e's words) the
// result says why, in the terminal's words, and the command never runs.
struct NewWindowCase {
    const char* program;
    // None: the window must come and run the command.
    std::optional<std::string> refusal;
};

void PrintTo(const NewWindowCase& c, std::ostream* out) {
    *out << c.program;
}

class TerminalNewWindowDesktopTest : public ::testing::TestWithParam<NewWindowCase> {
  protected:
    static void SetUpTestSuite() {
        // kitty and Alacritty draw with OpenGL: Mesa's software renderer on a server without one.
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under run-under-xvfb";
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        if (renamed) {
            renamed->killLaunched();
        }
    }

    // The stand-in: prints its usage, then its complaint, and ends with 2.
    std::string refusingTerminal() {
        const QString path = folder.filePath(QStringLiteral("refusing-terminal"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n"
            "printf 'usage: refusing-terminal [-h] [-x ...]\\n' >&2\n"
            "printf 'refusing-terminal: error: unrecognized arguments: %s\\n' \"$2\" >&2\n"
            "exit 2\n");
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path.toStdString();
    }

    QTemporaryDir folder;
    QtScheduler scheduler;
    EwmhWorkspace workspace;
    ProcRunningPrograms running;
    FakeKeyboardPoster keyboard;
    FakeClipboard clipboard;
    FakeClipboard primary;
    FakeProcessRunner runner;
    FakeHapticPerformer haptic;
    FakeApplicationCatalogue catalogue;
    SyntheticKeyPoster keys{keyboard};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste paste{clipboard, snapshotter, keys, scheduler};
    TransientPaste primaryPaste{primary, snapshotter, keys, scheduler};
    std::unique_ptr<RenamedPrograms> renamed;
};

TEST_P(TerminalNewWindowDesktopTest, RunInTerminalOpensAWindowOrSaysWhyNot) {
    const NewWindowCase& c = GetParam();
    std::string program = c.program;
    if (c.refusal) {
        program = refusingTerminal();
    } else if (QStandardPaths::findExecutable(QString::fromLatin1(c.program)).isEmpty()) {
        FAIL() << c.program << " is missing (scripts/deps installs it)";
    }
    renamed = std::make_unique<RenamedPrograms>(
        std::map<std::string, std::string>{{"x-terminal-emulator", program}});
    TerminalExecutor executor{TerminalExecutor::Dependencies{
        *renamed, running, workspace, keys, paste, primaryPaste, runner, scheduler, haptic, catalogue,
        [] {
            return std::map<std::string, std::string>{{"SHELL", "/bin/sh"}};
        },
        [] { return std::nullopt; }, &PrivateRuntimeFile::write}};

    // Quotes, a command substitution and a variable, each for the shell to read once.
    const std::filesystem::path out = folder.filePath(QStringLiteral("out")).toStdString();
    const std::string command =
        "v='x y'; printf '%s|%s|%s\\n' \"$(echo 'a  b')\" \"it's\" \"$v\" > " + out.string();
    std::optional<ActionExecutionResult> result;
    executor.executeCommand(command, TerminalApp::terminal, TerminalRunMode::newTab, true, false,
                            [&result](ActionExecutionResult r) { result = std::move(r); });
    EXPECT_FALSE(result.has_value()) << "answered before the window was seen";
    ASSERT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
    if (c.refusal) {
        EXPECT_EQ(*result, ActionExecutionResult::failure(*c.refusal));
        rig::spin(300);
        EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command never runs";
    } else {
        EXPECT_EQ(*result, ActionExecutionResult::success("已在终端执行"));
        EXPECT_EQ(waitForFile(out), "a  b|it's|x y\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachTerminal, TerminalNewWindowDesktopTest,
    ::testing::Values(NewWindowCase{"terminator", std::nullopt}, NewWindowCase{"xterm", std::nullopt},
                      NewWindowCase{"urxvt", std::nullopt}, NewWindowCase{"kitty", std::nullopt},
                      NewWindowCase{"alacritty", std::nullopt}, NewWindowCase{"qterminal", std::nullopt},
                      NewWindowCase{"lxterminal", std::nullopt},
                      NewWindowCase{"refusing",
                                    "refusing-terminal 没有打开窗口：refusing-terminal: error: "
                                    "unrecognized arguments: /bin/sh"}),
    [](const ::testing::TestParamInfo<NewWindowCase>& info) { return std::string(info.param.program); });

// The paste road on the real keyboard, clipboards, window list and processes.
class TerminalPasteRoadDesktopTest : public ::testing::Test {
  protected:
    struct SeenKey {
        std::uint16_t code;
        bool own;
        bool operator==(const SeenKey&) const = default;
        friend void PrintTo(const SeenKey& key, std::ostream* out) {
            *out << "{" << key.code << (key.own ? ", own}" : ", user's}");
        }
    };

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under run-under-xvfb";
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(tap.startMain([this](const InputEvent& event) {
            if (event.kind == InputEvent::Kind::keyDown) {
                seen.push_back({event.keyCode, event.isOwnSynthetic});
            }
        }));
    }
    void TearDown() override { tap.stop(); }

    ActionExecutionResult run(const std::string& command, TerminalApp app, TerminalRunMode mode) {
        std::optional<ActionExecutionResult> result;
        executor.executeCommand(command, app, mode, true, false,
                                [&result](ActionExecutionResult r) { result = std::move(r); });
        EXPECT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
        return result.value_or(ActionExecutionResult::failure("no result"));
    }

    // The keys the input listener saw among these codes, and whether it knew them as its own.
    std::vector<SeenKey> seenAmong(std::initializer_list<std::uint16_t> codes) const {
        std::vector<SeenKey> found;
        for (const SeenKey& key : seen) {
            if (std::find(codes.begin(), codes.end(), key.code) != codes.end()) {
                found.push_back(key);
            }
        }
        return found;
    }

    static QString readSelection(const QString& selection) {
        return rig::runSpinning(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), selection, QStringLiteral("-o")});
    }

    static std::string readLines(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir folder;
    rig::Programs programs;
    QtScheduler scheduler;
    std::shared_ptr<SyntheticKeyLedger> ledger = std::make_shared<SyntheticKeyLedger>();
    XInputEventTap tap{ledger};
    X11Clipboard clipboard{X11Clipboard::Selection::clipboard};
    X11Clipboard primary{X11Clipboard::Selection::primary};
    EwmhWorkspace workspace;
    XTestKeyboardPoster keyboard{ledger};
    SyntheticKeyPoster keys{keyboard, &workspace};
    ThreadSerialQueue pasteboardQueue{"pasteboard"};
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste paste{clipboard, snapshotter, keys, scheduler};
    TransientPaste primaryPaste{primary, snapshotter, keys, scheduler};
    RenamedPrograms launcher{{{"ghostty", GLIMMET_TERMINAL_STANDIN}, {"x-terminal-emulator", "xterm"}}};
    ProcRunningPrograms running;
    FakeProcessRunner runner;
    FakeHapticPerformer haptic;
    FakeApplicationCatalogue catalogue;
    TerminalExecutor executor{TerminalExecutor::Dependencies{
        launcher, running, workspace, keys, paste, primaryPaste, runner, scheduler, haptic, catalogue,
        [] {
            return std::map<std::string, std::string>{{"SHELL", "/bin/bash"}};
        },
        [] { return std::nullopt; }, &PrivateRuntimeFile::write}};
    std::vector<SeenKey> seen;
};

TEST_F(TerminalPasteRoadDesktopTest, AStandInTerminalGetsANewTabThePasteAndReturnOnlyAfterItFetched) {
    const QString log = folder.filePath(QStringLiteral("keys"));
    // The stand-in fetches the pasted text 600 ms after the key, later than the restore's least wait.
    ASSERT_FALSE(
        programs.launch(QStringLiteral(GLIMMET_TERMINAL_STANDIN), {log, QStringLiteral("600")}).isEmpty());
    // Another window in front: the road brings the terminal forward itself.
    ASSERT_FALSE(programs.launch(QStringLiteral("xterm"), {}).isEmpty());
    snapshotter.writeString("the user's clipboard", clipboard, false);

    const std::string command = "echo \"$(id -u)\" 'two  spaces'";
    EXPECT_EQ(run(command, TerminalApp::ghostty, TerminalRunMode::newTab),
              ActionExecutionResult::success("已在 Ghostty 执行"));
    rig::spin(300);
    EXPECT_EQ(readLines(log), "newtab\npaste:" + command + "\nreturn\n");
    EXPECT_EQ(readSelection(QStringLiteral("clipboard")), "the user's clipboard");
    // Ctrl+Shift+T and Ctrl+Shift+V carry the program's mark; Return is seen as the user's.
    // The listener reads the keys on a thread of its own: the Return may reach it after the file.
    rig::spinUntil([this] { return !seenAmong({36}).empty(); });
    EXPECT_EQ(seenAmong({17, 9, 36}), (std::vector<SeenKey>{{17, true}, {9, true}, {36, false}}));
}

TEST_F(TerminalPasteRoadDesktopTest, XtermPastesTheCommandFromPrimaryWithShiftInsert) {
    const std::filesystem::path out = folder.filePath(QStringLiteral("out")).toStdString();
    ASSERT_FALSE(
        programs
            .launch(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("/bin/bash"),
                                              QStringLiteral("--norc"), QStringLiteral("--noprofile")})
            .isEmpty());
    rig::spin(500);  // bash reads its first line
    snapshotter.writeString("the user's selection", primary, false);
    snapshotter.writeString("the user's clipboard", clipboard, false);

    const std::string command = "printf '%s|%s\\n' \"$(echo 'a  b')\" \"it's\" > " + out.string();
    EXPECT_EQ(run(command, TerminalApp::terminal, TerminalRunMode::currentWindow),
              ActionExecutionResult::success("已在终端执行"));
    EXPECT_EQ(waitForFile(out), "a  b|it's\n");
    EXPECT_EQ(readSelection(QStringLiteral("primary")), "the user's selection");
    EXPECT_EQ(readSelection(QStringLiteral("clipboard")), "the user's clipboard");
    // The listener reads the keys on a thread of its own: the Return may reach it after the file.
    rig::spinUntil([this] { return !seenAmong({36}).empty(); });
    EXPECT_EQ(seenAmong({114, 9, 36}), (std::vector<SeenKey>{{114, true}, {36, false}}));
}

TEST_F(TerminalPasteRoadDesktopTest, ARunningTerminalBehindAnAliasIsKnownByItsWindowsClass) {
    // lxterm (Debian's system terminal) runs xterm, and urxvtc asks the urxvtd daemon for its
    // window: no process runs the program found, and the windows carry XTerm's and URxvt's class.
    // Both paste PRIMARY with Shift+Insert.
    struct Case {
        const char* program;
        const char* terminal;
    };
    const Case cases[] = {{"lxterm", "xterm"}, {"urxvtc", "urxvt"}};
    qputenv("RXVT_SOCKET", folder.filePath(QStringLiteral("urxvtd-socket")).toLocal8Bit());
    QProcess daemon;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        if (QStandardPaths::findExecutable(QString::fromLatin1(c.program)).isEmpty()) {
            ADD_FAILURE() << c.program << " is missing (scripts/deps installs it)";
            continue;
        }
        rig::Programs terminals;
        if (std::string_view(c.program) == "urxvtc") {
            daemon.start(QStringLiteral("urxvtd"), {QStringLiteral("-q")});
            ASSERT_TRUE(daemon.waitForStarted(rig::waitLimitMs));
            ASSERT_TRUE(rig::spinUntil([&] { return QFile::exists(qEnvironmentVariable("RXVT_SOCKET")); }));
            ASSERT_EQ(QProcess::execute(QStringLiteral("urxvtc"),
                                        {QStringLiteral("-e"), QStringLiteral("/bin/bash"),
                                         QStringLiteral("--norc"), QStringLiteral("--noprofile")}),
                      0);
            ASSERT_FALSE(rig::windowOfProcess(daemon.processId()).isEmpty());
        } else {
            ASSERT_FALSE(terminals
                             .launch(QStringLiteral("xterm"),
                                     {QStringLiteral("-e"), QStringLiteral("/bin/bash"),
                                      QStringLiteral("--norc"), QStringLiteral("--noprofile")})
                             .isEmpty());
        }
        rig::spin(500);  // bash reads its first line
        // Another window in front: the road brings the terminal forward itself.
        ASSERT_FALSE(terminals
                         .launch(QString::fromLatin1(GLIMMET_TERMINAL_STANDIN),
                                 {folder.filePath(QStringLiteral("front-keys")), QStringLiteral("0")})
                         .isEmpty());
        snapshotter.writeString("the user's selection", primary, false);
        RenamedPrograms aliased{{{"x-terminal-emulator", c.program}}};
        TerminalExecutor terminal{TerminalExecutor::Dependencies{
            aliased, running, workspace, keys, paste, primaryPaste, runner, scheduler, haptic, catalogue,
            [] {
                return std::map<std::string, std::string>{{"SHELL", "/bin/bash"}};
            },
            [] { return std::nullopt; }, &PrivateRuntimeFile::write}};
        seen.clear();
        const std::filesystem::path out = folder.filePath(QString::fromLatin1(c.terminal)).toStdString();
        const std::string command =
            "printf '%s\\n' \"$(echo 'in  " + std::string(c.terminal) + "')\" > " + out.string();
        std::optional<ActionExecutionResult> result;
        terminal.executeCommand(command, TerminalApp::terminal, TerminalRunMode::currentWindow, true, false,
                                [&result](ActionExecutionResult r) { result = std::move(r); });
        EXPECT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, ActionExecutionResult::success("已在终端执行"));
        EXPECT_EQ(waitForFile(out), "in  " + std::string(c.terminal) + "\n");
        EXPECT_TRUE(aliased.launched.empty()) << "the running terminal is used, not started again";
        // The listener reads the keys on a thread of its own: the Return may reach it after the file.
        rig::spinUntil([this] { return !seenAmong({36}).empty(); });
        EXPECT_EQ(seenAmong({114, 9, 36}), (std::vector<SeenKey>{{114, true}, {36, false}}));
        EXPECT_EQ(readSelection(QStringLiteral("primary")), "the user's selection");
        aliased.killLaunched();
    }
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished(rig::waitLimitMs);
    }
}

TEST_F(TerminalPasteRoadDesktopTest, AWrapperScriptsTerminalIsFoundByTheSessionItWasStartedIn) {
    // uxterm execs the real program; lxterm-like wrappers keep running with the terminal as a child.
    // Either way no process runs the wrapper's own file, and the window belongs to the terminal.
    for (const char* start : {"exec ", ""}) {
        SCOPED_TRACE(*start != '\0' ? "exec" : "child");
        const QString log = folder.filePath(QStringLiteral("keys-%1").arg(*start != '\0' ? 1 : 2));
        const QString wrapper =
            folder.filePath(QStringLiteral("terminal-wrapper-%1").arg(*start != '\0' ? 1 : 2));
        {
            QFile script(wrapper);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\n%1'%2' '%3' 100\n")
                             .arg(QString::fromLatin1(start), QStringLiteral(GLIMMET_TERMINAL_STANDIN), log)
                             .toUtf8());
        }
        ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        RenamedPrograms wrapped{{{"x-terminal-emulator", wrapper.toStdString()}}};
        TerminalExecutor terminal{TerminalExecutor::Dependencies{
            wrapped, running, workspace, keys, paste, primaryPaste, runner, scheduler, haptic, catalogue,
            [] {
                return std::map<std::string, std::string>{{"SHELL", "/bin/bash"}};
            },
            [] { return std::nullopt; }, &PrivateRuntimeFile::write}};
        snapshotter.writeString("the user's clipboard", clipboard, false);

        std::optional<ActionExecutionResult> result;
        const std::string command = "echo 'from the wrapper'";
        terminal.executeCommand(command, TerminalApp::terminal, TerminalRunMode::currentWindow, true, false,
                                [&result](ActionExecutionResult r) { result = std::move(r); });
        EXPECT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, ActionExecutionResult::success("已在终端执行"));
        rig::spin(300);
        EXPECT_EQ(readLines(log), "paste:" + command + "\nreturn\n");
        EXPECT_EQ(readSelection(QStringLiteral("clipboard")), "the user's clipboard");
        ASSERT_EQ(wrapped.launched.size(), 1u);
        wrapped.killLaunched();
    }
}

// A terminal whose windows a server process opens (gnome-terminal-server style): the program we
// start is a wrapper that only asks the server for a window and exits. Its windows are known by
// the class its desktop entry names, in a data folder of the test's own.
class TerminalServerDesktopTest : public TerminalPasteRoadDesktopTest {
  protected:
    void SetUp() override {
        TerminalPasteRoadDesktopTest::SetUp();
        ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QDir(folder.path()).mkpath(QStringLiteral("data/applications"));
        writeFile(folder.filePath(QStringLiteral("data/applications/standin-terminal.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Stand-in terminal\nExec=standin-terminal\n"
                  "StartupWMClass=Standin-terminal-server\nCategories=System;TerminalEmulator;\n");
        writeFile(wrapper, "#!/bin/sh\nprintf 'window\\n' > '" + fifo.toStdString() + "'\n");
        ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Started by the test, as the session bus would: no child or session member of the launch.
        server.start(QStringLiteral(GLIMMET_TERMINAL_STANDIN),
                     {QStringLiteral("--serve"), fifo, QStringLiteral("Standin-terminal-server"), log,
                      QStringLiteral("100")});
        ASSERT_TRUE(server.waitForStarted(rig::waitLimitMs));
        // The entries are read off this thread; until then every question is "not known yet".
        entries.prepare();
        ASSERT_TRUE(rig::spinUntil([this] { return entries.lookup("").known; }));
    }
    void TearDown() override {
        server.kill();
        server.waitForFinished(rig::waitLimitMs);
        wrapped.killLaunched();
        TerminalPasteRoadDesktopTest::TearDown();
    }

    static void writeFile(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The server's windows on the window manager's list, front to back.
    std::vector<std::int64_t> serverWindows() {
        std::vector<std::int64_t> found;
        for (const WindowDescription& window :
             workspace.windowList().value_or(std::vector<WindowDescription>{})) {
            if (window.ownerPID == static_cast<std::int32_t>(server.processId())) {
                found.push_back(window.number);
            }
        }
        return found;
    }

    ActionExecutionResult runWrapped(const std::string& command, TerminalRunMode mode,
                                     bool executeImmediately) {
        std::optional<ActionExecutionResult> result;
        terminal.executeCommand(command, TerminalApp::terminal, mode, executeImmediately, false,
                                [&result](ActionExecutionResult r) { result = std::move(r); });
        EXPECT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
        return result.value_or(ActionExecutionResult::failure("no result"));
    }

    const QString fifo = folder.filePath(QStringLiteral("windows"));
    const QString log = folder.filePath(QStringLiteral("keys"));
    const QString wrapper = folder.filePath(QStringLiteral("standin-terminal.wrapper"));
    QProcess server;
    RenamedPrograms wrapped{{{"x-terminal-emulator", wrapper.toStdString()}}};
    XdgApplicationCatalogue entries{{folder.filePath(QStringLiteral("data")).toStdString()}};
    TerminalExecutor terminal{TerminalExecutor::Dependencies{
        wrapped, running, workspace, keys, paste, primaryPaste, runner, scheduler, haptic, entries,
        [] {
            return std::map<std::string, std::string>{{"SHELL", "/bin/bash"}};
        },
        [] { return std::nullopt; }, &PrivateRuntimeFile::write}};
};

TEST_F(TerminalServerDesktopTest, TheNewWindowTheServerOpensForTheLaunchGetsThePaste) {
    ASSERT_FALSE(programs.launch(QStringLiteral("xterm"), {}).isEmpty());
    snapshotter.writeString("the user's clipboard", clipboard, false);

    const std::string command = "echo \"$(id -u)\" 'two  spaces' > /dev/null";
    EXPECT_EQ(runWrapped(command, TerminalRunMode::currentWindow, true),
              ActionExecutionResult::success("已在终端执行"));
    rig::spin(300);
    EXPECT_EQ(readLines(log), "1:paste:" + command + "\n1:return\n");
    EXPECT_EQ(wrapped.launched.size(), 1u);
    EXPECT_EQ(serverWindows().size(), 1u);
    EXPECT_EQ(readSelection(QStringLiteral("clipboard")), "the user's clipboard");
}

TEST_F(TerminalServerDesktopTest, ARunningServersWindowIsUsedWithoutStartingTheWrapper) {
    // Two windows of the server, the second in front of the first, and another program's in front.
    for (int count = 1; count <= 2; ++count) {
        writeFile(fifo, "window\n");
        ASSERT_TRUE(
            rig::spinUntil([&] { return serverWindows().size() == static_cast<std::size_t>(count); }));
        rig::spin(200);
    }
    ASSERT_FALSE(programs.launch(QStringLiteral("xterm"), {}).isEmpty());
    const std::vector<std::int64_t> windows = serverWindows();
    ASSERT_EQ(windows.size(), 2u);
    snapshotter.writeString("the user's clipboard", clipboard, false);

    const std::string command = "ls -la";
    EXPECT_EQ(runWrapped(command, TerminalRunMode::newTab, false),
              ActionExecutionResult::success("已粘贴到终端"));
    rig::spin(300);
    EXPECT_TRUE(wrapped.launched.empty()) << "a running terminal is not started again";
    EXPECT_EQ(workspace.frontmostWindow(), std::optional<std::int64_t>(windows.front()));
    EXPECT_EQ(readLines(log), "2:newtab\n2:paste:" + command + "\n");
    EXPECT_EQ(readSelection(QStringLiteral("clipboard")), "the user's clipboard");
}

TEST_F(TerminalServerDesktopTest, TheWorkspaceActivatesOneWindowOfAProcessThatOwnsSeveral) {
    for (int count = 1; count <= 2; ++count) {
        writeFile(fifo, "window\n");
        ASSERT_TRUE(
            rig::spinUntil([&] { return serverWindows().size() == static_cast<std::size_t>(count); }));
        rig::spin(200);
    }
    const std::vector<std::int64_t> windows = serverWindows();
    ASSERT_EQ(windows.size(), 2u);
    // The window behind, not the process's front window.
    EXPECT_TRUE(workspace.activateWindow(windows.back(), std::chrono::milliseconds(2000)));
    EXPECT_EQ(workspace.frontmostWindow(), std::optional<std::int64_t>(windows.back()));
    EXPECT_EQ(serverWindows().front(), windows.back());
    for (const WindowDescription& window :
         workspace.windowList().value_or(std::vector<WindowDescription>{})) {
        if (window.number == windows.back()) {
            EXPECT_EQ(window.ownerName, "Standin-terminal-server");
            EXPECT_EQ(window.identity, std::optional<std::string>("standin-terminal-server"));
        }
    }
    // A number that names no managed window is not sent anything.
    EXPECT_FALSE(workspace.activateWindow(1, std::chrono::milliseconds(100)));
    EXPECT_EQ(workspace.frontmostWindow(), std::optional<std::int64_t>(windows.back()));
}

}  // namespace
}  // namespace glimmet
