/*
 * Runs the launcher against real files and processes. The fixture makes a temporary folder with a
 * script that records its arguments, and the tests write desktop entries whose Exec line names
 * that script. A path goes through applicationAt(), which gives a launchable application or
 * nothing, and then through launch(). The started program is a separate process, so its arguments
 * come back through the file "args".
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/platform/linux/GioDesktopAppLauncher.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

class GioDesktopAppLauncherTest : public ::testing::Test {
  protected:
    GioDesktopAppLauncherTest() {
        // The process ID keeps test runs going on at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("glimmet-gio-launcher-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // A program that records its arguments, one per line.
        script = folder / "record-args";
        // The script fills args.tmp and then renames it to args, so whoever sees args sees it
        // complete.
        write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                          (folder / "args").string() + ".tmp\"\nmv \"" + (folder / "args").string() +
                          ".tmp\" \"" + (folder / "args").string() + "\"\n");
        ::chmod(script.c_str(), 0755);
    }
    ~GioDesktopAppLauncherTest() override {
        // With an error code remove_all reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The temporary stream closes at the end of the statement. The text is then on file before
    // anything reads it, and Linux refuses to execute a file still open for writing.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    // Waits (bounded) for the started program to have written its arguments.
    std::string recordedArgs() const {
        const fs::path args = folder / "args";
        // At most 500 waits of 10 ms, about 5 s; a file that never appears reads as an empty
        // string.
        for (int i = 0; i < 500 && !fs::exists(args); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(args);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder;
    fs::path script;
    GioDesktopAppLauncher launcher;
};

TEST_F(GioDesktopAppLauncherTest, FindsDesktopEntriesAndPrograms) {
    const fs::path entry = folder / "Org.Example.Chat.desktop";
    write(entry, "[Desktop Entry]\nType=Application\nName=Chat\nExec=" + script.string() +
                     "\nStartupWMClass=ExampleChat\n");
    const auto app = launcher.applicationAt(entry.string());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->location, entry.string());
    EXPECT_EQ(app->desktopID, "org.example.chat");
    // In order: the entry's file name without its extension, its StartupWMClass and the name of
    // its Exec program, the first two lower-cased.
    EXPECT_EQ(app->identities, (std::vector<std::string>{"org.example.chat", "examplechat", "record-args"}));

    const auto program = launcher.applicationAt(script.string());
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->desktopID);
    EXPECT_EQ(program->identities, (std::vector<std::string>{"record-args"}));

    write(folder / "notes.txt", "not a program");
    write(folder / "broken.desktop", "no group here");
    // In turn: a file without execute permission, an entry without its group, a path that doesn't
    // exist and a folder.
    for (const fs::path& nothing :
         {folder / "notes.txt", folder / "broken.desktop", folder / "missing", folder}) {
        EXPECT_FALSE(launcher.applicationAt(nothing.string())) << nothing;
    }
}

TEST_F(GioDesktopAppLauncherTest, ExecLineIsSplitNeverRunByAShell) {
    const fs::path pwned = folder / "pwned";
    const fs::path entry = folder / "chat.desktop";
    // A shell would replace $(id) with the output of id. Splitting alone gives two arguments, the
    // quoted text with its semicolon and the literal $(id).
    write(entry, "[Desktop Entry]\nType=Application\nName=Chat\nExec=" + script.string() + " \"a; touch " +
                     pwned.string() + "\" $(id)\n");
    const auto app = launcher.applicationAt(entry.string());
    ASSERT_TRUE(app);
    const auto launched = launcher.launch(*app);
    ASSERT_FALSE(launched.error) << *launched.error;
    EXPECT_GT(launched.pid, 0);
    // This waits for the program to have run, so the check for "pwned" below doesn't come too
    // early.
    EXPECT_EQ(recordedArgs(), "a; touch " + pwned.string() + "\n$(id)\n");
    EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(GioDesktopAppLauncherTest, ProgramFileAndFailures) {
    const auto launched = launcher.launch(*launcher.applicationAt(script.string()));
    ASSERT_FALSE(launched.error) << *launched.error;
    EXPECT_EQ(recordedArgs(), "");
    // An unknown desktop ID and a path to no file must both come back as an error in the result.
    EXPECT_TRUE(launcher.launch(LaunchableApp{"", "no-such-application-anywhere", {}}).error);
    EXPECT_TRUE(launcher.launch(LaunchableApp{(folder / "gone").string(), std::nullopt, {}}).error);
}

}  // namespace
}  // namespace glimmet
