/*
 * Checks where the updater's download folder lies and how it is prepared on a real file system.
 * location works out the path, prepare creates or tightens the folder and its parent or throws
 * UnsafeFolderError, and makeAttemptFolder then adds a fresh subfolder per attempt. The fixture
 * gives each test its own root below the temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/update/UpdateDownloadFolder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST(UpdateDownloadFolderLocationTest, FollowsTheCacheVariable) {
    struct Case {
        std::optional<std::string> variable;
        std::string expected;
    };
    // Only an absolute path, after trimming, replaces the default below the home folder. Unset,
    // blank and relative values all fall back to it.
    const Case cases[] = {
        {std::nullopt, "/home/ann/.cache/Glimmet/updater"},
        {"", "/home/ann/.cache/Glimmet/updater"},
        {"  ", "/home/ann/.cache/Glimmet/updater"},
        {"relative/cache", "/home/ann/.cache/Glimmet/updater"},
        {"/var/cache/ann", "/var/cache/ann/Glimmet/updater"},
        {" /var/cache/ann\n", "/var/cache/ann/Glimmet/updater"},
    };
    for (const auto& c : cases) {
        // The view points into the table entry, which outlives the call. An unset variable stays
        // nullopt, distinct from an empty one.
        const std::optional<std::string_view> view =
            c.variable ? std::optional<std::string_view>(*c.variable) : std::nullopt;
        EXPECT_EQ(UpdateDownloadFolder::location(view, "/home/ann").string(), c.expected)
            << c.variable.value_or("<unset>");
    }
}

class UpdateDownloadFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart. The removal below clears what an
        // earlier run with the same id may have left.
        root_ = fs::temp_directory_path() / ("glimmet-folder-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The temporary root plays the cache variable, so the home folder goes unused and folder_
        // is root_/Glimmet/updater. It is not created here, since prepare has to do that.
        folder_ = UpdateDownloadFolder::location(root_.string(), "/nonexistent");
    }
    void TearDown() override { fs::remove_all(root_); }

    // lstat reports on a link itself rather than its target, and the mask drops the file type bits
    // from the mode.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(UpdateDownloadFolderTest, CreatesPrivateFolders) {
    EXPECT_EQ(UpdateDownloadFolder::prepare(folder_), folder_);
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(folder_.parent_path()), 0700u);
    // Preparing again is harmless.
    EXPECT_NO_THROW(UpdateDownloadFolder::prepare(folder_));
}

TEST_F(UpdateDownloadFolderTest, ClosesAnExistingOpenFolder) {
    fs::create_directories(folder_);
    // The mode is set explicitly because the umask may have removed bits when the folder was
    // created.
    fs::permissions(folder_, fs::perms(0777));
    fs::permissions(folder_.parent_path(), fs::perms(0755));
    UpdateDownloadFolder::prepare(folder_);
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(folder_.parent_path()), 0700u);
}

TEST_F(UpdateDownloadFolderTest, RefusesLinksAndFiles) {
    fs::create_directories(root_ / "elsewhere");
    fs::permissions(root_ / "elsewhere", fs::perms(0755));
    fs::create_directories(folder_.parent_path());
    fs::create_directory_symlink(root_ / "elsewhere", folder_);
    EXPECT_THROW(UpdateDownloadFolder::prepare(folder_), UpdateDownloadFolder::UnsafeFolderError);
    // Changing a mode follows links, so the check has to come before the mode change; otherwise
    // the target would now be 0700.
    EXPECT_EQ(modeOf(root_ / "elsewhere"), 0755u);  // the link's target is left alone

    // Removing a link leaves its target in place, so "elsewhere" can be used again below.
    fs::remove(folder_);
    std::ofstream(folder_) << "x";
    EXPECT_THROW(UpdateDownloadFolder::prepare(folder_), UpdateDownloadFolder::UnsafeFolderError);

    // A linked parent is refused as well.
    fs::remove_all(root_ / "Glimmet");
    // With "updater" present in the target, folder_ resolves to a real directory and the linked
    // parent is the sole reason to refuse.
    fs::create_directories(root_ / "elsewhere" / "updater");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "Glimmet");
    EXPECT_THROW(UpdateDownloadFolder::prepare(folder_), UpdateDownloadFolder::UnsafeFolderError);
}

TEST_F(UpdateDownloadFolderTest, RefusesAFolderOfAnotherUser) {
    // Root is needed to give a folder away; the id used below just has to differ from the
    // caller's.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a folder's owner needs root";
    }
    fs::create_directories(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    EXPECT_THROW(UpdateDownloadFolder::prepare(folder_), UpdateDownloadFolder::UnsafeFolderError);
}

TEST_F(UpdateDownloadFolderTest, RefusesRelativePaths) {
    EXPECT_THROW(UpdateDownloadFolder::prepare("cache/Glimmet/updater"),
                 UpdateDownloadFolder::UnsafeFolderError);
    // This path is absolute, so it is the ".." inside it that gets it refused.
    EXPECT_THROW(UpdateDownloadFolder::prepare(root_ / "a" / ".." / "b"),
                 UpdateDownloadFolder::UnsafeFolderError);
}

TEST_F(UpdateDownloadFolderTest, EveryAttemptGetsItsOwnFolder) {
    UpdateDownloadFolder::prepare(folder_);
    const fs::path first = UpdateDownloadFolder::makeAttemptFolder(folder_);
    // The first folder still exists at this point, so the second call has to find another name.
    const fs::path second = UpdateDownloadFolder::makeAttemptFolder(folder_);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder_);
    EXPECT_EQ(modeOf(first), 0700u);
    EXPECT_TRUE(fs::is_empty(second));
}

}  // namespace
}  // namespace glimmet
