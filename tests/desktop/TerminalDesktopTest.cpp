// A command run in a new window of the system terminal (xterm here) under Xvfb: the command
// reaches the user's shell as one argument and is evaluated exactly once, as typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/capture/PasteboardSnapshotter.h"
#include "app/executors/TerminalExecutor.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakePasteboard.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/FakeRunningPrograms.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/PosixProgramLauncher.h"

namespace glimmet {
namespace {

// The real launcher, with xterm standing for the system terminal.
class XtermAsSystemTerminal final : public ProgramLauncher {
  public:
    std::optional<std::string> findProgram(const std::string& name) override {
        return real.findProgram(name == "x-terminal-emulator" ? "xterm" : name);
    }
    bool launch(const std::string& path, const std::vector<std::string>& arguments,
                const std::optional<std::string>& workingDirectory) override {
        return real.launch(path, arguments, workingDirectory);
    }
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

TEST(TerminalDesktop, ANewXtermWindowRunsTheCommandExactlyAsSelected) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under run-under-xvfb";
    const std::filesystem::path folder = "/tmp/glimmet-terminal-desktop-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "out";

    XtermAsSystemTerminal launcher;
    FakeRunningPrograms running;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    FakePasteboard clipboard;
    FakeProcessRunner runner;
    FakeHapticPerformer haptic;
    VirtualScheduler scheduler;
    SyntheticKeyPoster keys{keyboard};
    PasteboardSnapshotter snapshotter{clipboard, keys, scheduler};
    TransientPaste paste{clipboard, snapshotter, keys, scheduler};
    TerminalExecutor executor{TerminalExecutor::Dependencies{
        launcher, running, workspace, keyboard, paste, runner, scheduler, haptic,
        [] {
            return std::map<std::string, std::string>{{"SHELL", "/bin/bash"}};
        },
        [] { return std::nullopt; }}};

    // Quotes, a command substitution and a variable, each for the shell to read once; then the
    // window closes.
    const std::string command =
        "v='x y'; printf '%s|%s|%s\\n' \"$(echo 'a  b')\" \"it's\" \"$v\" > " + out.string() + "; exit";
    std::optional<ActionExecutionResult> result;
    executor.executeCommand(command, TerminalApp::terminal, TerminalRunMode::newTab, true, false,
                            [&result](ActionExecutionResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ActionExecutionResult::success("已在 Terminal 执行"));
    EXPECT_EQ(waitForFile(out), "a  b|it's|x y\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace glimmet
