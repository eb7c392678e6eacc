#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/ActionExecutor.h"
#include "app/executors/ExecutorLanguage.h"
#include "app/executors/TerminalWindowNames.h"
#include "app/executors/TransientPaste.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/LaunchedProgram.h"
#include "app/platform/ProcessRunner.h"
#include "app/platform/ProgramLauncher.h"
#include "app/platform/RunningPrograms.h"
#include "app/platform/Scheduler.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// Runs the selected command in the user's terminal, or only types it there (Option): a new
// window of the system terminal, kitty's remote control, or a paste into the terminal's window.
class TerminalExecutor final : public ActionExecutor {
  public:
    struct Dependencies {
        ProgramLauncher& launcher;
        RunningPrograms& running;
        WorkspacePort& workspace;
        // Every key of the road, each typed only while the terminal holds the focus.
        SyntheticKeyPoster& keys;
        TransientPaste& paste;         // through the clipboard
        TransientPaste& primaryPaste;  // through PRIMARY, for xterm
        ProcessRunner& runner;
        Scheduler& scheduler;
        HapticPerformer& haptic;
        // Which desktop entry runs a terminal program, for the class of its windows.
        ApplicationCatalogue& catalogue;
        // The program's environment (kitty's command line and the user's shell).
        std::function<std::map<std::string, std::string>()> environment;
        // The text of kitty's configuration file, when there is one.
        std::function<std::optional<std::string>()> kittyConfiguration;
        // Writes the text to a new file only this user can read and answers its path; none when
        // that failed. A command run in a new window travels this way, out of other users' sight.
        std::function<std::optional<std::string>(const std::string& contents)> writePrivateFile;
    };

    // What a new window runs: /bin/sh reads the command from the private file given as $1, removes
    // the file, evaluates the command, then becomes the user's shell ($2), whatever its language.
    static constexpr std::string_view newWindowScript =
        "f=$1; s=$2; c=$(cat -- \"$f\"); rm -f -- \"$f\"; eval \"$c\"; exec \"$s\"";

    static constexpr std::string_view multiLineTypeOnlyMessage =
        "多行命令无法只输入不执行：终端会把其中的换行当作回车，逐行执行。请直接执行，或只选中一行";
    static constexpr std::string_view multiLineTypeOnlyMessageEnglish =
        "A command of several lines cannot be typed without running it: the terminal takes each line break "
        "as Enter and runs line by line. Run it, or select one line";
    static constexpr std::uint32_t tKeyCode = 17;
    static constexpr std::uint32_t returnKeyCode = 36;
    static constexpr std::uint32_t commandModifier = 0x100;
    static constexpr std::uint32_t shiftModifier = 0x200;
    static constexpr std::chrono::milliseconds kittyTimeout{2500};
    // How long a started terminal may take to show its window, and how often the list is read.
    static constexpr std::chrono::milliseconds windowWait{3000};
    // A new window's terminal that shows no window by then, but runs, is taken to be drawing it;
    // one that ended before says why it did not open.
    static constexpr std::chrono::milliseconds newWindowWait{3000};
    static constexpr std::chrono::milliseconds windowPoll{40};
    // How long the terminal may take to come to the front after it was asked to (running or just
    // started), and how often the front is checked meanwhile.
    static constexpr std::chrono::milliseconds frontWaitRunning{1500};
    static constexpr std::chrono::milliseconds frontWaitLaunched{3000};
    static constexpr std::chrono::milliseconds frontPoll{40};

    explicit TerminalExecutor(Dependencies dependencies);
    ~TerminalExecutor() override;

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::terminal}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;
    // The answer is in `language`.
    void executeCommand(const std::string& command, TerminalApp app, TerminalRunMode runMode,
                        bool executeImmediately, bool hapticEnabled, Completion completion,
                        const ExecutorLanguage& language = ExecutorLanguage("zh-Hans"));

    // Without the control characters that would act on the terminal (escape sequences, ^C, the
    // end of a bracketed paste): C0 but tab and line feed, DEL and C1.
    static std::string removeControlCharacters(std::string_view command);
    static std::string successMessage(TerminalApp app, bool executeImmediately,
                                      const ExecutorLanguage& language = ExecutorLanguage("zh-Hans"));
    static std::optional<std::string> readKittyConfiguration();

  private:
    struct PasteRoad;
    struct NewWindow;

    void runInNewWindow(const std::string& command, const ExecutorLanguage& language, Completion completion);
    void checkNewWindow(const std::shared_ptr<NewWindow>& run);
    void runInKitty(const std::string& command, TerminalRunMode runMode, bool executeImmediately,
                    const ExecutorLanguage& language, Completion completion);
    void sendViaKitty(const std::string& program, const std::string& socket, const std::string& command,
                      TerminalRunMode runMode, bool executeImmediately, std::function<void(bool)> done);
    void pasteIntoTerminal(const std::string& command, TerminalApp app, TerminalRunMode runMode,
                           bool executeImmediately, const ExecutorLanguage& language, Completion completion);
    void waitForWindow(const std::shared_ptr<PasteRoad>& road);
    void activateAndPaste(const std::shared_ptr<PasteRoad>& road);
    void waitForFront(const std::shared_ptr<PasteRoad>& road);
    void pasteStep(const std::shared_ptr<PasteRoad>& road);
    struct Target {
        std::int32_t pid = 0;
        // Set when the window was known by its class: then that window, not the process, is driven.
        std::optional<std::int64_t> window;
        std::optional<std::string> identity;
    };
    Target targetOf(const WindowDescription& window, bool byClass) const;
    // The frontmost window of a running instance of the program, or (`byClass`) of the terminal's
    // class.
    std::optional<Target> frontWindowOf(const PasteRoad& road,
                                        const std::vector<RunningPrograms::Instance>& instances,
                                        bool byClass);
    // The frontmost window of the terminal's class that was not listed before the launch.
    std::optional<Target> newWindowOfClass(const TerminalWindowNames& names,
                                           const std::set<std::int64_t>& listedBefore);
    // The frontmost window of the process that was started or of one in its session.
    std::optional<Target> windowOfLaunch(std::optional<std::int32_t> launched);
    // The windows listed now.
    std::set<std::int64_t> listedWindows();
    void takeTarget(PasteRoad& road, const Target& target);
    bool frontIs(const PasteRoad& road);
    // The terminal the road's keys are for: its window where known, else its processes.
    static KeyDestination destinationOf(const PasteRoad& road);
    void after(std::chrono::milliseconds delay, std::function<void()> step);

    Dependencies d_;
    std::vector<std::unique_ptr<ScheduledCall>> calls_;
};

}  // namespace glimmet
