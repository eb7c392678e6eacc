/*
 * Checks three separate jobs of X11ApplicationDirectory: deriving an application's identity from
 * the text of a desktop file, doing the same for a file on disk, and picking a window icon from a
 * flat list of numbers. The first and last are static and work on values given in the test; the
 * second needs an object and real files. Where there is no usable answer, the result is an empty
 * optional.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/platform/linux/X11ApplicationDirectory.h"

namespace glimmet {
namespace {

TEST(X11ApplicationDirectoryTest, ADesktopFileNamesItsApplicationsIdentity) {
    struct Case {
        const char* name;
        std::string contents;
        std::string id;
        std::optional<std::string> identity;
    };
    // The first three cases each hold a source that must lose: StartupWMClass=XTerm beats
    // Exec=prog, the name org.gnome.gedit beats Exec=gedit, and /usr/bin/xterm beats the name
    // debian-xterm.
    const Case cases[] = {
        {"window class first", "[Desktop Entry]\nType=Application\nName=X\nExec=prog\nStartupWMClass=XTerm\n",
         "debian-xterm", "xterm"},
        {"reverse-domain file name", "[Desktop Entry]\nType=Application\nName=Gedit\nExec=gedit %U\n",
         "org.gnome.gedit", "org.gnome.gedit"},
        {"the program it runs", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=/usr/bin/xterm\n",
         "debian-xterm", "xterm"},
        {"well-known names map",
         "[Desktop Entry]\nType=Application\nName=Chrome\nExec=/usr/bin/google-chrome\n", "google-chrome",
         "com.google.chrome"},
        {"no application", "[Desktop Entry]\nType=Link\nURL=https://example.com\n", "link", std::nullopt},
        {"no desktop entry at all", "hello\n", "notes", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11ApplicationDirectory::identityOfDesktopFile(c.contents, c.id), c.identity) << c.name;
    }
}

TEST(X11ApplicationDirectoryTest, OnlyDesktopFilesAreApplicationFiles) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("glimmet-appfiles-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Gedit\nExec=gedit\n";
    std::ofstream(folder / "org.gnome.gedit.desktop") << entry;
    std::ofstream(folder / "org.gnome.gedit.txt") << entry;
    // The right ending on a directory must not be enough.
    std::filesystem::create_directories(folder / "folder.desktop");
    X11ApplicationDirectory directory;
    EXPECT_EQ(directory.identityOfApplicationFile(folder / "org.gnome.gedit.desktop"), "org.gnome.gedit");
    EXPECT_EQ(directory.identityOfApplicationFile(folder / "org.gnome.gedit.txt"), std::nullopt);
    EXPECT_EQ(directory.identityOfApplicationFile(folder / "folder.desktop"), std::nullopt);
    EXPECT_EQ(directory.identityOfApplicationFile(folder / "missing.desktop"), std::nullopt);
    std::filesystem::remove_all(folder);
}

TEST(X11ApplicationDirectoryTest, PicksTheWindowIconNearestTheSizeAndStopsAtABrokenOne) {
    // An icon is its width, its height, then width times height pixels: here 2x2 with 1 to 4,
    // followed by 3x1 with 7 to 9.
    std::vector<unsigned long> values{2, 2, 1, 2, 3, 4};
    values.insert(values.end(), {3, 1, 7, 8, 9});
    EXPECT_EQ(X11ApplicationDirectory::pickIcon(values, 3), (ApplicationIcon{3, 1, {7, 8, 9}}));
    EXPECT_EQ(X11ApplicationDirectory::pickIcon(values, 2), (ApplicationIcon{2, 2, {1, 2, 3, 4}}));
    EXPECT_EQ(X11ApplicationDirectory::pickIcon({100, 100, 1, 2}, 64), std::nullopt)
        << "fewer pixels than it says";
    EXPECT_EQ(X11ApplicationDirectory::pickIcon({}, 64), std::nullopt);
}

}  // namespace
}  // namespace glimmet
