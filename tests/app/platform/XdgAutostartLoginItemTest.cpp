/*
 * Checks starting at login through a desktop entry in the autostart folder, with a temporary
 * folder in place of the user's configuration. Registering writes the entry, unregistering removes
 * it, and the status is judged from the files on disk, so the tests also edit or place files by
 * hand between calls. The quoting of the program's path and the error for a folder that cannot be
 * made are checked as well.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/platform/linux/XdgAutostartLoginItem.h"

namespace glimmet {
namespace {

// Gives the whole file as text, or an empty string if it cannot be opened.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(XdgAutostartLoginItemTest, RegisteringWritesTheAutostartEntryAndUnregisteringRemovesIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // This folder does not exist yet, so registering has to make it as well as autostart inside
    // it.
    const std::filesystem::path configHome = std::filesystem::path(home.path().toStdString()) / "config";
    XdgAutostartLoginItem item(configHome, "/opt/glimmet/bin/glimmet");
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    item.unregisterApp();  // nothing there: no error

    item.registerApp();
    EXPECT_EQ(item.filePath(), configHome / "autostart" / "glimmet.desktop");
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    const std::string entry = contentsOf(item.filePath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/opt/glimmet/bin/glimmet --autostart\n"), std::string::npos);
    // No temporary file may stay behind beside the entry.
    EXPECT_FALSE(std::filesystem::exists(item.filePath().string() + ".tmp"));

    item.unregisterApp();
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST(XdgAutostartLoginItemTest, AnEntryTheUserSwitchedOffIsNotEnabled) {
    QTemporaryDir home;
    XdgAutostartLoginItem item(home.path().toStdString(), "/usr/bin/glimmet");
    item.registerApp();
    // The entry stays in place with a line added, so its mere presence must not count as enabled.
    std::ofstream(item.filePath(), std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

// The README once asked people to copy the packaged entry by hand under this name.
TEST(XdgAutostartLoginItemTest, AHandCopiedEntryCountsAsOnAndGoesWhenSwitchedOff) {
    QTemporaryDir home;
    XdgAutostartLoginItem item(home.path().toStdString(), "/usr/bin/glimmet");
    std::filesystem::create_directories(item.handCopiedFilePath().parent_path());
    std::ofstream(item.handCopiedFilePath())
        << "[Desktop Entry]\nType=Application\nExec=glimmet --autostart\n";
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    item.unregisterApp();
    EXPECT_FALSE(std::filesystem::exists(item.handCopiedFilePath()));
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);

    // Both there: off removes both.
    std::ofstream(item.handCopiedFilePath()) << "[Desktop Entry]\n";
    item.registerApp();
    item.unregisterApp();
    EXPECT_FALSE(std::filesystem::exists(item.filePath()));
    EXPECT_FALSE(std::filesystem::exists(item.handCopiedFilePath()));
}

TEST(XdgAutostartLoginItemTest, PathsAreQuotedForTheExecKey) {
    EXPECT_EQ(XdgAutostartLoginItem::execLine("/usr/bin/glimmet"), "/usr/bin/glimmet --autostart");
    // The space calls for quotes, and the percent sign is doubled because a single one starts a
    // placeholder in an Exec line.
    EXPECT_EQ(XdgAutostartLoginItem::execLine("/home/a b/Glimmet 100%/glimmet"),
              "\"/home/a b/Glimmet 100%%/glimmet\" --autostart");
    // Two layers add up: quoting puts a backslash before $ and the quote mark, and the escaping of
    // string values doubles that backslash. The file therefore holds two backslashes before each.
    EXPECT_EQ(XdgAutostartLoginItem::execLine("/x/$HOME\"q/glimmet"),
              "\"/x/\\\\$HOME\\\\\"q/glimmet\" --autostart");
}

TEST(XdgAutostartLoginItemTest, AFolderThatCannotBeWrittenIsReported) {
    QTemporaryDir home;
    const std::filesystem::path configHome = home.path().toStdString();
    // A file in the folder's place makes the failure certain even for root, whom missing
    // permissions would not stop.
    std::ofstream(configHome / "autostart") << "a file where the folder belongs";
    XdgAutostartLoginItem item(configHome, "/usr/bin/glimmet");
    try {
        item.registerApp();
        ADD_FAILURE() << "registered";
    } catch (const UserFacingError& error) {
        // Said whole in the interface's language.
        const std::string file = (configHome / "autostart" / "glimmet.desktop").string();
        // The flag chooses the language: true gives Chinese, false English, each with the full
        // path of the entry.
        EXPECT_EQ(error.description(true), "无法写入 " + file);
        EXPECT_EQ(error.description(false), "Cannot write " + file);
    }
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

}  // namespace
}  // namespace glimmet
