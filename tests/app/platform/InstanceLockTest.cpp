#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/platform/linux/InstanceLock.h"

extern char** environ;

namespace glimmet {
namespace {

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(::fcntl(lock.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(InstanceLockTest, ALinkAtTheLockNameIsNotFollowed) {
    const auto target = folder / "elsewhere";
    std::filesystem::create_symlink(target, file);
    InstanceLock lock(file);
    EXPECT_EQ(lock.acquire(), InstanceLock::Result::unavailable);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(InstanceLockTest, AChildProcessDoesNotKeepTheLockAfterTheParentReleasesIt) {
    InstanceLock lock(file);
    ASSERT_EQ(lock.acquire(), InstanceLock::Result::acquired);

    // A child that lives until we close its input: long enough to outlive the release.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    char program[] = "/bin/cat";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    lock.release();
    InstanceLock next(file);
    EXPECT_EQ(next.acquire(), InstanceLock::Result::acquired) << "the child inherited the locked descriptor";

    ::close(input[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace glimmet
