/*
 * Writes settings through one QSettingsUserDefaults, then reads and removes them through further
 * ones on the same file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/platform/linux/QSettingsUserDefaults.h"

namespace glimmet {
namespace {

TEST(QSettingsUserDefaultsTest, ValuesOutliveTheStoreAndRemovalSticks) {
    // mkdtemp replaces the X's in place, so afterwards this string is the folder's real name, used
    // again for the clean-up.
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-defaults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "defaults.ini";
    {
        QSettingsUserDefaults defaults(file);
        EXPECT_EQ(defaults.string(glimmetLanguageDefaultsKey), std::nullopt);
        defaults.setString(glimmetLanguageDefaultsKey, "en");
        // The equals sign and semicolon have meaning in INI syntax, so they must come back as
        // plain text.
        defaults.setString("glimmet.other", "中文 / with = and ;");
    }
    {
        QSettingsUserDefaults defaults(file);
        EXPECT_EQ(defaults.string(glimmetLanguageDefaultsKey), "en");
        EXPECT_EQ(defaults.string("glimmet.other"), "中文 / with = and ;");
        defaults.remove(glimmetLanguageDefaultsKey);
    }
    // A third store shows that the removal, too, reached the file.
    EXPECT_EQ(QSettingsUserDefaults(file).string(glimmetLanguageDefaultsKey), std::nullopt);
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace glimmet
