/*
 * Checks that one lock file admits one holder at a time, across objects in one process and across
 * processes. Each test gets a fresh temporary folder and takes the lock through acquire(), which
 * answers acquired, heldElsewhere or refused. The last test forks a holder that starts another
 * program and exits, then takes the lock while that program still runs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/platform/linux/InstanceLock.h"

// POSIX leaves it to the program to declare this; posix_spawn below hands it on as the
// environment.
extern char** environ;

namespace glimmet {
namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change. The
        // lock file itself isn't created here: acquire() has to cope with its absence.
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder / "glimmet.lock";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path file;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndALeftoverFileBlocksNothing) {
    {
        InstanceLock first(file);
        ASSERT_EQ(first.acquire(), InstanceLock::Result::acquired);
        // Both objects live in one process and must still exclude each other. A lock owned by the
        // process, such as fcntl's F_SETLK, would let the second one in.
        InstanceLock second(file);
        EXPECT_EQ(second.acquire(), InstanceLock::Result::heldElsewhere);
        EXPECT_FALSE(second.isHeld());
        first.release();
        EXPECT_EQ(second.acquire(), InstanceLock::Result::acquired);
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "the file stays; only the descriptor held the lock";
    InstanceLock next(file);
    EXPECT_EQ(next.acquire(), InstanceLock::Result::acquired);
}

TEST_F(InstanceLockTest, FileIsPrivateAndTheDescriptorCloseOnExec) {
    InstanceLock lock(file);
    ASSERT_EQ(lock.acquire(), InstanceLock::Result::acquired);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(::fcntl(lock.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(InstanceLockTest, ALinkAtTheLockNameIsNotFollowed) {
    const auto target = folder / "elsewhere";
    // The link dangles on purpose: an open that followed it and created the file would make
    // "elsewhere" appear.
    std::filesystem::create_symlink(target, file);
    InstanceLock lock(file);
    EXPECT_EQ(lock.acquire(), InstanceLock::Result::refused);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Such a name can never be locked, so every start would run beside the others: it is refused.
TEST_F(InstanceLockTest, ANameThatHoldsNoPlainFileIsRefused) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"a link to a plain file",
         [&] {
             std::ofstream(folder / "plain") << "";
             std::filesystem::create_symlink(folder / "plain", file);
         }},
        {"a link to a folder", [&] { std::filesystem::create_directory_symlink(folder, file); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case put at the lock's name. remove_all deletes a link itself
        // and not what it points to.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        c.make();
        InstanceLock first(file);
        InstanceLock second(file);
        EXPECT_EQ(first.acquire(), InstanceLock::Result::refused);
        // The second must also be refused, not told heldElsewhere: the first attempt left no lock
        // behind.
        EXPECT_EQ(second.acquire(), InstanceLock::Result::refused);
        EXPECT_FALSE(first.isHeld());
    }
}

// An instance that ends without unlocking (killed, crashed) must not leave its lock to a program it
// started, such as a terminal that keeps running.
TEST_F(InstanceLockTest, AProgramStartedByTheHolderDoesNotKeepTheLockAfterTheHolderEnds) {
    // The started program says when it runs (its exec has closed what it must not keep) and lives
    // until we close its input.
    int input[2];
    int output[2];
    // All four ends close on exec, so the started program keeps only the copies made by dup2
    // below, which don't carry the flag. It therefore holds no write end of its own input, and
    // closing ours gives it end of file.
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock lock(file);
        // The exit code tells the parent which step failed: 2 for the lock, 3 for the spawn. A
        // gtest assertion in the child wouldn't reach the parent's results.
        if (lock.acquire() != InstanceLock::Result::acquired) {
            ::_exit(2);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char program[] = "/bin/sh";
        char flag[] = "-c";
        // exec puts cat in the shell's place, so a single process is left, which ends when its
        // input does.
        char script[] = "echo running; exec cat";
        char* argv[] = {program, flag, script, nullptr};
        pid_t started = 0;
        const int spawned = ::posix_spawn(&started, program, &actions, nullptr, argv, environ);
        ::_exit(spawned == 0 ? 0 : 3);  // no unlock, no destructors: as if the holder was killed
    }
    ::close(input[0]);
    ::close(output[1]);
    int status = 0;
    // The holder must be gone before the lock is tried again, or its own descriptor would still
    // hold it.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    char said[8] = {};
    // Blocks until the program has written "running". The parent has closed its write end, so a
    // program that died silently gives 0 here instead of a hang.
    ASSERT_GT(::read(output[0], said, sizeof said), 0);
    ::close(output[0]);

    InstanceLock next(file);
    EXPECT_EQ(next.acquire(), InstanceLock::Result::acquired) << "the started program inherited the lock";
    ::close(input[1]);  // ends the started program
}

}  // namespace
}  // namespace glimmet
