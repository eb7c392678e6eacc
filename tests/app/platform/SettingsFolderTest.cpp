/*
 * Runs SettingsFolder::ensureExists() on real folders under a temporary root that the fixture
 * makes for each test and removes afterwards. The tests read the permission bits back with
 * modeOf(), since a result of true alone does not say who may enter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/platform/linux/SettingsFolder.h"

namespace glimmet {
namespace {

// A path that cannot be read gives 0, which is none of the modes expected here, so a missing
// folder fails the comparison.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class SettingsFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-folder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp() writes the chosen name over the X's in the string itself, so the path is taken
        // only after it succeeded.
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
};

TEST_F(SettingsFolderTest, ANewFolderIsPrivateAndItsParentsAreNot) {
    const auto folder = root / "config" / "Glimmet";
    ::umask(022);
    ASSERT_TRUE(SettingsFolder::ensureExists(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(root / "config"), 0755u);
}

// The folder keeps the settings and the keys: one made by hand or by an older version is closed.
TEST_F(SettingsFolderTest, AnExistingFolderOthersMayEnterIsClosedToThem) {
    for (const mode_t mode : {0755u, 0770u, 0711u, 0707u, 0700u}) {
        SCOPED_TRACE(mode);
        const auto folder = root / "Glimmet";
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // mkdir() loses the bits in the umask and chmod() does not: 0770 under a umask of 022
        // would become 0750.
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        EXPECT_TRUE(SettingsFolder::ensureExists(folder));
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST_F(SettingsFolderTest, AFileInTheFoldersPlaceIsNoFolder) {
    const auto folder = root / "Glimmet";
    {
        std::FILE* file = std::fopen(folder.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_FALSE(SettingsFolder::ensureExists(folder));
}

}  // namespace
}  // namespace glimmet
