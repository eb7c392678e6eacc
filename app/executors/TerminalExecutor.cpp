/*
 * Gets one shell command run, or only typed, in a terminal window and answers the caller's
 * completion with a localized success or failure. A command is cleaned of control characters, then
 * takes one of three roads: it is handed to a newly started terminal, sent to kitty over its
 * control socket, or pasted with synthetic keys into a window brought forward. The kitty road
 * falls back to pasting when no socket is known or kitty does not accept. Windows are awaited by
 * short polls on the scheduler, with each attempt's state in a shared record held by its pending
 * steps. The windows on screen are listed before a launch, because a new window is recognised by
 * its absence from that list.
 */
#include "app/executors/TerminalExecutor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "app/capture/SyntheticKeyRule.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/KittySocket.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/TerminalCommandForms.h"
#include "app/executors/TerminalPrograms.h"
#include "app/executors/TerminalRefusal.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

namespace {

// The terminal's name within the (Chinese) messages: a Latin name stands apart from the Chinese
// beside it, "终端" joins it.
bool latinName(TerminalApp app) {
    return app == TerminalApp::ghostty || app == TerminalApp::warp || app == TerminalApp::kitty;
}

// For a name followed by punctuation or the end of the message: a Latin name gets a space in front
// only, as in "未找到 X，".
std::string nameAfterChinese(TerminalApp app) {
    return (latinName(app) ? " " : "") + std::string(displayName(app, true));
}

// For a name with Chinese on both sides: a Latin name gets a space before and after, as in "无法激活 X
// 窗口", while a Chinese one gets none.
std::string nameAmidChinese(TerminalApp app) {
    return nameAfterChinese(app) + (latinName(app) ? " " : "");
}

std::string englishName(TerminalApp app) {
    return std::string(displayName(app, false));
}

std::string notInstalledMessage(TerminalApp app, const ExecutorLanguage& language) {
    return language.pick("未找到" + nameAfterChinese(app) + "，请确认已安装或在设置中切换默认终端",
                         englishName(app) +
                             " was not found: check that it is installed, or choose another "
                             "terminal in the settings");
}

// Shared by several failures of the paste road: no window before the deadline, a window that did
// not reach the front or lost it, and a key that could not be posted.
std::string notActivatedMessage(TerminalApp app, const ExecutorLanguage& language) {
    return language.pick("无法激活" + nameAmidChinese(app) + "窗口",
                         "The window of " + englishName(app) + " could not be brought forward");
}

// Also given when the command file could not be written, since the terminal is then not started at
// all.
std::string notStartedMessage(TerminalApp app, const ExecutorLanguage& language) {
    return language.pick("无法启动" + nameAfterChinese(app) + "：程序未能启动",
                         englishName(app) + " could not be started");
}

}  // namespace

// The state of one paste attempt, carried from step to step. Each scheduled closure holds the
// shared pointer, so the record lives as long as a step is pending; every path ends by calling the
// completion once.
struct TerminalExecutor::PasteRoad {
    std::string command;
    TerminalApp app = TerminalApp::terminal;
    TerminalRunMode runMode = TerminalRunMode::newTab;
    bool executeImmediately = true;
    ExecutorLanguage language{"zh-Hans"};
    Completion completion;
    std::string program;
    // Processes accepted as the terminal. The set grows with each poll and with the chosen
    // window's owner, and nothing is taken out of it during the attempt.
    std::set<std::int32_t> pids;
    // Owner of the chosen window, 0 until takeTarget sets it.
    std::int32_t target = 0;
    // The window to drive when it was known by its class: its owner may serve many windows.
    std::optional<std::int64_t> window;
    // The chosen window's own identity, asked when the program path does not settle which paste
    // key fits.
    std::optional<std::string> targetIdentity;
    // How the terminal's windows name themselves, and the windows listed before the launch.
    TerminalWindowNames names;
    std::set<std::int64_t> listedBefore;
    // The process we started; its session holds the terminal even when the program is a wrapper
    // (uxterm, lxterm) whose real terminal runs under another program file or as its child.
    std::optional<std::int32_t> launched;
    // True when a window was found without launching anything. It selects the waits, and only then
    // is the new-tab key sent.
    bool wasRunning = false;
    Scheduler::TimePoint deadline{};
    // Counted from the moment activation is asked for, so time spent waiting for the window to
    // appear does not shorten it.
    Scheduler::TimePoint frontDeadline{};
};

// A new window being opened: the terminal started, and what tells whether its window came.
struct TerminalExecutor::NewWindow {
    // Set before the first check is scheduled, so checkNewWindow can use it without a null test.
    std::shared_ptr<LaunchedProgram> launched;
    std::string program;
    // Copied from the command-line form: an exit with status 0 may then stand for an opened
    // window.
    bool handsOff = false;
    TerminalWindowNames names;
    std::set<std::int64_t> listedBefore;
    // Removed when the window is reported not to come, so the command cannot run later.
    std::string commandFile;
    ExecutorLanguage language{"zh-Hans"};
    Completion completion;
    Scheduler::TimePoint deadline{};
};

TerminalExecutor::TerminalExecutor(Dependencies dependencies) : d_(std::move(dependencies)) {}

TerminalExecutor::~TerminalExecutor() = default;

// Drops the control characters except tab and line feed, and copies other bytes as they are.
// Carriage returns go too, so "ls\r\n" becomes "ls\n"; of an escape sequence only the escape byte
// goes, so ESC "[31m" leaves "[31m".
std::string TerminalExecutor::removeControlCharacters(std::string_view command) {
    std::string out;
    out.reserve(command.size());
    for (std::size_t i = 0; i < command.size(); ++i) {
        // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative, pass
        // the "below 0x20" test and be dropped, which would destroy all non-ASCII text.
        const auto byte = static_cast<unsigned char>(command[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
            continue;
        }
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < command.size() && static_cast<unsigned char>(command[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(command[i + 1]) <= 0x9F) {
            // Skips the second byte as well, or a lone continuation byte would stay behind. C2 9B
            // vanishes whole, while C2 A0, a no-break space, is outside the range and is kept.
            ++i;
            continue;
        }
        out += command[i];
    }
    return out;
}

std::string TerminalExecutor::successMessage(TerminalApp app, bool executeImmediately,
                                             const ExecutorLanguage& language) {
    if (!language.isChinese()) {
        return (executeImmediately ? "Ran in " : "Pasted into ") + englishName(app);
    }
    return executeImmediately ? "已在" + nameAmidChinese(app) + "执行" : "已粘贴到" + nameAfterChinese(app);
}

// Returns the text of the first candidate that opens; files are not merged. An empty file still
// counts as found and gives an empty string, while nullopt means that none could be opened.
std::optional<std::string> TerminalExecutor::readKittyConfiguration() {
    std::vector<std::string> candidates;
    // An empty variable is treated like an unset one, otherwise the path would become
    // "/kitty.conf" at the root.
    if (const char* folder = std::getenv("KITTY_CONFIG_DIRECTORY"); folder != nullptr && *folder != '\0') {
        candidates.push_back(std::string(folder) + "/kitty.conf");
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        candidates.push_back(std::string(config) + "/kitty/kitty.conf");
    }
    // Tried even when XDG_CONFIG_HOME is set, so a missing file there still leads to the one under
    // the home folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(std::string(home) + "/.config/kitty/kitty.conf");
    }
    for (const std::string& path : candidates) {
        std::ifstream file(path);
        if (file) {
            return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }
    }
    return std::nullopt;
}

// Schedules a step and keeps its handle in calls_. Steps capture this directly, so the executor
// must outlive the ones that still run.
void TerminalExecutor::after(std::chrono::milliseconds delay, std::function<void()> step) {
    // Clears finished handles before adding one; a long series of polls would otherwise make the
    // list grow with each step.
    std::erase_if(calls_,
                  [](const std::unique_ptr<ScheduledCall>& call) { return !call || !call->isPending(); });
    calls_.push_back(d_.scheduler.schedule(delay, std::move(step)));
}

// Picks the text, cleans it and refuses what cannot be run before any terminal is touched. A
// payload of only whitespace counts as none, and the context's text is used instead.
void TerminalExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const std::optional<std::string>& payload = request.action.payload;
    const std::string& source =
        payload && !unicode::trimWhitespaceAndNewlines(*payload).empty() ? *payload : request.context.text;
    const std::string cleaned = removeControlCharacters(source);
    // Trimmed after cleaning, because a control character at an end would shield the whitespace
    // behind it: ESC " ls" becomes " ls", then "ls". Losing the final line break also matters for
    // typing only, where it could act as Enter.
    const std::string command(unicode::trimWhitespaceAndNewlines(cleaned));
    const ExecutorLanguage language(request.config);
    if (command.empty()) {
        completion(ActionExecutionResult::failure(
            language.pick("未选中可执行的命令", "No command is selected to run")));
        return;
    }
    // Holding Option asks for the command to be typed without running it.
    const bool executeImmediately = !request.modifiers.contains(ActionModifierState::option);
    // A shell without bracketed paste takes every line break as Enter: "only type" would run
    // all lines but the last.
    if (!executeImmediately && command.find('\n') != std::string::npos) {
        completion(ActionExecutionResult::failure(
            language.pick(multiLineTypeOnlyMessage, multiLineTypeOnlyMessageEnglish)));
        return;
    }
    executeCommand(command, request.config.terminal.app, request.config.terminal.runMode, executeImmediately,
                   request.config.hapticFeedbackEnabled, std::move(completion), language);
}

// Chooses the road for the terminal and wraps the completion, so that each road gives the haptic
// feedback on success without knowing of it.
void TerminalExecutor::executeCommand(const std::string& command, TerminalApp app, TerminalRunMode runMode,
                                      bool executeImmediately, bool hapticEnabled, Completion completion,
                                      const ExecutorLanguage& language) {
    Completion finish = [this, hapticEnabled,
                         completion = std::move(completion)](ActionExecutionResult result) {
        if (result.asSuccess() != nullptr) {
            HapticFeedback::performIfEnabled(d_.haptic, hapticEnabled);
        }
        completion(std::move(result));
    };
    // The mapped value only selects the road; the app as requested is what the paste road receives
    // for its lookup and messages.
    switch (TerminalPrograms::effective(app)) {
        case TerminalApp::formerDefault:
        case TerminalApp::terminal:
            // A new window is started only to run a command in a new place. Typing only, or using
            // the current tab, needs keys sent to a window instead.
            if (executeImmediately && runMode == TerminalRunMode::newTab) {
                runInNewWindow(command, language, std::move(finish));
            } else {
                pasteIntoTerminal(command, app, runMode, executeImmediately, language, std::move(finish));
            }
            return;
        case TerminalApp::ghostty:
        case TerminalApp::warp:
            pasteIntoTerminal(command, app, runMode, executeImmediately, language, std::move(finish));
            return;
        case TerminalApp::kitty:
            runInKitty(command, runMode, executeImmediately, language, std::move(finish));
            return;
    }
}

// Starts the terminal with a script that receives the command through a private file, then leaves
// checkNewWindow to decide whether the window came.
void TerminalExecutor::runInNewWindow(const std::string& command, const ExecutorLanguage& language,
                                      Completion completion) {
    const std::optional<std::string> program = TerminalPrograms::find(d_.launcher, TerminalApp::terminal);
    if (!program) {
        completion(ActionExecutionResult::failure(notInstalledMessage(TerminalApp::terminal, language)));
        return;
    }
    const std::map<std::string, std::string> environment = d_.environment();
    // SHELL is used only as an absolute path: "/bin/zsh" is kept, while "zsh" or an unset variable
    // gives /bin/sh.
    const auto shellEntry = environment.find("SHELL");
    const std::string shell = shellEntry != environment.end() && shellEntry->second.starts_with("/")
                                  ? shellEntry->second
                                  : "/bin/sh";
    // Never on the command line, where every user of the machine can read it.
    const std::optional<std::string> commandFile =
        d_.writePrivateFile ? d_.writePrivateFile(command) : std::nullopt;
    // An absent writer and a failed write end alike, before any process is started.
    if (!commandFile) {
        completion(ActionExecutionResult::failure(notStartedMessage(TerminalApp::terminal, language)));
        return;
    }
    // The words after the script become its parameters: "sh" is $0, the command file is $1 and the
    // user's shell is $2. Their order must agree with the script.
    const TerminalCommandForms::Launch form = TerminalCommandForms::of(
        *program, {"/bin/sh", "-c", std::string(newWindowScript), "sh", *commandFile, shell});
    auto run = std::make_shared<NewWindow>();
    run->program = *program;
    run->handsOff = form.handsOff;
    run->names = TerminalWindowNames::of(*program, d_.catalogue);
    // Must come before the launch: a window that opened quickly would otherwise be listed as old
    // and not be recognised.
    run->listedBefore = listedWindows();
    run->commandFile = *commandFile;
    run->language = language;
    run->completion = std::move(completion);
    run->launched = d_.launcher.launchWatched(*program, form.arguments, std::nullopt);
    if (!run->launched) {
        // No terminal started, so nothing will read the file and the command must not stay on
        // disk.
        std::remove(commandFile->c_str());
        run->completion(ActionExecutionResult::failure(notStartedMessage(TerminalApp::terminal, language)));
        return;
    }
    run->deadline = d_.scheduler.now() + newWindowWait;
    // Looked at after this call, even when the program already ended: the caller is answered later.
    after(std::chrono::milliseconds(0), [this, run] { checkNewWindow(run); });
}

// One poll, with the evidence taken in order: a window seen is success whatever the exit status,
// then a failed exit, then the cases where success is inferred without a window.
void TerminalExecutor::checkNewWindow(const std::shared_ptr<NewWindow>& run) {
    // Captures run by reference, so it may be called only within this check and must not be passed
    // to a scheduled step.
    const auto succeed = [this, &run] {
        run->completion(
            ActionExecutionResult::success(successMessage(TerminalApp::terminal, true, run->language)));
    };
    // A window counts by its class if it was not listed before, or by its owner if that is the
    // launched process or belongs to its session.
    if (newWindowOfClass(run->names, run->listedBefore) || windowOfLaunch(run->launched->pid())) {
        succeed();
        return;
    }
    const std::optional<LaunchedProgram::Exit> exit = run->launched->exit();
    const bool pastDeadline = d_.scheduler.now() >= run->deadline;
    // A nonzero status fails at once. Status 0 without a window is a failure only past the
    // deadline, since another process may still be opening it.
    if (exit && (exit->code != 0 || pastDeadline)) {
        // It refused, or ended and no window of its kind came: the command must not run later.
        std::remove(run->commandFile.c_str());
        run->completion(
            ActionExecutionResult::failure(TerminalRefusal::message(run->program, *exit, run->language)));
        return;
    }
    // Ended with 0 after asking a server of its own for the window; or still running, drawing it.
    if ((exit && run->handsOff) || (!exit && pastDeadline)) {
        succeed();
        return;
    }
    // Still undecided: the program is running before its deadline, or it ended with 0 without
    // being marked as handing off, and its window may yet appear.
    after(windowPoll, [this, run] { checkNewWindow(run); });
}

// Uses the first running kitty whose control socket can be worked out, and that one alone; if it
// does not accept the command, the paste road takes over.
void TerminalExecutor::runInKitty(const std::string& command, TerminalRunMode runMode,
                                  bool executeImmediately, const ExecutorLanguage& language,
                                  Completion completion) {
    const std::optional<std::string> program = TerminalPrograms::find(d_.launcher, TerminalApp::kitty);
    if (!program) {
        completion(ActionExecutionResult::failure(notInstalledMessage(TerminalApp::kitty, language)));
        return;
    }
    const std::vector<RunningPrograms::Instance> instances = d_.running.instancesOf(*program);
    const std::optional<std::string> configuration = d_.kittyConfiguration();
    for (const RunningPrograms::Instance& instance : instances) {
        // The instance's own arguments come before the configuration file, which is consulted only
        // when they name no socket.
        std::optional<std::string> socket = KittySocket::fromArguments(instance.arguments, instance.pid);
        if (!socket && configuration) {
            socket = KittySocket::fromConfiguration(*configuration, instance.pid);
        }
        if (!socket) {
            continue;
        }
        // Copied out because the callback can run after the local list of instances is gone.
        const std::int32_t pid = instance.pid;
        sendViaKitty(
            *program, *socket, command, runMode, executeImmediately,
            [this, pid, command, runMode, executeImmediately, language, completion](bool accepted) mutable {
                if (!accepted) {
                    pasteIntoTerminal(command, TerminalApp::kitty, runMode, executeImmediately, language,
                                      std::move(completion));
                    return;
                }
                // Only asked: kitty already has the command, whether it comes forward
                // or not.
                d_.workspace.activate(pid, std::chrono::milliseconds(0));
                completion(ActionExecutionResult::success(
                    successMessage(TerminalApp::kitty, executeImmediately, language)));
            });
        return;
    }
    // Reached when kitty is not running or no instance has a known socket; the paste road also
    // starts kitty if needed.
    pasteIntoTerminal(command, TerminalApp::kitty, runMode, executeImmediately, language,
                      std::move(completion));
}

// Runs kitty's remote control once or twice and calls done with true only when every run
// succeeded. Nothing is brought forward here.
void TerminalExecutor::sendViaKitty(const std::string& program, const std::string& socket,
                                    const std::string& command, TerminalRunMode runMode,
                                    bool executeImmediately, std::function<void(bool)> done) {
    const auto succeeded = [](const ProcessRunResult& result) {
        return !result.launchError && !result.timedOut && result.exitCode == 0;
    };
    // The command travels on standard input, so it does not show in the process's arguments. The
    // carriage return stands for Enter: "ls" is sent as "ls\r" to run it and as "ls" to type it
    // only.
    ProcessRunRequest sendText{program,
                               {"@", "--to", socket, "send-text", "--stdin"},
                               d_.environment(),
                               command + (executeImmediately ? "\r" : ""),
                               kittyTimeout};
    if (!executeImmediately) {
        // Typed only: one bracketed paste, so a line break inside is not an Enter.
        sendText.arguments.push_back("--bracketed-paste=enable");
    }
    // Can be called only once, because it moves the prepared request out of itself.
    auto typeCommand = [this, sendText = std::move(sendText), succeeded, done]() mutable {
        d_.runner.run(std::move(sendText),
                      [succeeded, done](ProcessRunResult result) { done(succeeded(result)); });
    };
    if (runMode != TerminalRunMode::newTab) {
        typeCommand();
        return;
    }
    // The text names no window, so kitty types into its active one. The new tab must therefore
    // exist before the text is sent, which is why the two runs are chained.
    ProcessRunRequest newTab{
        program, {"@", "--to", socket, "launch", "--type=tab"}, d_.environment(), std::nullopt, kittyTimeout};
    d_.runner.run(std::move(newTab),
                  [succeeded, done, typeCommand = std::move(typeCommand)](ProcessRunResult result) mutable {
                      // Without the tab no text is sent, so the caller's fallback to pasting
                      // cannot make the command run twice.
                      if (!succeeded(result)) {
                          done(false);
                          return;
                      }
                      typeCommand();
                  });
}

// Records the window number only for a match by class. Without it, later steps judge the front by
// process instead.
TerminalExecutor::Target TerminalExecutor::targetOf(const WindowDescription& window, bool byClass) const {
    Target target;
    target.pid = window.ownerPID;
    if (byClass) {
        target.window = window.number;
    }
    target.identity = window.identity;
    return target;
}

// The first fitting window in the order of the list wins. A window owned by a known instance is
// taken by process, even if its class would match too.
std::optional<TerminalExecutor::Target> TerminalExecutor::frontWindowOf(
    const PasteRoad& road, const std::vector<RunningPrograms::Instance>& instances, bool byClass) {
    const std::optional<std::vector<WindowDescription>> windows = d_.workspace.windowList();
    // A list that cannot be read gives the same answer as a list without a fitting window.
    if (!windows) {
        return std::nullopt;
    }
    for (const WindowDescription& window : *windows) {
        for (const RunningPrograms::Instance& instance : instances) {
            if (window.ownerPID == instance.pid) {
                return targetOf(window, false);
            }
        }
        // The wait after a launch passes false here, having already tested classes against the
        // earlier list.
        if (byClass && road.names.matches(window)) {
            return targetOf(window, true);
        }
    }
    return std::nullopt;
}

// A window must be both unlisted before and of the right class. With 7 and 9 listed earlier and 9
// and 12 now, only 12 can be returned.
std::optional<TerminalExecutor::Target> TerminalExecutor::newWindowOfClass(
    const TerminalWindowNames& names, const std::set<std::int64_t>& listedBefore) {
    const std::optional<std::vector<WindowDescription>> windows = d_.workspace.windowList();
    if (!windows) {
        return std::nullopt;
    }
    for (const WindowDescription& window : *windows) {
        if (!listedBefore.contains(window.number) && names.matches(window)) {
            return targetOf(window, true);
        }
    }
    return std::nullopt;
}

std::optional<TerminalExecutor::Target> TerminalExecutor::windowOfLaunch(
    std::optional<std::int32_t> launched) {
    const std::optional<std::vector<WindowDescription>> windows = d_.workspace.windowList();
    if (!launched || !windows) {
        return std::nullopt;
    }
    for (const WindowDescription& window : *windows) {
        const std::int32_t pid = window.ownerPID;
        // A session's id is the process id of its leader. If the launch is 500 and leads its
        // session, a window of its child 512 matches through session 500. Windows without a
        // positive owner id are passed over.
        if (pid > 0 && (pid == *launched || d_.running.sessionOf(pid) == launched)) {
            return targetOf(window, false);
        }
    }
    return std::nullopt;
}

// An unreadable list gives an empty set, after which any window of the right class counts as new.
std::set<std::int64_t> TerminalExecutor::listedWindows() {
    std::set<std::int64_t> listed;
    if (const std::optional<std::vector<WindowDescription>> windows = d_.workspace.windowList()) {
        for (const WindowDescription& window : *windows) {
            listed.insert(window.number);
        }
    }
    return listed;
}

// Sets owner, window and identity together, so they always describe the same window.
void TerminalExecutor::takeTarget(PasteRoad& road, const Target& target) {
    road.target = target.pid;
    road.window = target.window;
    road.targetIdentity = target.identity;
    // A window may be known by its class while its owner is not; such an id must not enter the set
    // used for keys and front checks.
    if (target.pid > 0) {
        road.pids.insert(target.pid);
    }
}

// Built afresh for every key, so that processes added since the last one are included.
KeyDestination TerminalExecutor::destinationOf(const PasteRoad& road) {
    KeyDestination destination;
    destination.pids.assign(road.pids.begin(), road.pids.end());
    destination.window = road.window;
    return destination;
}

// A known window must itself be in front: with window 9 chosen, window 12 of the same server
// process does not count. Otherwise any process in the set will do.
bool TerminalExecutor::frontIs(const PasteRoad& road) {
    if (road.window) {
        return d_.workspace.frontmostWindow() == road.window;
    }
    const std::optional<RunningApplication> front = d_.workspace.frontmostApplication();
    return front && road.pids.count(front->pid) > 0;
}

// Finds a window of the terminal, or starts the terminal and waits for one, then brings it forward
// and pastes. A process that runs without a listed window does not count as running here and leads
// to a launch.
void TerminalExecutor::pasteIntoTerminal(const std::string& command, TerminalApp app, TerminalRunMode runMode,
                                         bool executeImmediately, const ExecutorLanguage& language,
                                         Completion completion) {
    const std::optional<std::string> program = TerminalPrograms::find(d_.launcher, app);
    if (!program) {
        completion(ActionExecutionResult::failure(notInstalledMessage(app, language)));
        return;
    }
    auto road = std::make_shared<PasteRoad>();
    road->command = command;
    road->app = app;
    road->runMode = runMode;
    road->executeImmediately = executeImmediately;
    road->language = language;
    road->completion = std::move(completion);
    road->program = *program;
    road->names = TerminalWindowNames::of(*program, d_.catalogue);
    const std::vector<RunningPrograms::Instance> instances = d_.running.instancesOf(*program);
    for (const RunningPrograms::Instance& instance : instances) {
        road->pids.insert(instance.pid);
    }
    // Running when a window of it shows, whichever process owns that window.
    if (const std::optional<Target> target = frontWindowOf(*road, instances, true)) {
        road->wasRunning = true;
        takeTarget(*road, *target);
        activateAndPaste(road);
        return;
    }
    road->listedBefore = listedWindows();
    // Started without arguments: the terminal opens its ordinary window, and the command arrives
    // later by pasting.
    road->launched = d_.launcher.launch(*program, {}, std::nullopt);
    if (!road->launched) {
        road->completion(ActionExecutionResult::failure(notStartedMessage(app, road->language)));
        return;
    }
    road->deadline = d_.scheduler.now() + windowWait;
    waitForWindow(road);
}

// One poll for the launched terminal's window. The sources go from the most specific to the
// broadest: a new window by class, one owned by an instance of the program, then one from the
// launch's session.
void TerminalExecutor::waitForWindow(const std::shared_ptr<PasteRoad>& road) {
    // Asked again at each poll, since instances can appear after the launch.
    const std::vector<RunningPrograms::Instance> instances = d_.running.instancesOf(road->program);
    for (const RunningPrograms::Instance& instance : instances) {
        road->pids.insert(instance.pid);
    }
    // The launch's new window may belong to a process that is neither ours nor in its session
    // (a terminal server the wrapper asked over D-Bus): known by its class first.
    std::optional<Target> target = newWindowOfClass(road->names, road->listedBefore);
    if (!target) {
        target = frontWindowOf(*road, instances, false);
    }
    if (!target) {
        target = windowOfLaunch(road->launched);
    }
    if (target) {
        takeTarget(*road, *target);
        activateAndPaste(road);
        return;
    }
    // Tested after the search, so a window that shows at the last poll is still used.
    if (d_.scheduler.now() >= road->deadline) {
        road->completion(ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
        return;
    }
    after(windowPoll, [this, road] { waitForWindow(road); });
}

void TerminalExecutor::activateAndPaste(const std::shared_ptr<PasteRoad>& road) {
    // Only asked here: the window manager's answer is awaited on the scheduler, never on the
    // main thread.
    if (road->window) {
        d_.workspace.activateWindow(*road->window, std::chrono::milliseconds(0));
    } else {
        d_.workspace.activate(road->target, std::chrono::milliseconds(0));
    }
    road->frontDeadline = d_.scheduler.now() + (road->wasRunning ? frontWaitRunning : frontWaitLaunched);
    waitForFront(road);
}

// Polls until the terminal is in front, then lets it settle before any key is sent.
void TerminalExecutor::waitForFront(const std::shared_ptr<PasteRoad>& road) {
    if (!frontIs(*road)) {
        const Scheduler::TimePoint now = d_.scheduler.now();
        if (now >= road->frontDeadline) {
            road->completion(ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
            return;
        }
        // The last check falls on the deadline itself.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(road->frontDeadline - now);
        // At least 1 ms, because the cast drops fractions: with 0.4 ms left it gives 0, and the
        // check would be scheduled again without delay.
        after(std::min<std::chrono::milliseconds>(frontPoll, std::max(left, std::chrono::milliseconds(1))),
              [this, road] { waitForFront(road); });
        return;
    }
    // Being in front does not yet mean ready for keys, so a freshly launched terminal gets 420 ms
    // and a running one 120 ms.
    after(std::chrono::milliseconds(road->wasRunning ? 120 : 420), [this, road] {
        // A launched terminal already opened a fresh window, so only one that was running needs
        // the new-tab key. If that key is not posted, the attempt stops before the command could
        // land in the tab in use.
        if (road->wasRunning && road->runMode == TerminalRunMode::newTab) {
            if (!d_.keys.postKey(destinationOf(*road), tKeyCode, commandModifier | shiftModifier)) {
                road->completion(
                    ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
                return;
            }
            // Gives the tab 180 ms to open, or the paste could reach the previous one.
            after(std::chrono::milliseconds(180), [this, road] { pasteStep(road); });
            return;
        }
        pasteStep(road);
    });
}

// Pastes the command and, when it is to run, follows with Return. The paste key is settled first,
// since it also decides which clipboard road is used.
void TerminalExecutor::pasteStep(const std::shared_ptr<PasteRoad>& road) {
    // The keys go to whatever window is in front: make sure it is still the terminal.
    if (!frontIs(*road)) {
        road->completion(ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
        return;
    }
    SyntheticKeyProfile terminal;
    terminal.isTerminal = true;
    // By the program we found, else by the window's own application (a wrapper's xterm).
    terminal.pastesPrimaryWithShiftInsert = SyntheticKeyRule::pastesPrimaryWithShiftInsert(road->program);
    if (!terminal.pastesPrimaryWithShiftInsert && road->targetIdentity) {
        terminal.pastesPrimaryWithShiftInsert =
            SyntheticKeyRule::pastesPrimaryWithShiftInsert(*road->targetIdentity);
    }
    if (!terminal.pastesPrimaryWithShiftInsert) {
        // Last source: the application that owns the window. If it is unknown or has no bundleID,
        // the flag stays false.
        const std::optional<RunningApplication> owner = d_.workspace.runningApplication(road->target);
        terminal.pastesPrimaryWithShiftInsert =
            owner && owner->bundleID && SyntheticKeyRule::pastesPrimaryWithShiftInsert(*owner->bundleID);
    }
    // The profile must be complete by now, as it selects between the two paste helpers.
    TransientPaste& paste = transientPasteFor(terminal, d_.paste, d_.primaryPaste);
    paste.paste(
        road->command, destinationOf(*road), terminal, false, [this, road](TransientPaste::Outcome outcome) {
            if (outcome == TransientPaste::Outcome::notWritten) {
                // Nothing was typed: no Return either.
                road->completion(ActionExecutionResult::failure(clipboardWriteFailedMessage(road->language)));
                return;
            }
            if (outcome == TransientPaste::Outcome::managerRuns) {
                road->completion(ActionExecutionResult::failure(clipboardManagerRunsMessage(road->language)));
                return;
            }
            // The paste key was not sent, so the attempt ends here and no Return follows.
            if (outcome == TransientPaste::Outcome::noKey) {
                road->completion(
                    ActionExecutionResult::failure(anotherProgramInFrontMessage(road->language)));
                return;
            }
            if (!road->executeImmediately) {
                road->completion(
                    ActionExecutionResult::success(successMessage(road->app, false, road->language)));
                return;
            }
            // The paste gets 45 ms to arrive before Return, which could otherwise run an
            // incomplete line.
            after(std::chrono::milliseconds(45), [this, road] {
                // Focus can move during the pause, and Return would then act in another program.
                // The command stays typed in the terminal, but failure is reported because it was
                // not run.
                if (!frontIs(*road)) {
                    road->completion(
                        ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
                    return;
                }
                // Unmarked, like a Return the user typed.
                if (!d_.keys.postKey(destinationOf(*road), returnKeyCode, 0, false)) {
                    road->completion(
                        ActionExecutionResult::failure(notActivatedMessage(road->app, road->language)));
                    return;
                }
                // Success means that Return was posted; how the command itself ends is not known
                // here.
                road->completion(
                    ActionExecutionResult::success(successMessage(road->app, true, road->language)));
            });
        });
}

}  // namespace glimmet
