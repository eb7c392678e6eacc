#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/ProcRunningPrograms.h"

namespace glimmet {
namespace {

TEST(PosixProgramLauncherTest, FindsProgramsWithLinksFollowed) {
    PosixProgramLauncher launcher;
    const std::optional<std::string> sh = launcher.findProgram("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(*sh, std::filesystem::canonical("/bin/sh").string());
    EXPECT_EQ(launcher.findProgram("/bin/sh"), sh);
    EXPECT_EQ(launcher.findProgram("glimmet-no-such-program"), std::nullopt);
    EXPECT_EQ(launcher.findProgram("bin/sh"), std::nullopt);
    const std::filesystem::path plain =
        std::filesystem::temp_directory_path() / ("glimmet-plain-" + std::to_string(::getpid()));
    std::ofstream(plain) << "#!/bin/sh\n";
    std::filesystem::permissions(plain,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(launcher.findProgram(plain.string()), std::nullopt);  // not executable
    std::filesystem::remove(plain);
}

TEST(PosixProgramLauncherTest, LaunchedProgramsRunDetachedAndAreFoundByTheirProgram) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-launch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    PosixProgramLauncher launcher;
    // The argument reaches the program as it is; the working folder is the one given.
    const std::optional<std::int32_t> launched =
        launcher.launch("/bin/sh", {"-c", "pwd > out; exec sleep 30", "$(touch pwned)"}, folder.string());
    ASSERT_TRUE(launched);
    EXPECT_FALSE(launcher.launch("/nonexistent/program", {}, std::nullopt));

    // Other tests running beside this one start sleepers of their own, so only ours counts.
    ProcRunningPrograms programs;
    std::vector<RunningPrograms::Instance> sleeping;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    for (int i = 0; i < 3000 && sleeping.empty(); ++i) {
        for (const RunningPrograms::Instance& instance :
             programs.instancesOf(std::filesystem::canonical("/bin/sleep").string())) {
            if (instance.pid == *launched && instance.arguments == std::vector<std::string>{"30"}) {
                sleeping.push_back(instance);
            }
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10);  // our own pidfd never fires: a 10 ms pause between scans
    }
    ::close(fd);
    ASSERT_EQ(sleeping.size(), 1u) << "the process started is found by its program";
    EXPECT_EQ(programs.sessionOf(*launched), *launched) << "it leads a session of its own";
    // In a pid namespace whose session leader lives outside it (a container), the session reads 0:
    // none that a process here could belong to.
    const pid_t ownSession = ::getsid(0);
    EXPECT_EQ(programs.sessionOf(::getpid()),
              ownSession > 0 ? std::optional<std::int32_t>(ownSession) : std::nullopt);
    EXPECT_EQ(programs.sessionOf(0), std::nullopt);
    EXPECT_EQ(programs.sessionOf(std::numeric_limits<std::int32_t>::max()), std::nullopt);
    EXPECT_EQ(::kill(sleeping.front().pid, SIGKILL), 0);
    std::ifstream out(folder / "out");
    std::string written;
    std::getline(out, written);
    EXPECT_EQ(written, folder.string());
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    std::filesystem::remove_all(folder);
}

// Waits (10 ms pauses, at most 30 s) until the program is known to have ended.
std::optional<LaunchedProgram::Exit> endOf(const LaunchedProgram& launched) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    for (int i = 0; i < 3000 && !launched.exit(); ++i) {
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10);  // our own pidfd never fires: a pause
    }
    ::close(fd);
    return launched.exit();
}

// A watched program says how it ended and the start of what it wrote to standard error; writing
// far more than is kept never blocks it; one that runs on is not taken for ended.
TEST(PosixProgramLauncherTest, AWatchedProgramsEndAndItsOwnWordsAreKnown) {
    PosixProgramLauncher launcher;
    struct Case {
        const char* trace;
        std::string script;
        LaunchedProgram::Exit exit;
    };
    const Case cases[] = {
        {"refused",
         "echo out; printf 'usage: t\\nt: error: bad\\n' >&2; exit 2",
         {2, "usage: t\nt: error: bad\n"}},
        {"silent", "exit 1", {1, ""}},
        {"ended by a signal", "printf 'going' >&2; kill -TERM $$", {SIGTERM, "going"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const std::shared_ptr<LaunchedProgram> launched =
            launcher.launchWatched("/bin/sh", {"-c", c.script}, std::nullopt);
        ASSERT_TRUE(launched);
        EXPECT_GT(launched->pid(), 0);
        EXPECT_EQ(endOf(*launched), c.exit);
    }

    // 100 kB in lines of 100 bytes, far past a pipe's buffer: the first 4 kB are kept.
    const std::shared_ptr<LaunchedProgram> chatty = launcher.launchWatched(
        "/bin/sh",
        {"-c", "i=0; while [ $i -lt 1000 ]; do printf '%099d\\n' $i >&2; i=$((i+1)); done; exit 0"},
        std::nullopt);
    ASSERT_TRUE(chatty);
    const std::optional<LaunchedProgram::Exit> chattyEnd = endOf(*chatty);
    ASSERT_TRUE(chattyEnd) << "blocked on its standard error";
    EXPECT_EQ(chattyEnd->code, 0);
    EXPECT_LE(chattyEnd->errorOutput.size(), LaunchedProgram::maxErrorOutput);
    EXPECT_GE(chattyEnd->errorOutput.size(), LaunchedProgram::maxErrorOutput - 100);
    EXPECT_TRUE(
        chattyEnd->errorOutput.starts_with(std::string(99, '0') + "\n" + std::string(98, '0') + "1\n"));

    const std::shared_ptr<LaunchedProgram> sleeper =
        launcher.launchWatched("/bin/sh", {"-c", "exec sleep 30"}, std::nullopt);
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(sleeper->exit(), std::nullopt);
    EXPECT_EQ(::kill(sleeper->pid(), SIGKILL), 0);
    EXPECT_EQ(endOf(*sleeper), (LaunchedProgram::Exit{SIGKILL, ""}));

    EXPECT_EQ(launcher.launchWatched("/nonexistent/program", {}, std::nullopt), nullptr);
}

// A process that ends while its files are read makes the read fail after the open (ESRCH); a
// folder where the file should be fails the same way (EISDIR). Neither may throw: the scan runs on
// the terminal road's queue, where an exception ends the program.
TEST(PosixProgramLauncherTest, AProcessFileThatFailsOnItsReadGivesNothingAndThrowsNothing) {
    const std::filesystem::path proc =
        std::filesystem::temp_directory_path() / ("glimmet-proc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(proc);
    std::filesystem::create_directories(proc / "4242" / "cmdline");
    std::filesystem::create_directories(proc / "4242" / "stat");
    std::filesystem::create_symlink("/bin/sleep", proc / "4242" / "exe");
    ProcRunningPrograms programs(proc);
    std::vector<RunningPrograms::Instance> found;
    EXPECT_NO_THROW(found = programs.instancesOf("/bin/sleep"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().pid, 4242);
    EXPECT_TRUE(found.front().arguments.empty());
    std::optional<std::int32_t> session = 1;
    EXPECT_NO_THROW(session = programs.sessionOf(4242));
    EXPECT_EQ(session, std::nullopt);
    std::filesystem::remove_all(proc);
}

}  // namespace
}  // namespace glimmet
