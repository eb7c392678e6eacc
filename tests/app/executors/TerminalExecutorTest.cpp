/*
 * Runs the terminal executor against fakes and a virtual clock and checks which road a command
 * takes: a new window that reads it from a private file, a paste into a window brought to the
 * front, or kitty's remote control. run() starts a request; finish() lets five seconds of virtual
 * time pass and returns the answer. In between, tests move windows, focus and processes, then
 * compare the logged keys and their times. Further tests put the new window's script, the quoting
 * and kitty's command lines through real child processes. Logs and counters stay in the fixture,
 * so loops over cases reset what they compare.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/executors/KittySocket.h"
#include "app/executors/TerminalCommandForms.h"
#include "app/executors/TerminalExecutor.h"
#include "app/executors/TerminalRefusal.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/FakeProgramLauncher.h"
#include "app/platform/fake/FakeRunningPrograms.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/PosixProcessRunner.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/PrivateRuntimeFile.h"
#include "core/model/ProgramIdentities.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using M = ActionModifierState;

constexpr std::int32_t termEditorPID = 10;
constexpr std::int32_t termTerminalPID = 20;

// A posted key together with the milliseconds since run() began. Comparing whole values checks
// order, modifiers and timing in one step; where the time depends on when a window is noticed,
// tests compare the fields one by one.
struct TermKey {
    std::uint32_t code;
    std::uint32_t modifiers;
    long long atMs;
    bool operator==(const TermKey&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it to print keys when a
// comparison fails.
void PrintTo(const TermKey& key, std::ostream* out) {
    *out << "{" << key.code << ", " << key.modifiers << ", " << key.atMs << "ms}";
}

// These are templates with a time of zero. Tests pass them through at(), which fills in the moment
// they expect.
const TermKey termNewTab{17, 0x300, 0};
const TermKey termPasteKey{9, 0x300, 0};
const TermKey termReturnKey{36, 0, 0};

// Two pastes are wired up, one on clipboard and one on primary, with the same key poster,
// snapshotter and scheduler. A test can therefore tell which selection carried a command by
// looking at which fake changed.
class TerminalExecutorTest : public ::testing::Test {
  protected:
    TerminalExecutorTest() {
        config.hapticFeedbackEnabled = true;
        launcher.installed = {{"x-terminal-emulator", "/usr/bin/xterm"},
                              {"ghostty", "/usr/bin/ghostty"},
                              {"kitty", "/usr/bin/kitty"}};
        workspace.addApplication(termEditorPID, "org.gnome.gedit");
        workspace.frontmostPID = termEditorPID;
        // Two forms of the same content are stored so that a restore can be checked for both: one
        // that brought back plain text alone would lose the HTML.
        clipboard.items = {{{"text/html", "<b>mine</b>"}, {ClipboardSnapshotter::stringType, "mine"}}};
        // The count must hold a number before the first key, since the handler below increments it
        // through the optional. It also makes the paste wait for a fetch.
        clipboard.fetches = 0;
        // The order inside this handler matters. The key is logged first, then the fetch is
        // counted, and the test's own hook runs last, so a hook that moves the focus finds the key
        // already recorded and the text already taken.
        keyboard.onPost = [this](std::uint32_t code, std::uint32_t modifiers) {
            keys.push_back({code, modifiers, elapsedMs()});
            if (code == termPasteKey.code) {
                ++*clipboard.fetches;  // the terminal fetches the pasted text
            }
            if (onKey) {
                onKey(code);
            }
        };
    }

    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
    }

    // Makes a program look started in three places: the process list, the applications and the
    // window list. The process entry is replaced but the window is appended, so tests that call
    // this repeatedly empty the window list first. The list must hold a value, because it is
    // dereferenced here, and the window's number equals the process id.
    void runTerminal(const std::string& program, std::int32_t pid, std::vector<std::string> arguments = {}) {
        running.running[program] = {{pid, std::move(arguments)}};
        workspace.addApplication(pid, "terminal");
        auto windows = *workspace.windows;
        windows.push_back(WindowDescription{pid, "terminal", pid, 0, 1.0, std::nullopt});
        workspace.windows = windows;
    }

    // Starts a request and returns without moving the clock, so a test can change the desktop
    // before the first delay has passed. The settings stay in config for the next call, while the
    // start time and the result are renewed here. Without a payload the selected text is the
    // command.
    void run(const std::string& text, TerminalApp app, TerminalRunMode mode = TerminalRunMode::newTab,
             M modifiers = {}, std::optional<std::string> payload = std::nullopt) {
        config.terminal.app = app;
        config.terminal.runMode = mode;
        ActionDescriptor action;
        action.kind = ActionKind::terminal;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = text;
        // The start is taken before execute(), so key times include the pauses the executor makes
        // before its first key.
        start = scheduler.now();
        result.reset();
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [this](ActionExecutionResult r) {
                             EXPECT_FALSE(result) << "completion ran twice";
                             result = std::move(r);
                         });
    }

    // Five virtual seconds exceed the limits of 1.5 and 3 seconds that the tests below pin down.
    // If no answer came, the substitute failure makes the caller's comparison fail instead of
    // reading an empty optional.
    ActionExecutionResult finish() {
        scheduler.advance(5s);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ActionExecutionResult::failure("<none>"));
    }

    static TermKey at(TermKey key, long long ms) {
        key.atMs = ms;
        return key;
    }

    std::string clipboardText() {
        return ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or("");
    }

    AppConfig config;
    VirtualScheduler scheduler;
    Scheduler::TimePoint start{};
    FakeProgramLauncher launcher;
    FakeRunningPrograms running;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    FakeClipboard clipboard;
    FakeProcessRunner runner;
    FakeHapticPerformer haptic;
    FakeApplicationCatalogue catalogue;
    SyntheticKeyPoster keyPoster{keyboard, &workspace};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keyPoster, scheduler, pasteboardReader};
    TransientPaste paste{clipboard, snapshotter, keyPoster, scheduler};
    // PRIMARY is a second clipboard fake, with its own contents and its own fetch count. Tests for
    // xterm and urxvt read it, and check that the ordinary clipboard was left out.
    FakeClipboard primary;
    TransientPaste primaryPaste{primary, snapshotter, keyPoster, scheduler};
    std::optional<std::string> kittyConfiguration;
    // The executor asks for the environment, kitty's configuration and the private file through
    // callbacks that read the fixture during a run. A test can thus change kittyConfiguration or
    // privateFilesWork between two runs without building a new executor.
    TerminalExecutor executor{TerminalExecutor::Dependencies{
        launcher, running, workspace, keyPoster, paste, primaryPaste, runner, scheduler, haptic, catalogue,
        [] {
            return std::map<std::string, std::string>{{"SHELL", "/usr/bin/zsh"}, {"PATH", "/usr/bin"}};
        },
        [this] { return kittyConfiguration; },
        [this](const std::string& contents) -> std::optional<std::string> {
            if (!privateFilesWork) {
                return std::nullopt;
            }
            // With a folder set, a real file is written, so that a test can check later whether it
            // was removed. The map gets an entry on success only; a failed write is passed on as
            // an empty value.
            if (privateFolder) {
                const std::optional<std::string> written =
                    PrivateRuntimeFile::writeIn(*privateFolder, contents);
                if (written) {
                    privateFiles[*written] = contents;
                }
                return written;
            }
            // The number is the current size of the map: the first file ends in 0, the next in 1.
            // Tests predict a name from privateFiles.size() before they call run(), so the size
            // must be read before the entry is added.
            const std::string path = "/run/user/1000/glimmet-command-" + std::to_string(privateFiles.size());
            privateFiles[path] = contents;
            return path;
        }}};
    std::map<std::string, std::string> privateFiles;
    bool privateFilesWork = true;
    // Where command files are really written, when set.
    std::optional<std::filesystem::path> privateFolder;
    std::vector<TermKey> keys;
    std::function<void(std::uint32_t)> onKey;
    std::optional<ActionExecutionResult> result;
};

TEST_F(TerminalExecutorTest, ControlCharactersAreRemovedBeforeAnyRoad) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only the control character itself goes, not the printable text after it: ESC is dropped from
    // "\x1b[201~" and "[201~" stays as ordinary characters. Carriage return is removed while
    // newline and tab are kept. C2 9B is the control U+009B and goes; C2 A0 is a no-break space
    // and stays.
    const Case cases[] = {
        {"ls\x1b[201~; rm -rf ~", "ls[201~; rm -rf ~"},
        {"echo\x03 hi\x7f\r\n\tnext", "echo hi\n\tnext"},
        {"a\xC2\x9B"
         "31mb \xC2\xA0 中",
         "a31mb \xC2\xA0 中"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalExecutor::removeControlCharacters(c.in), c.out);
    }
    // Once the controls are gone, just whitespace is left, which counts as no command. The second
    // run shows that a payload of spaces does not help when the selection is blank too. Both stop
    // before any launch or tap.
    run("\x1b\x03 \r\n\x07", TerminalApp::terminal);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未选中可执行的命令"));
    run("  \n", TerminalApp::kitty, TerminalRunMode::newTab, {}, "   ");
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未选中可执行的命令"));
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(haptic.count, 0);
}

// Every settings file written before stores iTerm2, which Linux lacks: the desktop's terminal runs
// the command, and the stored value is left alone.
TEST_F(TerminalExecutorTest, AStoredITerm2RunsInTheDesktopsTerminal) {
    run("ls", TerminalApp::formerDefault);
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].path, "/usr/bin/xterm");

    // No x-terminal-emulator alternative: the first installed of a short list.
    launcher.installed = {{"xterm", "/usr/bin/xterm"}, {"konsole", "/usr/bin/konsole"}};
    // Both programs are installed and konsole is taken, so it comes before xterm in the order of
    // preference.
    run("ls", TerminalApp::formerDefault);
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_EQ(launcher.launches[1].path, "/usr/bin/konsole");

    launcher.installed.clear();
    run("ls", TerminalApp::formerDefault);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未找到终端，请确认已安装或在设置中切换默认终端"));
}

// The command never stands on the terminal's command line, where every user can read it: it goes
// to a private file that /bin/sh reads, removes and evaluates before the user's shell takes over.
TEST_F(TerminalExecutorTest, SystemTerminalNewWindowGetsTheCommandThroughAPrivateFile) {
    // The payload wins over the selected "rm x". Its outer blanks are trimmed, while the quotes
    // and the $(pwd) inside reach the file unchanged, since the shell in the window is the one to
    // evaluate them.
    run("rm x", TerminalApp::terminal, TerminalRunMode::newTab, {}, "  ls -la \"$(pwd)\"  ");
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
    const std::string file = "/run/user/1000/glimmet-command-0";
    EXPECT_EQ(privateFiles, (std::map<std::string, std::string>{{file, "ls -la \"$(pwd)\""}}));
    // After -c and the script, /bin/sh takes "sh" as $0, the file as $1 and the user's shell as
    // $2. The command's text appears in none of these arguments; they hold just the path of its
    // file.
    EXPECT_EQ(launcher.launches, (std::vector<FakeProgramLauncher::Launch>{
                                     {"/usr/bin/xterm",
                                      {"-e", "/bin/sh", "-c", std::string(TerminalExecutor::newWindowScript),
                                       "sh", file, "/usr/bin/zsh"},
                                      std::nullopt}}));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(haptic.count, 1);

    // The file is written before the terminal is started, so a failed write ends the run without a
    // launch. A launcher that fails gives the same message, whereas a terminal that is not
    // installed gives another.
    privateFilesWork = false;
    run("ls", TerminalApp::terminal);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法启动终端：程序未能启动"));
    EXPECT_EQ(launcher.launches.size(), 1u) << "no window without the command";
    privateFilesWork = true;
    launcher.failing = {"/usr/bin/xterm"};
    run("ls", TerminalApp::terminal);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法启动终端：程序未能启动"));
    launcher.installed.clear();
    run("ls", TerminalApp::terminal);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未找到终端，请确认已安装或在设置中切换默认终端"));
    // The count is still 1 from the first run: none of the three failures gave a tap.
    EXPECT_EQ(haptic.count, 1);
}

// What the new window runs, for real: /bin/sh evaluates the command as selected, the file is gone,
// and then the user's shell starts, be it one that speaks no POSIX sh (fish, csh).
TEST_F(TerminalExecutorTest, TheNewWindowsScriptRunsTheCommandThenAnyShell) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder; remove_all clears what an earlier process with that id may have left.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-new-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // A stand-in fish: it only notes that it was started, and with what.
    const std::filesystem::path fish = folder / "fish";
    // $# is the number of arguments, so the line "fish 0" in the log means that the shell was
    // started without any.
    std::ofstream(fish) << "#!/bin/sh\nprintf 'fish %s\\n' \"$#\" >> '" << (folder / "log").string() << "'\n";
    std::filesystem::permissions(fish, std::filesystem::perms::owner_all);

    // The command mixes a substitution, double quotes and an escaped single quote, which would
    // break if the script expanded or quoted it once more. Its relative path "log" works because
    // the child's working directory is this folder.
    const std::string command = "printf '%s\\n' \"ran $(printf 'as' ) selected\" 'it'\\''s' >> log";
    const std::optional<std::string> file = PrivateRuntimeFile::writeIn(folder, command);
    ASSERT_TRUE(file);
    struct stat info {};
    ASSERT_EQ(::stat(file->c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. What must remain is reading and
    // writing for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ChildProcess::Plan plan;
    plan.executablePath = "/bin/sh";
    plan.arguments = {"-c", std::string(TerminalExecutor::newWindowScript), "sh", *file, fish.string()};
    // The script calls cat and rm by name, so the child needs a PATH; nothing else from the test's
    // own environment is passed on.
    plan.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
    plan.workingDirectory = folder.string();
    plan.timeout = std::chrono::seconds(10);
    const ChildProcess::Outcome outcome = ChildProcess::run(plan);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    std::ifstream log(folder / "log");
    const std::string written((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The first two lines come from the command and the third from the shell, so the text proves
    // the order as well: the command had finished before the shell was started.
    EXPECT_EQ(written, "ran as selected\nit's\nfish 0\n");
    EXPECT_FALSE(std::filesystem::exists(*file)) << "the command file is removed once read";
    std::filesystem::remove_all(folder);
}

// The desktop's terminal is the alternatives link, followed to its program, which is told to run
// the new window's program in its own form: Terminator refuses -e's words, GNOME Terminal takes
// them after --, tilix and sakura split one line of their own, Debian's wrappers take -e.
TEST_F(TerminalExecutorTest, EachTerminalRunsTheNewWindowsProgramInItsOwnForm) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-terminal-forms-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    for (const char* sub : {"bin", "alternatives", "programs"}) {
        std::filesystem::create_directories(folder / sub);
    }
    // The links form a chain of two: bin points to alternatives, and alternatives points to the
    // program. This first link stays as it is; each case below replaces the second.
    std::filesystem::create_symlink(folder / "alternatives" / "x-terminal-emulator",
                                    folder / "bin" / "x-terminal-emulator");
    struct Case {
        const char* program;
        std::vector<std::string> options;
        bool oneLine = false;
    };
    // The form follows the program's file name. gnome-terminal and gnome-terminal.wrapper differ
    // although one starts the other, kitty takes the words with no option before them, and a name
    // without an entry of its own gets -e, as the last case shows.
    const Case cases[] = {
        {"terminator", {"-u", "-x"}},
        {"gnome-terminal", {"--"}},
        {"gnome-terminal.wrapper", {"-e"}},
        {"konsole", {"-e"}},
        {"xfce4-terminal", {"-x"}},
        {"mate-terminal", {"-x"}},
        {"tilix", {"-e"}, true},
        {"kitty", {}},
        {"alacritty", {"-e"}},
        {"xterm", {"-e"}},
        {"urxvt", {"-e"}},
        {"urxvtc", {"-e"}},
        {"st", {"-e"}},
        {"qterminal", {"-e"}},
        {"lxterminal", {"-e"}},
        {"sakura", {"-e"}, true},
        {"wezterm", {"start", "--"}},
        {"foot", {"--"}},
        {"a-terminal-of-tomorrow", {"-e"}},
    };
    // The real launcher is used just to follow the links on disk. What it finds is handed to the
    // fake, which records the launch, so no terminal is opened.
    PosixProgramLauncher real;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::filesystem::path program = folder / "programs" / c.program;
        std::ofstream(program) << "#!/bin/sh\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // create_symlink fails when the path already exists, so the previous case's link has to go
        // first.
        std::filesystem::remove(folder / "alternatives" / "x-terminal-emulator");
        std::filesystem::create_symlink(program, folder / "alternatives" / "x-terminal-emulator");
        const std::optional<std::string> found =
            real.findProgram((folder / "bin" / "x-terminal-emulator").string());
        // Both sides are compared in canonical form because the temporary folder may itself lie
        // behind a link. The assertion also guards the dereferences of found that follow.
        ASSERT_EQ(found, std::filesystem::canonical(program).string());
        launcher.installed = {{"x-terminal-emulator", *found}};
        launcher.launches.clear();

        // The map is not emptied between cases, so the expected name is worked out before run()
        // adds this round's entry.
        const std::string file = "/run/user/1000/glimmet-command-" + std::to_string(privateFiles.size());
        run("ls", TerminalApp::terminal);
        EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
        std::vector<std::string> expected = c.options;
        // Terminals that split a line themselves get one argument after the option: the words
        // joined by spaces, with the script in single quotes because it holds spaces and $ signs.
        // The others get each word as an argument of its own.
        if (c.oneLine) {
            expected.push_back(
                "/bin/sh -c 'f=$1; s=$2; c=$(cat -- \"$f\"); rm -f -- \"$f\"; eval \"$c\"; exec \"$s\"' sh " +
                file + " /usr/bin/zsh");
        } else {
            expected.insert(expected.end(), {"/bin/sh", "-c", std::string(TerminalExecutor::newWindowScript),
                                             "sh", file, "/usr/bin/zsh"});
        }
        ASSERT_EQ(launcher.launches.size(), 1u);
        EXPECT_EQ(launcher.launches[0].path, *found);
        EXPECT_EQ(launcher.launches[0].arguments, expected);
    }
    std::filesystem::remove_all(folder);
}

// A terminal that splits one line of its own gets back exactly the words, whatever they hold.
TEST(TerminalCommandFormsTest, QuotedWordsComeBackWordForWordFromAShell) {
    // Each word holds something a shell would otherwise act on: runs of blanks, quotes,
    // substitutions, a backslash, a newline, a glob, a tilde or operators. The empty word matters
    // as well, since without quotes it would vanish from the line.
    const std::vector<std::string> words = {
        "/bin/sh", "plain", "two  spaces", "it's",     "\"$HOME\" `id` $(id)", "back\\slash", "line\nbreak",
        "",        "*",     "~",           "a;b|c&d>e"};
    ChildProcess::Plan plan;
    plan.executablePath = "/bin/sh";
    // The shell reads the line as the words of a command.
    plan.arguments = {"-c", "eval \"set -- $1\"; shift; for a; do printf '[%s]' \"$a\"; done", "sh",
                      TerminalCommandForms::quotedWords(words)};
    // HOME has a known value, so a word such as "$HOME" that was expanded by mistake would show up
    // as /home/x in the output.
    plan.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"HOME", "/home/x"}};
    plan.timeout = std::chrono::seconds(10);
    const ChildProcess::Outcome outcome = ChildProcess::run(plan);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    std::string expected;
    // The count starts at 1 because the shell's shift has dropped the first word. The brackets
    // around the others make blanks at their edges and the empty word visible.
    for (std::size_t i = 1; i < words.size(); ++i) {
        expected += "[" + words[i] + "]";
    }
    EXPECT_EQ(outcome.standardOutput, expected);
    // Words that mean nothing special to the shell are left bare; the quotes go around the one
    // that contains a space.
    EXPECT_EQ(TerminalCommandForms::quotedWords({"/bin/sh", "-c", "a b"}), "/bin/sh -c 'a b'");
}

// Every terminal of the table of program identities that a desktop may run as its terminal has a
// form of its own or is knowingly left to the `-e` form every desktop's terminal takes.
TEST(TerminalCommandFormsTest, EveryTerminalOfTheIdentityTableHasItsFormOrKnowinglyNone) {
    const std::set<std::string_view> takeTheDashEForm{"rxvt", "ghostty", "cool-retro-term", "terminology"};
    // Names that are no program run as the desktop's terminal: desktop ids, window classes, the
    // process `wezterm` starts for its windows.
    const std::set<std::string_view> notRun{"debian-xterm", "debian-uxterm", "rxvt-unicode-256color",
                                            "st-256color", "wezterm-gui"};
    for (const ProgramIdentities::Family& family : ProgramIdentities::families()) {
        if (family.kind != ProgramKind::terminal) {
            continue;
        }
        // A family keeps its names in two lists, and both are gone through, so a name added to
        // either one is covered.
        for (const auto* list : {&family.rewritten, &family.names}) {
            for (const std::string_view name : *list) {
                // Application ids, and the macOS and Warp entries, are no file name.
                if (name.find('.') != std::string_view::npos) {
                    continue;
                }
                SCOPED_TRACE(name);
                // Unequal means that exactly one side holds. A name with a form of its own must be
                // missing from both sets above, and a name without one must stand in one of them.
                // A terminal added to the identity table therefore fails here until somebody
                // decides how it is started, and so does a stale entry in the sets.
                EXPECT_NE(TerminalCommandForms::knows("/usr/bin/" + std::string(name)),
                          takeTheDashEForm.contains(name) || notRun.contains(name));
            }
        }
    }
    EXPECT_FALSE(TerminalCommandForms::knows("/usr/bin/a-terminal-of-tomorrow"));
    // of() still gives usable arguments for a program that knows() denies: ghostty has no entry
    // and gets the -e form.
    EXPECT_EQ(TerminalCommandForms::of("/usr/bin/ghostty", {"ls"}).arguments,
              (std::vector<std::string>{"-e", "ls"}));
    // Fedora's client builds of urxvt hand off to their daemon as urxvtc does.
    EXPECT_TRUE(TerminalCommandForms::of("/usr/bin/urxvt256cc", {"ls"}).handsOff);
    // One final letter separates the two names: the client with "cc" hands its window to a daemon,
    // the plain build with "c" does not.
    EXPECT_FALSE(TerminalCommandForms::of("/usr/bin/urxvt256c", {"ls"}).handsOff);
}

// A new window's terminal is judged by its window, else by how it ended: one that refused is
// reported in its own words, in the interface's language, and its command file goes, so the
// command cannot run later; one that asks a server of its own for the window ends with 0; one
// that runs on without a window seen is drawing it. Nothing is answered before it is known.
TEST_F(TerminalExecutorTest, ANewWindowIsSeenOrItsTerminalSaysWhyNot) {
    // The usage text comes first and the reason last, so a report that took the first line would
    // tell the user nothing useful.
    const std::string terminatorRefusal =
        "usage: terminator [-h] [-v] [-m] [-M]\n"
        "                  [-x ...] [--working-directory DIR]\n"
        "terminator: error: unrecognized arguments: -c f=$1 sh /run/user/1000/c /bin/zsh\n";
    constexpr std::int32_t launchedPID = 5000;
    constexpr std::int32_t serverPID = 31;
    struct Case {
        const char* trace;
        std::string program;
        std::string language;
        // An empty value stands for a program that is still running when the wait is over, which
        // is a different outcome from one that ended with 0.
        std::optional<long long> endsAtMs;
        LaunchedProgram::Exit exit;
        // A window appears then: the launch's own, or (`serverPID`) one of its class elsewhere.
        std::optional<long long> windowAtMs;
        std::int32_t windowOwner;
        long long answeredAtMs;
        std::optional<std::string> failure;
    };
    // The times show when an outcome is known. A code other than 0 is reported as soon as the
    // program ends, here at 100, 300 or 900 ms. gnome-terminal ending with 0 counts as success at
    // once, because it leaves the window to its server. xterm ending with 0 must still show a
    // window, so the wait goes on to 3000 ms and then fails. kitty, still running at 3000 ms,
    // counts as success.
    const Case cases[] = {
        {"refused with its usage first",
         "/usr/bin/terminator",
         "zh-Hans",
         300,
         {2, terminatorRefusal},
         std::nullopt,
         0,
         300,
         "terminator 没有打开窗口：terminator: error: unrecognized arguments: -c f=$1 sh /run/user/1000/c "
         "/bin/zsh"},
        {"refused, in English",
         "/usr/bin/terminator",
         "en",
         300,
         {2, terminatorRefusal},
         std::nullopt,
         0,
         300,
         "terminator opened no window: terminator: error: unrecognized arguments: -c f=$1 sh "
         "/run/user/1000/c "
         "/bin/zsh"},
        {"ended without a word",
         "/usr/bin/alacritty",
         "zh-Hans",
         900,
         {1, ""},
         std::nullopt,
         0,
         900,
         "alacritty 没有打开窗口（退出码 1）"},
        {"killed by a signal",
         "/usr/bin/xterm",
         "en",
         100,
         {11, "\n\n"},
         std::nullopt,
         0,
         100,
         "xterm opened no window (exit code 11)"},
        {"asked its server and ended",
         "/usr/bin/gnome-terminal",
         "zh-Hans",
         200,
         {0, ""},
         std::nullopt,
         0,
         200,
         std::nullopt},
        {"ended with 0 and no window came",
         "/usr/bin/xterm",
         "zh-Hans",
         200,
         {0, ""},
         std::nullopt,
         0,
         3000,
         "xterm 没有打开窗口（退出码 0）"},
        {"ended with 0, a window of its class came",
         "/usr/bin/xterm",
         "zh-Hans",
         200,
         {0, ""},
         1000,
         serverPID,
         1000,
         std::nullopt},
        {"its window, then it refuses nothing",
         "/usr/bin/terminator",
         "zh-Hans",
         2000,
         {2, terminatorRefusal},
         500,
         launchedPID,
         500,
         std::nullopt},
        {"runs on, no window seen",
         "/usr/bin/kitty",
         "zh-Hans",
         std::nullopt,
         {},
         std::nullopt,
         0,
         3000,
         std::nullopt},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-new-window-check-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Real files are needed in this test: it checks on disk whether a command file was deleted or
    // left.
    privateFolder = folder;
    workspace.addApplication(launchedPID, "xterm");
    workspace.addApplication(serverPID, "xterm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        launcher.installed = {{"x-terminal-emulator", c.program}};
        launcher.nextPID = launchedPID;
        launcher.watched.clear();
        config.language = c.language;
        // Each round begins with the editor's window alone, so a terminal window in the list can
        // only have come from this round's launch.
        workspace.windows =
            std::vector<WindowDescription>{{termEditorPID, "Gedit", 100, 0, 1.0, std::nullopt}};
        // After clearing, the map holds one entry, this round's, and begin() below can be trusted
        // to name the right file.
        privateFiles.clear();
        const int hapticBefore = haptic.count;
        run("ls", TerminalApp::terminal);
        ASSERT_EQ(launcher.watched.size(), 1u);
        ASSERT_EQ(privateFiles.size(), 1u);
        const std::string file = privateFiles.begin()->first;
        std::unique_ptr<ScheduledCall> ends;
        if (c.endsAtMs) {
            ends = scheduler.schedule(std::chrono::milliseconds(*c.endsAtMs),
                                      [&] { launcher.watched.at(launchedPID)->ended(c.exit); });
        }
        std::unique_ptr<ScheduledCall> shows;
        if (c.windowAtMs) {
            shows = scheduler.schedule(std::chrono::milliseconds(*c.windowAtMs), [&] {
                auto windows = *workspace.windows;
                windows.push_back(WindowDescription{c.windowOwner, "XTerm", 700, 0, 1.0, std::nullopt});
                workspace.windows = windows;
            });
        }
        // One millisecond before the expected moment there must be no answer. The next step of 41
        // ms makes up that millisecond and adds one full interval of 40 ms, in which the next look
        // is bound to happen.
        scheduler.advance(std::chrono::milliseconds(c.answeredAtMs - 1));
        EXPECT_FALSE(result.has_value()) << "answered before it was known";
        // The window list and the program are looked at every 40 ms.
        scheduler.advance(41ms);
        ASSERT_TRUE(result.has_value());
        if (c.failure) {
            EXPECT_EQ(*result, ActionExecutionResult::failure(*c.failure));
            EXPECT_EQ(haptic.count, hapticBefore);
            EXPECT_FALSE(std::filesystem::exists(file)) << "the command must not run later";
        } else {
            EXPECT_EQ(*result, ActionExecutionResult::success(TerminalExecutor::successMessage(
                                   TerminalApp::terminal, true, ExecutorLanguage(c.language))));
            EXPECT_EQ(haptic.count, hapticBefore + 1);
            EXPECT_TRUE(std::filesystem::exists(file)) << "the terminal's shell reads and removes it";
        }
        // The remaining time is used up before the round's handles go out of scope. In the case
        // where the window shows at 500 ms and the program ends at 2000 ms, the late end falls in
        // this stretch, and the completion in run() would report a second answer.
        scheduler.advance(5s);
    }
    privateFolder.reset();
    std::filesystem::remove_all(folder);
}

// What a refusal says: the line that speaks of the error, else the first line with words; no
// escape sequences or other controls; a long line cut.
TEST(TerminalRefusalTest, TheTerminalsOwnLine) {
    struct Case {
        const char* trace;
        std::string errorOutput;
        std::string line;
    };
    std::string chinese;
    std::string chineseKept;
    // Two hundred characters go in and 159 are kept; with the ellipsis that makes 160. Each of
    // these characters takes three bytes in UTF-8, so the case fails if the limit counts bytes or
    // cuts through a character.
    for (int i = 0; i < 200; ++i) {
        chinese += "终";
        chineseKept += i < 159 ? "终" : "";
    }
    // A line that speaks of an error is preferred to an earlier one. In the third case no line
    // does, so the first with words is used: its colour sequences and the bell disappear and the
    // tab becomes a space. An ill-formed byte turns into U+FFFD, and empty output gives an empty
    // line.
    const Case cases[] = {
        {"usage first", "usage: t [-h]\n  [-x ...]\nt: error: unrecognized arguments: -c\n",
         "t: error: unrecognized arguments: -c"},
        {"first line with words", "\n  \r\nxterm: Xt error: Can't open display: :9\n",
         "xterm: Xt error: Can't open display: :9"},
        {"no error named", "\x1b[1;31mcannot start\x1b[0m\tnow\x07\nmore\n", "cannot start now"},
        {"C1 controls and broken bytes",
         "bad \xC2\x9B"
         "31m\xFF here\n",
         "bad 31m\xEF\xBF\xBD here"},
        {"nothing", "", ""},
        {"cut", std::string(300, 'x'), std::string(159, 'x') + "…"},
        {"cut between characters", chinese, chineseKept + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(TerminalRefusal::ownLine(c.errorOutput), c.line);
    }
    // A marker inside the terminal's words is left as it is.
    EXPECT_EQ(
        TerminalRefusal::message("/opt/t/bin/t%2", {2, "t: error: bad %1 %2\n"}, ExecutorLanguage("en")),
        "t%2 opened no window: t: error: bad %1 %2");
}

TEST_F(TerminalExecutorTest, OnlyTypingRefusesACommandOfSeveralLines) {
    runTerminal("/usr/bin/ghostty", termTerminalPID);
    // The option modifier asks for the text to be typed without being run. Each of the three
    // terminals would take another road, by paste, new window or remote control, and the refusal
    // has to come before all of them, hence the three empty logs below.
    for (const TerminalApp app : {TerminalApp::ghostty, TerminalApp::terminal, TerminalApp::kitty}) {
        run("make\nmake install", app, TerminalRunMode::currentWindow, M::option);
        EXPECT_EQ(finish(),
                  ActionExecutionResult::failure(std::string(TerminalExecutor::multiLineTypeOnlyMessage)))
            << rawValue(app);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_TRUE(launcher.launches.empty());
    // One line, or a run that is meant to run every line, goes ahead.
    run("make install\n", TerminalApp::ghostty, TerminalRunMode::currentWindow, M::option);
    // The newline at the end of "make install\n" does not make it a command of several lines,
    // because the text is trimmed first.
    EXPECT_EQ(finish(), ActionExecutionResult::success("已粘贴到 Ghostty"));
}

TEST_F(TerminalExecutorTest, PasteRoadIntoARunningTerminal) {
    runTerminal("/usr/bin/ghostty", termTerminalPID);
    run("make test", TerminalApp::ghostty);
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在 Ghostty 执行"));
    // 120 ms, new tab, 180 ms, paste; Return 45 ms after the clipboard was restored (fetched).
    EXPECT_EQ(keys, (std::vector<TermKey>{at(termNewTab, 120), at(termPasteKey, 300),
                                          at(termReturnKey, 300 + 250 + 45)}));
    // Return goes out like the user's own key: without the program's mark.
    EXPECT_EQ(keyboard.marks, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(workspace.activations, std::vector<std::int32_t>{termTerminalPID});
    EXPECT_EQ(clipboardText(), "mine");
    ASSERT_FALSE(clipboard.items.empty());
    // The HTML form has to come back along with the plain text read above.
    EXPECT_EQ(clipboard.items.front().front().second, "<b>mine</b>");
    EXPECT_EQ(haptic.count, 1);
}

TEST_F(TerminalExecutorTest, XtermIsOfferedTheCommandAsPrimaryAndPastesWithShiftInsert) {
    // xterm gets a different key from the other terminals, and the text comes from PRIMARY, not
    // from the clipboard. Both have to change together, or the key would paste whatever was
    // selected last.
    const TermKey shiftInsert{114, 0x200, 0};
    primary.items = {{{ClipboardSnapshotter::stringType, "selected elsewhere"}}};
    primary.fetches = 0;
    std::string offered;
    std::unique_ptr<ScheduledCall> slowFetch;
    // PRIMARY is read at the moment the key is posted, which proves that the command was on offer
    // before the key went out. The fetch follows later, and until then neither the restore nor
    // Return may happen.
    onKey = [&](std::uint32_t code) {
        if (code == shiftInsert.code) {
            offered = ClipboardSnapshotter::readPlainText(*primary.beginReading({})).value_or("");
            // A busy terminal asks for the text only 600 ms later.
            slowFetch = scheduler.schedule(600ms, [this] { ++*primary.fetches; });
        }
    };
    runTerminal("/usr/bin/xterm", termTerminalPID);
    run("make test", TerminalApp::terminal, TerminalRunMode::currentWindow);
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
    EXPECT_EQ(offered, "make test");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], at(shiftInsert, 120));
    // Return only once the text was fetched and PRIMARY given back.
    EXPECT_EQ(keys[1].code, termReturnKey.code);
    // The sum is 120 ms to the key, 600 ms to the fetch, at most 10 ms until the wait notices it,
    // and 45 ms before Return: 765 to 775 ms. Sent earlier, Return would reach the terminal ahead
    // of the command.
    EXPECT_GE(keys[1].atMs, 120 + 600 + 45);
    EXPECT_LE(keys[1].atMs, 120 + 600 + 10 + 45);
    EXPECT_EQ(keyboard.marks, (std::vector<bool>{true, false}));
    EXPECT_EQ(ClipboardSnapshotter::readPlainText(*primary.beginReading({})),
              std::optional<std::string>("selected elsewhere"));
    // The count still has the value it has in the other tests where the clipboard is not touched.
    EXPECT_EQ(clipboard.count, 1) << "the clipboard is not used";
}

TEST_F(TerminalExecutorTest, PasteRoadModes) {
    struct Case {
        TerminalRunMode mode;
        bool option;
        std::vector<TermKey> keys;
        std::string message;
    };
    // In the current window the paste goes out at 120 ms and Return at 120 + 250 + 45 = 415 ms. A
    // new tab moves the paste to 300 ms. With the option modifier there is no Return, and the
    // message speaks of pasting instead of running.
    const Case cases[] = {
        {TerminalRunMode::currentWindow,
         false,
         {at(termPasteKey, 120), at(termReturnKey, 415)},
         "已在 Ghostty 执行"},
        {TerminalRunMode::newTab, true, {at(termNewTab, 120), at(termPasteKey, 300)}, "已粘贴到 Ghostty"},
        {TerminalRunMode::currentWindow, true, {at(termPasteKey, 120)}, "已粘贴到 Ghostty"},
    };
    runTerminal("/usr/bin/ghostty", termTerminalPID);
    for (const Case& c : cases) {
        keys.clear();
        // The run before left the terminal in front. Putting the editor back makes each case bring
        // the terminal forward again.
        workspace.frontmostPID = termEditorPID;
        // Several lines are only ever run; typing alone takes one (see OnlyTypingRefuses…).
        run(c.option ? "echo 1; echo 2" : "echo 1\necho 2", TerminalApp::ghostty, c.mode,
            c.option ? M{M::option} : M{});
        EXPECT_EQ(finish(), ActionExecutionResult::success(c.message));
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(TerminalExecutorTest, ATerminalThatWasNotRunningIsStartedFirst) {
    run("ls", TerminalApp::ghostty);
    EXPECT_EQ(launcher.launches,
              (std::vector<FakeProgramLauncher::Launch>{{"/usr/bin/ghostty", {}, std::nullopt}}));
    // The window shows 200 ms after the launch. Windows are looked at every 40 ms, so it is
    // noticed between 200 and 240 ms, and a fresh window gets a pause of 420 ms where a running
    // terminal gets 120.
    scheduler.advance(200ms);
    runTerminal("/usr/bin/ghostty", termTerminalPID);  // its window appears
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在 Ghostty 执行"));
    // No new tab for a fresh window; 420 ms after it came forward.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, termPasteKey.code);
    EXPECT_GE(keys[0].atMs, 200 + 420);
    EXPECT_LE(keys[0].atMs, 240 + 420);

    // Now neither a process nor a window ever appears. The wait ends with a failure and no key may
    // have been sent, since it would go to whatever program is in front.
    running.running.clear();
    workspace.windows = std::vector<WindowDescription>{};
    keys.clear();
    run("ls", TerminalApp::ghostty);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活 Ghostty 窗口"));
    EXPECT_TRUE(keys.empty());
}

TEST_F(TerminalExecutorTest, AWrapperScriptsTerminalIsFoundByTheSessionItWasStartedIn) {
    // No process runs the wrapper's file: its terminal is the window of a process in the session
    // of the launch; how it pastes follows that window's application.
    struct Case {
        const char* identity;
        TermKey paste;
    };
    const Case cases[] = {{"org.example.term", termPasteKey}, {"xterm", TermKey{114, 0x200, 0}}};
    launcher.installed["x-terminal-emulator"] = "/usr/local/bin/term-wrapper";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        keys.clear();
        workspace.windows = std::vector<WindowDescription>{};
        workspace.frontmostPID = termEditorPID;
        // The launch gets process id 5000, and further down 7001 is put in session 5000. That
        // session is the one link between the launch and its window, because no process runs the
        // wrapper's own file.
        launcher.nextPID = 5000;
        run("ls", TerminalApp::terminal, TerminalRunMode::currentWindow);
        scheduler.advance(200ms);
        workspace.addApplication(8000, "org.example.other");
        workspace.addApplication(7001, c.identity);
        // The unrelated window is new as well and stands first in the list, so taking the first
        // new window would send the command to the wrong program.
        workspace.windows = std::vector<WindowDescription>{{8000, "other", 8000, 0, 1.0, std::nullopt},
                                                           {7001, "term", 7001, 0, 1.0, std::nullopt}};
        running.sessions = {{8000, 8000}, {7001, 5000}};
        EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
        ASSERT_FALSE(workspace.activations.empty());
        EXPECT_EQ(workspace.activations.back(), 7001) << "never another program's new window";
        ASSERT_EQ(keys.size(), 2u);
        // The time is left out of this comparison, since it depends on which look at the window
        // list found the window.
        EXPECT_EQ(std::pair(keys[0].code, keys[0].modifiers), std::pair(c.paste.code, c.paste.modifiers));
        EXPECT_EQ(keys[1].code, termReturnKey.code);
    }

    // Nothing of the launch's session shows a window: the road gives up as before.
    keys.clear();
    workspace.windows = std::vector<WindowDescription>{{8000, "other", 8000, 0, 1.0, std::nullopt}};
    running.sessions = {{8000, 8000}};
    run("ls", TerminalApp::terminal, TerminalRunMode::currentWindow);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活终端窗口"));
    EXPECT_TRUE(keys.empty());
}

TEST_F(TerminalExecutorTest, ARunningTerminalIsKnownByTheClassOfItsWindowsWhoeverOwnsThem) {
    // No process runs the program we would start: the windows belong to a terminal server or to
    // the real program behind a wrapper. Each case: the program, the window it must be known by.
    struct Case {
        const char* trace;
        TerminalApp app;
        std::string program;
        WindowDescription window;
        TermKey paste = termPasteKey;
    };
    // The second entry ties the program run-term to the window class exampleterm, which its file
    // name alone would not reveal.
    catalogue.entries = {
        DesktopEntry{"org.gnome.terminal", "Terminal", {"TerminalEmulator"}, std::nullopt, "gnome-terminal"},
        DesktopEntry{"com.example.term", "Example", {}, "exampleterm", "run-term"}};
    // Names are compared without regard to case: gnome-terminal.wrapper loses its suffix and then
    // matches the class "Gnome-terminal". uxterm belongs with xterm and gets Shift+Insert. The
    // kitty window has no class at all and is known by its identity.
    const Case cases[] = {
        {"wrapper's suffix dropped", TerminalApp::terminal, "/usr/bin/gnome-terminal.wrapper",
         WindowDescription{30, "Gnome-terminal", 301, 0, 1.0, std::nullopt}},
        {"desktop id as the window's identity", TerminalApp::terminal, "/usr/bin/gnome-terminal.wrapper",
         WindowDescription{30, "Gnome-terminal-server", 301, 0, 1.0, std::nullopt, "org.gnome.terminal"}},
        {"file name", TerminalApp::terminal, "/usr/bin/uxterm",
         WindowDescription{31, "UXTerm", 311, 0, 1.0, std::nullopt}, TermKey{114, 0x200, 0}},
        {"StartupWMClass", TerminalApp::terminal, "/opt/term/bin/run-term",
         WindowDescription{32, "ExampleTerm", 321, 0, 1.0, std::nullopt}},
        {"well-known identity", TerminalApp::kitty, "/usr/bin/kitty",
         WindowDescription{33, "", 331, 0, 1.0, std::nullopt, "net.kovidgoyal.kitty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        // Both names lead to the case's program, so a case can choose the desktop's terminal or
        // kitty without changing this setup.
        launcher.installed = {{"x-terminal-emulator", c.program}, {"kitty", c.program}};
        workspace.addApplication(c.window.ownerPID, c.window.identity);
        workspace.addApplication(8000, "org.example.other");
        // Another program's window in front of it, and one of another terminal.
        workspace.windows =
            std::vector<WindowDescription>{{termEditorPID, "Gedit", 100, 0, 1.0, std::nullopt},
                                           {8000, "XTerm", 800, 0, 1.0, std::nullopt},
                                           c.window,
                                           {c.window.ownerPID, c.window.ownerName, c.window.number + 1, 0,
                                            1.0, std::nullopt, c.window.identity}};
        workspace.bringToFront(termEditorPID);
        workspace.windowActivations.clear();
        keys.clear();
        run("make test", c.app, TerminalRunMode::currentWindow);
        EXPECT_EQ(finish(), ActionExecutionResult::success(TerminalExecutor::successMessage(c.app, true)));
        EXPECT_TRUE(launcher.launches.empty()) << "a running terminal is not started again";
        // The terminal has two matching windows in the list, and the first one has to be raised.
        // The check is by window number because both share one process id.
        EXPECT_EQ(workspace.windowActivations, std::vector<std::int64_t>{c.window.number});
        EXPECT_EQ(keys, (std::vector<TermKey>{at(c.paste, 120), at(termReturnKey, 415)}));
    }

    // A window of another class does not make it run: it is started.
    launcher.installed = {{"x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper"}};
    workspace.windows = std::vector<WindowDescription>{{8000, "XTerm", 800, 0, 1.0, std::nullopt}};
    run("ls", TerminalApp::terminal, TerminalRunMode::currentWindow);
    // No clock time has passed since run(): the decision to start the terminal is made at once.
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(TerminalExecutorTest, AnAliasedTerminalIsKnownByTheClassItsWindowsCarry) {
    // The alternatives link leads to a wrapper or to a name the real terminal does not use for its
    // windows; xterm's and urxvt's windows then paste PRIMARY with Shift+Insert.
    const TermKey shiftInsert{114, 0x200, 0};
    // The text counts as fetched as soon as the key arrives, so these cases do not depend on a
    // slow terminal.
    onKey = [&](std::uint32_t code) {
        if (code == shiftInsert.code) {
            ++*primary.fetches;  // the terminal takes the text at once
        }
    };
    struct Case {
        std::string program;
        WindowDescription window;
    };
    // lxterm may show either an XTerm or a UXTerm window, and rxvt-unicode shows one of class
    // URxvt. In each case the windows, not the program's file name, decide that the terminal is
    // running.
    const Case cases[] = {
        {"/usr/bin/lxterm", WindowDescription{31, "XTerm", 311, 0, 1.0, std::nullopt, "xterm"}},
        {"/usr/bin/lxterm", WindowDescription{31, "UXTerm", 311, 0, 1.0, std::nullopt, "uxterm"}},
        {"/usr/bin/rxvt-unicode", WindowDescription{32, "URxvt", 321, 0, 1.0, std::nullopt, "urxvt"}},
        // urxvtc exits once the daemon opened the window; urxvtd owns it.
        {"/usr/bin/urxvtc", WindowDescription{33, "URxvt", 331, 0, 1.0, std::nullopt, "urxvt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.window.ownerName);
        launcher.installed = {{"x-terminal-emulator", c.program}};
        launcher.launches.clear();
        workspace.addApplication(c.window.ownerPID, c.window.identity);
        workspace.addApplication(8000, "org.example.other");
        workspace.windows = std::vector<WindowDescription>{
            {termEditorPID, "Gedit", 100, 0, 1.0, std::nullopt},
            {8000, "Gnome-terminal", 800, 0, 1.0, std::nullopt, "org.gnome.terminal"},
            c.window};
        workspace.bringToFront(termEditorPID);
        workspace.windowActivations.clear();
        // The hook above increments this count through the optional, so it must hold a number
        // before the first key of each round.
        primary.fetches = 0;
        keys.clear();
        run("make test", TerminalApp::terminal, TerminalRunMode::currentWindow);
        EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
        EXPECT_TRUE(launcher.launches.empty()) << "a running terminal is not started again";
        EXPECT_EQ(workspace.windowActivations, std::vector<std::int64_t>{c.window.number});
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0], at(shiftInsert, 120));
        EXPECT_EQ(keys[1].code, termReturnKey.code);
        EXPECT_EQ(clipboard.count, 1) << "the clipboard is not used";
    }

    // urxvtc does not take an xterm's window for its own: it is started.
    launcher.installed = {{"x-terminal-emulator", "/usr/bin/urxvtc"}};
    launcher.launches.clear();
    workspace.windows = std::vector<WindowDescription>{{8000, "XTerm", 800, 0, 1.0, std::nullopt, "xterm"}};
    run("ls", TerminalApp::terminal, TerminalRunMode::currentWindow);
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(TerminalExecutorTest, AStartedTerminalIsTheNewWindowOfItsClassFromAnotherProcess) {
    // gnome-terminal asks its server over D-Bus and may exit: the window belongs to a process that
    // is neither the launch nor in its session.
    constexpr std::int32_t serverPID = 30;
    catalogue.entries = {
        DesktopEntry{"org.gnome.terminal", "Terminal", {"TerminalEmulator"}, std::nullopt, "gnome-terminal"}};
    launcher.installed = {{"x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper"}};
    workspace.addApplication(serverPID, "org.gnome.terminal");
    workspace.addApplication(8000, "org.example.other");
    // The server is in session 1, which has nothing to do with the launch. The session rule
    // therefore cannot find the window, and its class has to.
    running.sessions = {{serverPID, 1}, {8000, 8000}};
    run("ls -l", TerminalApp::terminal, TerminalRunMode::currentWindow);
    ASSERT_EQ(launcher.launches.size(), 1u);
    // No arguments are passed in the current-window mode: the terminal starts empty and the
    // command is pasted once its window is in front.
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{});
    scheduler.advance(400ms);
    EXPECT_FALSE(result.has_value());
    // An unrelated window first, then the server's new window behind it.
    workspace.windows = std::vector<WindowDescription>{
        {8000, "other", 800, 0, 1.0, std::nullopt},
        {serverPID, "Gnome-terminal", 301, 0, 1.0, std::nullopt, "org.gnome.terminal"}};
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在终端执行"));
    // The window is raised by its own number and not through its process, because one server
    // process may own several windows.
    EXPECT_EQ(workspace.windowActivations, std::vector<std::int64_t>{301});
    EXPECT_TRUE(workspace.activations.empty());
    // A fresh window: no new tab, 420 ms after it came forward.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, termPasteKey.code);
    // The window appeared at 400 ms and is noticed within the next 40 ms; after that comes the
    // pause of 420 ms for a fresh window.
    EXPECT_GE(keys[0].atMs, 400 + 420);
    EXPECT_LE(keys[0].atMs, 440 + 420);
    EXPECT_EQ(keys[1].code, termReturnKey.code);

    // Its window never shows: the bounded wait ends without a key.
    keys.clear();
    workspace.windows = std::vector<WindowDescription>{{8000, "other", 800, 0, 1.0, std::nullopt}};
    run("ls -l", TerminalApp::terminal, TerminalRunMode::currentWindow);
    // 2900 ms is still inside the limit of 3 seconds, so there must be no answer yet; finish()
    // then carries the clock past it.
    scheduler.advance(2900ms);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活终端窗口"));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(clipboardText(), "mine");
}

TEST_F(TerminalExecutorTest, AServersOtherWindowTakingTheFocusGetsNoKeys) {
    // Both windows belong to one process: only the window that was activated may get the paste.
    constexpr std::int32_t serverPID = 30;
    launcher.installed = {{"x-terminal-emulator", "/usr/bin/gnome-terminal.wrapper"}};
    workspace.addApplication(serverPID, "org.gnome.terminal");
    workspace.windows =
        std::vector<WindowDescription>{{serverPID, "Gnome-terminal", 301, 0, 1.0, std::nullopt},
                                       {serverPID, "Gnome-terminal", 302, 0, 1.0, std::nullopt}};
    // The other window takes the focus right after the new-tab key. Its process is the same, so a
    // check of the process id alone would let the paste through, and the command would land in a
    // window that was not chosen.
    onKey = [this](std::uint32_t code) {
        if (code == termNewTab.code) {
            workspace.frontWindow = 302;
        }
    };
    run("ls", TerminalApp::terminal, TerminalRunMode::newTab, M{M::option});
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活终端窗口"));
    EXPECT_EQ(keys, (std::vector<TermKey>{at(termNewTab, 120)}));
    EXPECT_EQ(clipboardText(), "mine");
}

TEST_F(TerminalExecutorTest, TheFrontWindowIsCheckedBeforeEveryKey) {
    runTerminal("/usr/bin/ghostty", termTerminalPID);
    // Activation refused: nothing posted, clipboard untouched.
    workspace.activationWorks = false;
    run("ls", TerminalApp::ghostty);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活 Ghostty 窗口"));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(clipboard.count, 1);

    // Another window comes forward during the pause: no paste.
    workspace.activationWorks = true;
    workspace.frontmostPID = termEditorPID;
    // The editor comes forward just after the key at 120 ms. The paste is due at 300 ms, and the
    // check made before it has to stop the road.
    onKey = [this](std::uint32_t code) {
        if (code == termNewTab.code) {
            workspace.frontmostPID = termEditorPID;
        }
    };
    run("ls", TerminalApp::ghostty);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活 Ghostty 窗口"));
    EXPECT_EQ(keys, (std::vector<TermKey>{at(termNewTab, 120)}));

    // … or between the paste and Return: no Return.
    keys.clear();
    // Here the text has already been pasted, but without Return the command does not run. The
    // clipboard is given back all the same, as the check after this run shows.
    onKey = [this](std::uint32_t code) {
        if (code == termPasteKey.code) {
            workspace.frontmostPID = termEditorPID;
        }
    };
    run("ls", TerminalApp::ghostty, TerminalRunMode::currentWindow);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("无法激活 Ghostty 窗口"));
    EXPECT_EQ(keys, (std::vector<TermKey>{at(termPasteKey, 120)}));
    EXPECT_EQ(clipboardText(), "mine");
    EXPECT_EQ(haptic.count, 0);
}

// Each key asks, as it is due, whether the terminal still holds the focus: a program that came
// forward while the road waited (for the new tab's moment, for the clipboard's save) gets none,
// and the clipboard keeps what it held.
TEST_F(TerminalExecutorTest, NoKeyGoesToAProgramThatCameForwardWhileTheRoadWaited) {
    runTerminal("/usr/bin/ghostty", termTerminalPID);
    enum class Step { beforeTheNewTab, whileTheClipboardWasSaved };
    struct Case {
        const char* name;
        Step step;
        ActionExecutionResult expected;
        std::vector<TermKey> keys;
    };
    // The two messages show which check stopped the road. Before the new tab it is the check of
    // the window that was raised; during the save it is the one made by the paste itself, whose
    // message names another program. The new-tab key has already gone out in the second case.
    const Case cases[] = {
        {"before the new tab",
         Step::beforeTheNewTab,
         ActionExecutionResult::failure("无法激活 Ghostty 窗口"),
         {}},
        {"while the clipboard was saved",
         Step::whileTheClipboardWasSaved,
         ActionExecutionResult::failure("另一个程序已来到前台，未粘贴任何内容"),
         {at(termNewTab, 120)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys.clear();
        workspace.frontmostPID = termEditorPID;
        std::unique_ptr<ScheduledCall> cameForward;
        run("ls", TerminalApp::ghostty);
        if (c.step == Step::beforeTheNewTab) {
            // 60 ms lies in the middle of the 120 ms pause before the first key.
            cameForward = scheduler.schedule(std::chrono::milliseconds(60),
                                             [this] { workspace.frontmostPID = termEditorPID; });
        } else {
            // The save reads the clipboard after the new tab was opened, so the switch falls
            // between that key and the paste.
            clipboard.onBeginReading = [this] { workspace.frontmostPID = termEditorPID; };
        }
        EXPECT_EQ(finish(), c.expected);
        // clipboardText() below begins a reading of its own, which would run the hook again.
        clipboard.onBeginReading = nullptr;
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(clipboardText(), "mine");
        EXPECT_EQ(haptic.count, 0);
    }
}

TEST_F(TerminalExecutorTest, TheFrontIsAwaitedOnTheSchedulerWithinItsLimit) {
    // The window manager obliges late or never; the road only asks and checks on the scheduler.
    struct Case {
        const char* trace;
        bool wasRunning;
        std::optional<long long> frontAtMs;  // none: never comes forward
        long long limitMs;
    };
    // A terminal that was already running has 1500 ms to come forward, one just started has 3000
    // ms. The late cases oblige 100 ms before their limit and must still succeed.
    const Case cases[] = {
        {"running, late", true, 1400, 1500},
        {"running, never", true, std::nullopt, 1500},
        {"started, late", false, 2900, 3000},
        {"started, never", false, std::nullopt, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        running.running.clear();
        workspace.windows = std::vector<WindowDescription>{};
        workspace.frontmostPID = termEditorPID;
        // The request to come forward is refused throughout, so the terminal reaches the front
        // only when a case sets frontmostPID itself.
        workspace.activationWorks = false;
        workspace.activationTimeouts.clear();
        keys.clear();
        if (c.wasRunning) {
            runTerminal("/usr/bin/ghostty", termTerminalPID);
        }
        run("ls", TerminalApp::ghostty, TerminalRunMode::currentWindow);
        Scheduler::TimePoint asked{};
        if (!c.wasRunning) {
            scheduler.advance(100ms);
            runTerminal("/usr/bin/ghostty", termTerminalPID);  // its window shows, not in front
            scheduler.advance(20ms);  // the next look at the window list (every 40 ms) finds it
            // The limit counts from the moment the window was first seen. It shows at 100 ms and
            // the look at 120 ms finds it, which is the present time of the virtual clock.
            asked = scheduler.now();
        } else {
            asked = start;
        }
        ASSERT_FALSE(workspace.activationTimeouts.empty());
        for (const auto timeout : workspace.activationTimeouts) {
            EXPECT_EQ(timeout, 0ms) << "an activation must not wait on the main thread";
        }
        std::unique_ptr<ScheduledCall> oblige;
        if (c.frontAtMs) {
            // schedule() takes a delay from now, so the time already spent is subtracted. For the
            // running terminal that is 0 + 1400 - 0 = 1400 ms, for the started one 120 + 2900 -
            // 120 = 2900 ms.
            oblige = scheduler.schedule(asked + std::chrono::milliseconds(*c.frontAtMs) - scheduler.now(),
                                        [this] { workspace.frontmostPID = termTerminalPID; });
        }
        const long long askedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(asked - start).count();
        // The clock stops one millisecond short of the limit, so the cases that never come forward
        // can be seen to give up at the limit itself and not before.
        scheduler.advance(asked + std::chrono::milliseconds(c.limitMs - 1) - scheduler.now());
        if (!c.frontAtMs) {
            EXPECT_FALSE(result.has_value()) << "given up before the limit";
            scheduler.advance(1ms);
            ASSERT_TRUE(result.has_value()) << "not given up at the limit";
            EXPECT_EQ(*result, ActionExecutionResult::failure("无法激活 Ghostty 窗口"));
            EXPECT_TRUE(keys.empty());
            continue;
        }
        EXPECT_EQ(finish(), ActionExecutionResult::success("已在 Ghostty 执行"));
        ASSERT_EQ(keys.size(), 2u);
        const long long pause = c.wasRunning ? 120 : 420;
        // The lower bound is the moment the window came forward plus the pause; the upper one
        // allows for the 40 ms between two looks. For the running terminal that gives 1520 to 1560
        // ms.
        EXPECT_GE(keys[0].atMs, askedMs + *c.frontAtMs + pause);
        EXPECT_LE(keys[0].atMs, askedMs + *c.frontAtMs + 40 + pause);
    }
    workspace.activationWorks = true;
}

TEST_F(TerminalExecutorTest, KittyIsOnlyAskedToComeForward) {
    runTerminal("/usr/bin/kitty", termTerminalPID, {"--listen-on", "unix:/tmp/k"});
    // Coming forward is refused here, yet the run succeeds: remote control delivers the text
    // through a socket and does not depend on the focus. The answer is there as soon as the
    // process completes, without any clock time.
    workspace.activationWorks = false;
    run("ls", TerminalApp::kitty, TerminalRunMode::currentWindow);
    ASSERT_TRUE(runner.complete(ProcessRunResult{0, "", "", false, std::nullopt}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ActionExecutionResult::success("已在 Kitty 执行"));
    EXPECT_EQ(workspace.activations, std::vector<std::int32_t>{termTerminalPID});
    EXPECT_EQ(workspace.activationTimeouts, std::vector<std::chrono::milliseconds>{0ms});
}

TEST_F(TerminalExecutorTest, NotInstalled) {
    run("ls", TerminalApp::warp);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未找到 Warp，请确认已安装或在设置中切换默认终端"));
    launcher.installed.erase("kitty");
    run("ls", TerminalApp::kitty);
    EXPECT_EQ(finish(), ActionExecutionResult::failure("未找到 Kitty，请确认已安装或在设置中切换默认终端"));
    // The clipboard is untouched, because a missing terminal is found out before any text is
    // offered.
    EXPECT_EQ(clipboard.count, 1);
}

TEST_F(TerminalExecutorTest, KittyRemoteControl) {
    runTerminal("/usr/bin/kitty", termTerminalPID, {"--listen-on", "unix:/tmp/k"});
    struct Case {
        TerminalRunMode mode;
        bool option;
        std::vector<std::vector<std::string>> commandLines;
        std::string input;
        std::string message;
    };
    const std::vector<std::string> launchTab = {"@", "--to", "unix:/tmp/k", "launch", "--type=tab"};
    const std::vector<std::string> sendText = {"@", "--to", "unix:/tmp/k", "send-text", "--stdin"};
    // Text that is only to be typed is sent as a bracketed paste and without the closing carriage
    // return, so the shell holds it for editing. A run needs that "\r" to press Enter.
    std::vector<std::string> bracketed = sendText;
    bracketed.push_back("--bracketed-paste=enable");
    const Case cases[] = {
        {TerminalRunMode::currentWindow, false, {sendText}, "ls -l\r", "已在 Kitty 执行"},
        {TerminalRunMode::newTab, false, {launchTab, sendText}, "ls -l\r", "已在 Kitty 执行"},
        {TerminalRunMode::currentWindow, true, {bracketed}, "ls -l", "已粘贴到 Kitty"},
    };
    for (const Case& c : cases) {
        runner.requests.clear();
        run(" ls -l ", TerminalApp::kitty, c.mode, c.option ? M{M::option} : M{});
        for (std::size_t i = 0; i < c.commandLines.size(); ++i) {
            // The next command line may be asked for only after the one before it was answered:
            // the text must not be sent until the new tab exists. That is why the count grows by
            // one for each completion.
            ASSERT_EQ(runner.requests.size(), i + 1);
            EXPECT_EQ(runner.requests[i].executablePath, "/usr/bin/kitty");
            EXPECT_EQ(runner.requests[i].arguments, c.commandLines[i]);
            EXPECT_EQ(runner.requests[i].timeout, 2500ms);
            runner.complete(ProcessRunResult{0, "", "", false, std::nullopt});
        }
        // Only send-text, the last request in each case, carries input. The blanks around " ls -l
        // " have been trimmed from it.
        EXPECT_EQ(runner.requests.back().standardInput, std::optional<std::string>(c.input));
        EXPECT_EQ(finish(), ActionExecutionResult::success(c.message));
    }
    EXPECT_TRUE(keys.empty());
}

TEST_F(TerminalExecutorTest, KittyFallsBackToThePasteRoad) {
    // Refused (remote control off), timed out, or no socket at all.
    const ProcessRunResult refusals[] = {{1, "", "Remote control is disabled", false, std::nullopt},
                                         {-1, "", "", true, std::nullopt}};
    runTerminal("/usr/bin/kitty", termTerminalPID, {"-o", "listen_on=unix:/tmp/k"});
    for (const ProcessRunResult& refusal : refusals) {
        keys.clear();
        run("ls", TerminalApp::kitty, TerminalRunMode::currentWindow);
        ASSERT_TRUE(runner.complete(refusal));
        EXPECT_EQ(finish(), ActionExecutionResult::success("已在 Kitty 执行"));
        EXPECT_EQ(keys, (std::vector<TermKey>{at(termPasteKey, 120), at(termReturnKey, 415)}));
    }
    // The process list is emptied and kitty comes back without any argument naming a socket. With
    // no address to talk to, no process is started and the paste road is taken directly.
    running.running.clear();
    runTerminal("/usr/bin/kitty", termTerminalPID);
    keys.clear();
    runner.requests.clear();
    run("ls", TerminalApp::kitty, TerminalRunMode::currentWindow);
    EXPECT_EQ(finish(), ActionExecutionResult::success("已在 Kitty 执行"));
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(keys.size(), 2u);

    // The configuration's socket, named after the running kitty's process.
    kittyConfiguration = "# remote\nallow_remote_control yes\nlisten_on unix:/tmp/mykitty\n";
    run("ls", TerminalApp::kitty, TerminalRunMode::currentWindow);
    ASSERT_EQ(runner.requests.size(), 1u);
    // The 20 at the end is the process id of the running kitty, appended to the address from the
    // configuration.
    EXPECT_EQ(runner.requests[0].arguments[2], "unix:/tmp/mykitty-20");
}

TEST(KittySocketTest, Addresses) {
    // An address given as an argument is used as it stands and gets the process id only where the
    // placeholder asks for it. An address from the configuration gets "-7" appended when it names
    // a socket file without the placeholder, but not when it begins with "unix:@".
    EXPECT_EQ(KittySocket::fromArguments({"--listen-on", "unix:/tmp/k"}, 5), "unix:/tmp/k");
    EXPECT_EQ(KittySocket::fromArguments({"--listen-on=unix:/tmp/k-{kitty_pid}"}, 5), "unix:/tmp/k-5");
    EXPECT_EQ(KittySocket::fromArguments({"-o", "listen_on=tcp:localhost:1234"}, 5), "tcp:localhost:1234");
    // What follows "--" belongs to the program that kitty runs, so an option found there says
    // nothing about kitty's own socket.
    EXPECT_EQ(KittySocket::fromArguments({"--", "--listen-on", "x"}, 5), std::nullopt);
    EXPECT_EQ(KittySocket::fromArguments({"--single-instance"}, 5), std::nullopt);
    EXPECT_EQ(KittySocket::fromConfiguration("listen_on unix:/tmp/k\n", 7), "unix:/tmp/k-7");
    EXPECT_EQ(KittySocket::fromConfiguration("listen_on  unix:@kitty\n", 7), "unix:@kitty");
    EXPECT_EQ(KittySocket::fromConfiguration("listen_on unix:/run/k-{kitty_pid}.sock", 7),
              "unix:/run/k-7.sock");
    // The last line wins, and none switches the socket off. The next check covers a line that is
    // commented out and a key that merely begins with the same letters.
    EXPECT_EQ(KittySocket::fromConfiguration("listen_on unix:/a\nlisten_on none\n", 7), std::nullopt);
    EXPECT_EQ(KittySocket::fromConfiguration("# listen_on unix:/a\nlisten_onx y\n", 7), std::nullopt);
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// kitty's command lines through the real runner, against a stand-in `kitty` that records its
// arguments and input.
class TerminalExecutorKittyStandInTest : public ::testing::Test {
  protected:
    TerminalExecutorKittyStandInTest() {
        std::filesystem::create_directories(folder);
        const std::filesystem::path program = folder / "kitty";
        // The script logs one line for each call: every argument in brackets, then its input
        // between < and >. Appending keeps several calls in their order, and the brackets show
        // where one argument ends and the next begins.
        std::ofstream(program) << "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$STANDIN_LOG\"\n"
                                  "printf '<' >> \"$STANDIN_LOG\"; cat >> \"$STANDIN_LOG\"\n"
                                  "printf '>\\n' >> \"$STANDIN_LOG\"\n"
                                  "exit \"${STANDIN_EXIT:-0}\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        launcher.installed = {{"kitty", program.string()}};
        // The placeholder in this address is replaced by process id 42, which is why the log shows
        // standin-42.
        running.running[program.string()] = {{42, {"--listen-on", "unix:/tmp/standin-{kitty_pid}"}}};
        workspace.addApplication(42, "net.kovidgoyal.kitty");
    }
    ~TerminalExecutorKittyStandInTest() override { std::filesystem::remove_all(folder); }

    // Calls executeCommand() directly, so the trimming and the refusal of several lines in
    // execute() are not involved; that is how a two-line command can be sent with the option
    // modifier here. An empty result means that no answer came.
    std::optional<ActionExecutionResult> run(TerminalRunMode mode, M modifiers) {
        std::optional<ActionExecutionResult> out;
        executor.executeCommand("echo 'a b' \"$HOME\"\nls", TerminalApp::kitty, mode,
                                !modifiers.contains(M::option), false,
                                [&out](ActionExecutionResult r) { out = std::move(r); });
        // Each call posted by the runner is carried out here until the completion has run. If
        // nothing is posted for ten seconds, the loop ends instead of hanging.
        while (!out && scheduler.runNext(std::chrono::seconds(10))) {
        }
        return out;
    }

    std::string log() const {
        std::ifstream file(folder / "log");
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Posts from the runner's threads are run on this (main) thread.
    struct WaitingScheduler final : Scheduler {
        TimePoint now() const override { return std::chrono::steady_clock::now(); }
        Date wallNow() const override { return Date{0}; }
        std::unique_ptr<ScheduledCall> schedule(Duration, std::function<void()>) override { return nullptr; }
        void post(std::function<void()> callback) override {
            const std::lock_guard lock(mutex);
            posted.push_back(std::move(callback));
            ready.notify_all();
        }
        // Runs the next posted call; false when none came within `limit`.
        bool runNext(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            // The condition is checked before waiting and after each wake-up, so a call posted
            // earlier is not missed and a wake-up without a call does not end the wait.
            if (!ready.wait_for(lock, limit, [this] { return !posted.empty(); })) {
                return false;
            }
            std::function<void()> call = std::move(posted.front());
            posted.pop_front();
            // The lock is released before the call runs, because the call may post another one.
            // post() takes the same mutex, which one thread cannot lock twice.
            lock.unlock();
            call();
            return true;
        }
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> posted;
    };

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-kitty-" + std::to_string(::getpid()));
    // The scheduler is declared before the runner and is therefore destroyed after it, so it is
    // still there when the runner's destructor works.
    WaitingScheduler scheduler;
    PosixProcessRunner runner{scheduler};
    FakeProgramLauncher launcher;
    FakeRunningPrograms running;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    FakeApplicationCatalogue catalogue;
    SyntheticKeyPoster keyPoster{keyboard, &workspace};
    InlineSerialQueue pasteboardQueue;
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keyPoster, scheduler, pasteboardReader};
    TransientPaste paste{clipboard, snapshotter, keyPoster, scheduler};
    FakeClipboard primary;
    TransientPaste primaryPaste{primary, snapshotter, keyPoster, scheduler};
    std::string exitCode = "0";
    TerminalExecutor executor{TerminalExecutor::Dependencies{
        launcher,
        running,
        workspace,
        keyPoster,
        paste,
        primaryPaste,
        runner,
        scheduler,
        haptic,
        catalogue,
        [this] {
            return std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                      {"STANDIN_LOG", (folder / "log").string()},
                                                      {"STANDIN_EXIT", exitCode}};
        },
        [] { return std::nullopt; },
        {}}};
};

TEST_F(TerminalExecutorKittyStandInTest, CommandLinesAndInput) {
    EXPECT_EQ(run(TerminalRunMode::newTab, {}), ActionExecutionResult::success("已在 Kitty 执行"));
    // A new tab takes two calls: the launch with empty input, then the text with a carriage return
    // at its end. The quotes, $HOME and the line break arrive unchanged, so no shell has looked at
    // the command on its way.
    EXPECT_EQ(log(),
              "[@][--to][unix:/tmp/standin-42][launch][--type=tab]<>\n"
              "[@][--to][unix:/tmp/standin-42][send-text][--stdin]<echo 'a b' \"$HOME\"\nls\r>\n");
    // The script appends to its log, so the file is removed to let the next comparison start from
    // nothing.
    std::filesystem::remove(folder / "log");
    EXPECT_EQ(run(TerminalRunMode::currentWindow, M{M::option}),
              ActionExecutionResult::success("已粘贴到 Kitty"));
    EXPECT_EQ(log(),
              "[@][--to][unix:/tmp/standin-42][send-text][--stdin][--bracketed-paste=enable]"
              "<echo 'a b' \"$HOME\"\nls>\n");
    // Kitty was asked to come forward once in each of the two runs, and no key was needed in
    // either.
    EXPECT_EQ(workspace.activations, (std::vector<std::int32_t>{42, 42}));
    EXPECT_TRUE(keyboard.posted.empty());
}

}  // namespace
}  // namespace glimmet
