/*
 * Runs the catalogue of desktop entries against small folder trees made on disk for each test. A
 * test writes entries, builds a catalogue on the data folders and waits for the reading in the
 * background to end before it trusts a lookup; the list of installed applications and a file
 * picked by path are also asked for directly. Icons are read separately and need a wait of their
 * own. Later tests set limits on size and time, hold the reading halfway, and change the folders
 * while a catalogue is alive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/platform/PrivateSessionBus.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// Gives each test a tree of its own, with "home" as the user's data folder and "system" as the
// shared one. Where a test uses both it passes home first, since the earlier folder wins when two
// files have the same id.
class XdgApplicationCatalogueTest : public ::testing::Test {
  protected:
    XdgApplicationCatalogueTest() {
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        root = fs::temp_directory_path() / ("glimmet-catalogue-" + std::to_string(std::random_device{}()));
        // A catalogue is given the folder above "applications", such as root/home, and finds
        // entries below that subfolder. The kde4 folder is there to show how a subfolder enters an
        // id.
        fs::create_directories(root / "home/applications");
        fs::create_directories(root / "system/applications/kde4");
    }
    // A catalogue is a local of the test body, so it is destroyed before the fixture takes the
    // folders away.
    ~XdgApplicationCatalogueTest() override { fs::remove_all(root); }

    // Replaces the file's contents. The temporary stream is closed at the end of the statement, so
    // the file is complete on return. The parent folder must exist already: a stream that cannot
    // open writes nothing and reports nothing.
    void write(const fs::path& path, const std::string& contents) { std::ofstream(root / path) << contents; }

    // An icon once the catalogue has read it off the main thread: the first question starts the
    // reading and answers none.
    static std::optional<ApplicationIcon> iconOnceRead(XdgApplicationCatalogue& catalogue,
                                                       const std::string& id, int size) {
        // This question is also what starts the reading, so it has to come before the wait.
        if (auto icon = catalogue.icon(id, size)) {
            return icon;
        }
        // Pending ends for an icon that cannot be had as well, so an empty answer after this wait
        // means "no icon" and not "not yet".
        EXPECT_TRUE(waitUntil([&] { return !catalogue.iconPending(id, size); })) << "the icon was not read";
        return catalogue.icon(id, size);
    }

    // Once its reading of the folders has ended (a question never waits for it).
    static XdgApplicationCatalogue& read(XdgApplicationCatalogue& catalogue) {
        // The empty name is not meant to find anything; the flag "known" is what counts. It also
        // turns true when a reading is cut short by its time limit.
        EXPECT_TRUE(waitUntil([&] { return catalogue.lookup("").known; })) << "the reading did not end";
        return catalogue;
    }

    fs::path root;
};

TEST_F(XdgApplicationCatalogueTest, FindsEntriesByIdWindowClassAndProgram) {
    // Asked for below as "xterm", which is the program and not the id. The action group at the end
    // has a category that must not be added to the entry's own.
    write("system/applications/debian-xterm.desktop",
          "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nCategories=System;TerminalEmulator;\n"
          "[Desktop Action new]\nCategories=Other;\n");
    // The program stands behind env and an assignment: "env A=1 /usr/bin/konsole --x" has to give
    // "konsole", without folder or options.
    write("system/applications/kde4/konsole.desktop",
          "[Desktop Entry]\nType=Application\nName=Konsole\nExec=env A=1 /usr/bin/konsole --x\n"
          "StartupWMClass=KonsoleWin\nCategories=Qt;TerminalEmulator;\n");
    // Both files have the id "editor", one in each data folder, so the order of the folders
    // decides between them.
    write("system/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=System editor\nCategories=Utility;\n");
    write("home/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=My editor\nCategories=Development;\n");
    write("system/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write("system/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\n");

    // Read from the first question on, or from the gesture's press on: the same answers.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "read on the question");
        XdgApplicationCatalogue catalogue({root / "home", root / "system"});
        if (prepared) {
            catalogue.prepare();
        }
        read(catalogue);
        const auto xterm = catalogue.entry("xterm");
        ASSERT_TRUE(xterm);
        EXPECT_EQ(xterm->id, "debian-xterm");
        EXPECT_TRUE(xterm->hasCategory("TerminalEmulator"));
        // "System;TerminalEmulator;" gives two categories: the closing semicolon adds no empty
        // third one.
        EXPECT_EQ(xterm->categories.size(), 2u) << "other groups do not count";

        // Found by its window class. The case does not matter: the file says KonsoleWin, the
        // question konsolewin.
        const auto konsole = catalogue.entry("konsolewin");
        ASSERT_TRUE(konsole);
        // The path below the applications folder makes the id, with a hyphen for the slash:
        // kde4/konsole.desktop becomes kde4-konsole.
        EXPECT_EQ(konsole->id, "kde4-konsole");
        EXPECT_EQ(konsole->executable, "konsole");
        EXPECT_EQ(catalogue.entry("KDE4-Konsole"), konsole);

        ASSERT_TRUE(catalogue.entry("editor"));
        EXPECT_EQ(catalogue.entry("editor")->name, "My editor") << "the user's folder comes first";
        EXPECT_FALSE(catalogue.entry("gone"));
        EXPECT_FALSE(catalogue.entry("link"));
        EXPECT_FALSE(catalogue.entry("nothing"));
    }
}

TEST_F(XdgApplicationCatalogueTest, IconsComeFromTheEntrysIconLine) {
    // The image is 64 pixels wide and the icon is asked for at 28, so the answer has to be scaled.
    // A single colour makes the result easy to check.
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((root / "red.png").string())));
    write("system/applications/painter.desktop",
          "[Desktop Entry]\nType=Application\nName=Painter\nIcon=" + (root / "red.png").string() + "\n");
    write("system/applications/themed.desktop",
          "[Desktop Entry]\nType=Application\nName=Themed\nIcon=glimmet-no-such-icon\n");
    write("system/applications/plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\n");
    // A name the icon theme's folders of the data folders hold (hicolor, where programs install theirs).
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    fs::create_directories(root / "system/icons/hicolor/48x48/apps");
    ASSERT_TRUE(green.save(
        QString::fromStdString((root / "system/icons/hicolor/48x48/apps/glimmet-green.png").string())));
    write("system/applications/hicolored.desktop",
          "[Desktop Entry]\nType=Application\nName=Hicolored\nIcon=glimmet-green\n");

    XdgApplicationCatalogue catalogue({root / "system"});
    read(catalogue);
    EXPECT_EQ(catalogue.entry("painter")->icon, (root / "red.png").string());
    // This must be the first question for this icon and size, as one that had been read already
    // would be answered at once.
    EXPECT_FALSE(catalogue.icon("painter", 28)) << "read off the main thread: none at first";
    const auto icon = iconOnceRead(catalogue, "painter", 28);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 28);
    EXPECT_EQ(icon->height, 28);
    ASSERT_EQ(icon->argb.size(), 28u * 28u);
    // The pixels lie row after row, so 14 * 28 + 14 = 406 is row 14, column 14, in the middle and
    // away from the edges. The value is opaque red, alpha in the highest byte.
    EXPECT_EQ(icon->argb[14 * 28 + 14], 0xFFFF0000u);
    const auto themed = iconOnceRead(catalogue, "hicolored", 28);
    ASSERT_TRUE(themed);
    EXPECT_EQ(themed->width, 28);
    EXPECT_EQ(themed->argb[14 * 28 + 14], 0xFF00FF00u);
    // Three ways to have no icon: a name that no theme folder holds, an entry without an Icon
    // line, and an id without an entry. In each the wait still has to end.
    EXPECT_FALSE(iconOnceRead(catalogue, "themed", 28)) << "a name the theme does not have";
    EXPECT_FALSE(iconOnceRead(catalogue, "plain", 28));
    EXPECT_FALSE(iconOnceRead(catalogue, "nothing", 28));
}

// An Icon= that names a pipe, a huge file or an image of huge size gives no icon, and the question
// returns: the pipe is never waited on, the huge file never read whole, the image never decoded.
TEST_F(XdgApplicationCatalogueTest, AnIconThatIsNoRegularFileOfAnIconsSizeIsLeftOut) {
    const std::filesystem::path fifo = root / "fifo.png";
    // Nothing ever writes to this pipe, so a plain open for reading would block for good.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A sound image whose file is past the limit: noise does not compress.
    const std::filesystem::path huge = root / "huge.png";
    QImage noise(1400, 1400, QImage::Format_ARGB32);
    // A fixed seed gives the same noise, and so about the same file size, on each run.
    std::mt19937 random(7);
    // Each pixel of this format is one 32-bit value, so a row is filled with 1400 random numbers,
    // alpha included. The whole image is 1400 × 1400 × 4 = 7,840,000 bytes before compression.
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
        std::generate_n(line, noise.width(), [&] { return static_cast<std::uint32_t>(random()); });
    }
    ASSERT_TRUE(noise.save(QString::fromStdString(huge.string())));
    // Guards the premise: were the file within the limit, a missing icon below would no longer
    // show that the limit works.
    ASSERT_GT(fs::file_size(huge), XdgApplicationCatalogue::iconFileBytes);
    // A small file whose header states an image of 30000 × 30000.
    QImage header(1, 1, QImage::Format_ARGB32);
    // A real PNG of one pixel is encoded in memory first; then just its stated size and the
    // checksum over it are rewritten.
    header.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(header.save(&buffer, "PNG"));
    // The IHDR chunk's width and height follow the 8-byte signature, its length and its type.
    for (const int at : {16, 20}) {
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = static_cast<char>(30000 >> 8);
        png[at + 3] = static_cast<char>(30000 & 0xff);
    }
    // The chunk's CRC-32 over its type and data, so that the header reads as sound.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Bytes 12 to 15 are the chunk's type and 16 to 28 its 13 bytes of data. The length before
    // them is not part of the checksum, which itself stands at 29 to 32.
    for (int at = 12; at < 29; ++at) {
        crc ^= static_cast<std::uint8_t>(png[at]);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is mixed in just for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    for (int byte = 0; byte < 4; ++byte) {
        // Highest byte first again: the shifts are 24, 16, 8 and 0.
        png[29 + byte] = static_cast<char>(crc >> (24 - 8 * byte));
    }
    QBuffer stated(&png);
    stated.open(QIODevice::ReadOnly);
    // Shows that the header is accepted as it stands, so the icon is not refused for a broken
    // checksum. Decoded at four bytes a pixel, the image would take 3.6 GB.
    ASSERT_EQ(QImageReader(&stated).size(), QSize(30000, 30000)) << "the header does not read";
    const std::filesystem::path vast = root / "vast.png";
    std::ofstream(vast, std::ios::binary).write(png.constData(), png.size());
    const std::pair<const char*, fs::path> icons[] = {{"pipe", fifo}, {"huge", huge}, {"vast", vast}};
    for (const auto& [id, file] : icons) {
        write(
            std::string("system/applications/") + id + ".desktop",
            std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nIcon=" + file.string() + "\n");
    }
    XdgApplicationCatalogue catalogue({root / "system"});
    read(catalogue);
    for (const char* id : {"pipe", "huge", "vast"}) {
        // The entry itself must be found, or the missing icon would prove nothing about the icon
        // file.
        ASSERT_TRUE(catalogue.entry(id)) << id;
        EXPECT_FALSE(iconOnceRead(catalogue, id, 28)) << id;
    }
}

TEST_F(XdgApplicationCatalogueTest, ReadsAChosenDesktopFileWithTheCataloguesId) {
    // This file lies inside a data folder, so its id takes in the subfolder and is put in lower
    // case: kde4/Kimi.desktop gives kde4-kimi.
    write("system/applications/kde4/Kimi.desktop",
          "[Desktop Entry]\nType=Application\nName=Kimi\nName[zh_CN]=月之暗面\nExec=kimi\n");
    fs::create_directories(root / "elsewhere");
    write("elsewhere/Chat.desktop", "[Desktop Entry]\nType=Application\nName=Chat\nExec=chat\n");
    // The contents are a valid entry; the name's ending alone must rule it out.
    write("elsewhere/notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");
    write("elsewhere/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\n");
    write("elsewhere/garbage.desktop", "\x01\x02 not a desktop file");

    XdgApplicationCatalogue catalogue({root / "home", root / "system"});
    read(catalogue);
    const auto kimi = catalogue.entryAtFile(root / "system/applications/kde4/Kimi.desktop");
    ASSERT_TRUE(kimi);
    EXPECT_EQ(kimi->id, "kde4-kimi") << "the id the catalogue itself gives the file";
    EXPECT_EQ(kimi->name, "Kimi");
    EXPECT_EQ(kimi->localizedNames.at("zh_CN"), "月之暗面");
    // The two ways to the entry, by its file and by its id, have to give equal results.
    EXPECT_EQ(catalogue.entry(kimi->id), kimi);

    const auto chat = catalogue.entryAtFile(root / "elsewhere/Chat.desktop");
    ASSERT_TRUE(chat);
    // Outside the data folders there is no path to build on, so the id is the file's name without
    // its ending, in lower case.
    EXPECT_EQ(chat->id, "chat");
    EXPECT_FALSE(catalogue.entryAtFile(root / "elsewhere/notes.txt"));
    EXPECT_FALSE(catalogue.entryAtFile(root / "elsewhere/link.desktop"));
    EXPECT_FALSE(catalogue.entryAtFile(root / "elsewhere/garbage.desktop"));
    // A path with no file and a path that is a folder both give no entry rather than an error.
    EXPECT_FALSE(catalogue.entryAtFile(root / "elsewhere/missing.desktop"));
    EXPECT_FALSE(catalogue.entryAtFile(root / "elsewhere"));
}

// The list the application picker shows: what the menus show, the user's entries standing for
// the system's of the same id, each with the file the rules and targets read it from.
TEST_F(XdgApplicationCatalogueTest, ListsTheApplicationsTheMenusShow) {
    write("system/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=System editor\nExec=edit\n");
    write("home/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=My editor\nExec=edit\n");
    // NoDisplay stands in the action's group here, so it must not keep Konsole itself out of the
    // list; neither may the action's name replace the entry's.
    write("system/applications/kde4/konsole.desktop",
          "[Desktop Entry]\nType=Application\nName=Konsole\nName[zh_CN]=终端\nIcon=utilities-terminal\n"
          "Exec=konsole\n[Desktop Action new]\nName=New Window\nNoDisplay=true\n");
    write("system/applications/settings.desktop",
          "[Desktop Entry]\nType=Application\nName=Settings helper\nNoDisplay=true\nExec=helper\n");
    // The user's folder holds a file of the same id with Hidden=true. It has to take the system's
    // entry out of the list, not let it show through.
    write("system/applications/removed.desktop",
          "[Desktop Entry]\nType=Application\nName=Removed\nExec=rm1\n");
    write("home/applications/removed.desktop",
          "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    write("system/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write("system/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://a\n");
    write("system/applications/garbage.desktop", "\x01\x02 not a desktop file");
    write("system/applications/nameless.desktop", "[Desktop Entry]\nType=Application\nExec=nameless\n");
    write("system/applications/other-group.desktop", "[Something Else]\nType=Application\nName=Other\n");
    write("system/applications/readme.txt", "[Desktop Entry]\nType=Application\nName=Readme\n");
    // A folder whose name ends like an entry's must not be taken for one.
    fs::create_directories(root / "system/applications/folder.desktop");

    // The folder in the middle does not exist; it must not stop the folder after it from being
    // read.
    XdgApplicationCatalogue catalogue({root / "home", root / "missing", root / "system"});
    // Asked straight after construction, without waiting for the background reading: the list has
    // to be complete in this one call.
    std::vector<InstalledApplication> listed = catalogue.installedApplications();
    // Sorted by id so that the checks do not depend on the order the list comes in.
    std::ranges::sort(listed, {}, [](const InstalledApplication& a) { return a.entry.id; });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].entry.id, "editor");
    EXPECT_EQ(listed[0].entry.name, "My editor") << "the user's entry stands for the system's";
    EXPECT_EQ(listed[0].file, root / "home/applications/editor.desktop");
    EXPECT_EQ(listed[1].entry.id, "kde4-konsole");
    EXPECT_EQ(listed[1].entry.localizedNames.at("zh_CN"), "终端");
    EXPECT_EQ(listed[1].entry.icon, "utilities-terminal");
    EXPECT_EQ(listed[1].file, root / "system/applications/kde4/konsole.desktop");

    read(catalogue);
    EXPECT_FALSE(catalogue.entry("removed")) << "a hidden entry of the user's removes the system's";
    // The settings entry has NoDisplay=true and is missing from the list above, yet its program
    // "helper" still leads to it.
    EXPECT_EQ(catalogue.entry("helper")->id, "settings") << "lookups still find entries kept out of menus";
    EXPECT_EQ(catalogue.installedApplications(), catalogue.installedApplications()) << "nothing is kept";
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// A program is its own entry, not a settings entry that runs it with options; whichever file the
// disk lists first. The entries are those of Debian 12's xfce4-terminal and gnome-terminal.
TEST_F(XdgApplicationCatalogueTest, AProgramIsItsOwnEntryNotOneThatOpensItsSettings) {
    // Runs the same program as the entry after it, but with an option. Asked for by its own id it
    // is still found; asked for as "xfce4-terminal", the other must answer.
    write(
        "system/applications/xfce4-terminal-settings.desktop",
        "[Desktop Entry]\nType=Application\nName=Xfce Terminal Settings\nExec=xfce4-terminal --preferences\n"
        "Categories=XFCE;GTK;Settings;DesktopSettings;\n");
    write("system/applications/xfce4-terminal.desktop",
          "[Desktop Entry]\nType=Application\nName=Xfce Terminal\nExec=xfce4-terminal\n"
          "Categories=GTK;System;TerminalEmulator;\n[Desktop Action preferences]\nName=Terminal Preferences\n"
          "Exec=xfce4-terminal --preferences\n");
    write("system/applications/org.gnome.Terminal.Preferences.desktop",
          "[Desktop Entry]\nType=Application\nName=Preferences\nExec=gnome-terminal --preferences\n"
          "NoDisplay=true\nStartupWMClass=Gnome-terminal-preferences\n");
    write("system/applications/org.gnome.Terminal.desktop",
          "[Desktop "
          "Entry]\nType=Application\nName=Terminal\nExec=gnome-terminal\nStartupWMClass=Gnome-terminal\n");
    // For "viewer" neither id nor window class helps, so the Exec lines decide. "viewer --tool %U"
    // has an option while "/usr/bin/viewer %U" has just a placeholder for files, which does not
    // count as one. The names put the wrong entry first in the alphabet.
    write("system/applications/a-viewer-tool.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer Tool\nExec=viewer --tool %U\n");
    write("system/applications/b-viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/viewer %U\n");
    // No plainer entry runs this program, so the one with an option is still the answer for
    // "onlyprog".
    write("system/applications/only-options.desktop",
          "[Desktop Entry]\nType=Application\nName=Only\nExec=onlyprog --start\n");

    XdgApplicationCatalogue catalogue({root / "system"});
    read(catalogue);
    struct Case {
        const char* name;
        const char* entryName;
    };
    for (const Case& c :
         {Case{"xfce4-terminal", "Xfce Terminal"}, Case{"xfce4-terminal-settings", "Xfce Terminal Settings"},
          Case{"gnome-terminal", "Terminal"}, Case{"gnome-terminal-preferences", "Preferences"},
          Case{"viewer", "Viewer"}, Case{"onlyprog", "Only"}}) {
        const auto entry = catalogue.entry(c.name);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->name, c.entryName) << c.name;
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// String values are read with their escapes: what a person sees is the name, not "\s".
TEST_F(XdgApplicationCatalogueTest, ValuesAreReadWithTheirEscapes) {
    struct Case {
        const char* line;
        std::string name;
        std::vector<std::string> categories;
    };
    // C++ doubles each backslash, so "\\s" here is \s in the file. In the Back case the file has
    // two backslashes before the s: they are read as a pair and leave the s a plain letter. An
    // escaped semicolon matters in lists alone, so Name keeps its backslash while Audio\;Video
    // becomes one category. Empty list items are dropped, and in Odd\\; the pair gives one
    // backslash and the semicolon still separates.
    const std::vector<Case> cases{
        {"Name=Two\\sWords", "Two Words", {}},
        {"Name=Tab\\there", "Tab\there", {}},
        {"Name=Line\\nBreak\\rReturn", "Line\nBreak\rReturn", {}},
        {"Name=Back\\\\slash\\\\s", "Back\\slash\\s", {}},
        {"Name=Unknown\\q stays", "Unknown\\q stays", {}},
        {"Name=Ends in\\", "Ends in\\", {}},
        {"Name=Semi\\;colon", "Semi\\;colon", {}},
        {"Categories=Audio\\;Video;Player;;Odd\\\\;", "", {"Audio;Video", "Player", "Odd\\"}},
        {"Categories=One\\sTwo;\\;;", "", {"One Two", ";"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Parsing works on text and an id, with no file involved. The Categories cases have no
        // Name, and the entry is still returned, with an empty one.
        const auto entry = XdgApplicationCatalogue::parse(
            std::string("[Desktop Entry]\nType=Application\n") + c.line + "\n", "app");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->categories, c.categories);
    }
    const auto entry = XdgApplicationCatalogue::parse(
        "[Desktop Entry]\nType=Application\nName=A\nName[zh_CN]=中\\s文\nIcon=/opt/my\\sapp/icon.png\n"
        "StartupWMClass=My\\sApp\nExec=/opt/my\\sapp/run %U\n",
        "app");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->localizedNames.at("zh_CN"), "中 文");
    EXPECT_EQ(entry->icon, "/opt/my app/icon.png");
    // The window class is kept in lower case, ready for lookups that ignore case; name and icon
    // path keep theirs.
    EXPECT_EQ(entry->startupWMClass, "my app");
}

// The listing shows an entry only where its OnlyShowIn and NotShowIn let the current desktops see it
// and only when its TryExec program is installed; lookups by name still find it.
TEST_F(XdgApplicationCatalogueTest, TheListingFollowsTheDesktopAndTheProgramsInstalled) {
    // A folder normally has execute permission too, so it checks that a program must also be a
    // regular file.
    fs::create_directories(root / "bin/folder");
    const auto program = [&](const std::string& name, fs::perms perms) {
        write("bin/" + name, "#!/bin/sh\n");
        // Replaces the permissions outright, so the result does not depend on the umask: "plain"
        // ends up with no execute bit.
        fs::permissions(root / "bin" / name, perms);
    };
    program("prog", fs::perms::owner_all);
    program("my prog", fs::perms::owner_all);
    program("plain", fs::perms::owner_read | fs::perms::owner_write);
    const std::string bin = (root / "bin").string();

    struct Case {
        std::string lines;
        std::vector<std::string> desktops;
        bool listed;
    };
    // Desktop names are compared with their case, so gnome does not match GNOME. An OnlyShowIn or
    // TryExec that is there but empty hides the entry, unlike a missing one. With no current
    // desktop, OnlyShowIn hides and NotShowIn does not. TryExec takes a bare name or an absolute
    // path; bin/prog is neither and counts as not installed.
    const std::vector<Case> cases{
        {"", {}, true},
        {"OnlyShowIn=GNOME;", {"GNOME"}, true},
        {"OnlyShowIn=KDE;GNOME;", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=KDE;", {"GNOME"}, false},
        {"OnlyShowIn=KDE;", {}, false},
        {"OnlyShowIn=gnome;", {"GNOME"}, false},
        {"OnlyShowIn=", {"GNOME"}, false},
        {"NotShowIn=GNOME;", {"ubuntu", "GNOME"}, false},
        {"NotShowIn=KDE;", {"GNOME"}, true},
        {"NotShowIn=GNOME;", {}, true},
        {"OnlyShowIn=GNOME;\nNotShowIn=ubuntu;", {"ubuntu", "GNOME"}, false},
        {"TryExec=prog", {}, true},
        {"TryExec=" + bin + "/prog", {}, true},
        {"TryExec=my\\sprog", {}, true},
        {"TryExec=missing", {}, false},
        {"TryExec=plain", {}, false},
        {"TryExec=" + bin + "/folder", {}, false},
        {"TryExec=folder", {}, false},
        {"TryExec=bin/prog", {}, false},
        {"TryExec=", {}, false},
        {"TryExec=prog\nOnlyShowIn=XFCE;", {"XFCE"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        write("system/applications/tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n" + c.lines + "\n");
        // The session is given by hand, desktops first and then the folders to look for programs
        // in, so the machine's own desktop plays no part. The relative folder comes first and must
        // not keep the next from being searched.
        XdgApplicationCatalogue catalogue(
            {root / "system"}, XdgApplicationCatalogue::Session{c.desktops, {"relative", root / "bin"}});
        EXPECT_EQ(catalogue.installedApplications().size(), c.listed ? 1u : 0u);
        // Holds for the unlisted cases too: hiding concerns the list, not the lookup.
        EXPECT_TRUE(read(catalogue).entry("tool"));
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// The log of a catalogue's reading, which can hold the reading where it reports.
struct HeldLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    bool hold = false;

    std::function<void(std::string)> sink() {
        return [this](std::string line) {
            std::unique_lock guard(lock);
            lines.push_back(std::move(line));
            changed.notify_all();
            // Waiting gives up the lock, so count() and release() can be called from another
            // thread while the reporting one is held here. With hold false it returns at once.
            changed.wait(guard, [this] { return !hold; });
        };
    }
    std::size_t count() {
        const std::lock_guard guard(lock);
        return lines.size();
    }
    void release() {
        const std::lock_guard guard(lock);
        hold = false;
        // Wakes the held reporter, which checks hold again under the lock.
        changed.notify_all();
    }
};

// A question asked while the entries are still being read is answered at once, "not known yet";
// entries too large or with too many keys are left out with one line that says how many and how
// large, never what they hold; the rest are read as ever.
TEST_F(XdgApplicationCatalogueTest, AQuestionNeverWaitsAndOversizedEntriesAreLeftOut) {
    write("system/applications/xterm.desktop",
          "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nCategories=TerminalEmulator;\n");
    // The comment value of 5000 bytes alone is past the limit of 4096 set below.
    write(
        "home/applications/huge.desktop",
        "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\nComment=" + std::string(5000, 'x') + "\n");
    std::string manyKeys = "[Desktop Entry]\nType=Application\nName=Keys\nExec=keys\n";
    // 304 keys against a limit of 200, but about 3200 bytes in all, so this file is left out for
    // its keys and not for its size.
    for (int i = 0; i < 300; ++i) {
        manyKeys += "X-Key" + std::to_string(i) + "=1\n";
    }
    write("home/applications/keys.desktop", manyKeys);
    write("home/applications/fine.desktop",
          "[Desktop Entry]\nType=Application\nName=Fine\nExec=fine\n" + std::string(100, '#') + "\n");

    HeldLog log;
    // Set before the log is handed over, while no other thread can touch it.
    log.hold = true;
    XdgApplicationCatalogue catalogue({root / "home", root / "system"}, std::nullopt,
                                      {.entryBytes = 4096, .entryKeys = 200});
    // Given before the reading starts, so that the first report is caught and held.
    catalogue.setLog(log.sink());
    catalogue.prepare();
    ASSERT_TRUE(waitUntil([&] { return log.count() == 1; }));
    // The reading is held inside its report: the questions still answer.
    EXPECT_EQ(catalogue.lookup("xterm"), (DesktopEntryLookup{false, std::nullopt}));
    // Both plain questions give nothing here; lookup() alone tells "not known yet" (false) from
    // "read, and not there" (true, as for huge below).
    EXPECT_EQ(catalogue.entry("xterm"), std::nullopt);
    EXPECT_EQ(catalogue.icon("xterm", 16), std::nullopt);
    log.release();

    read(catalogue);
    EXPECT_TRUE(catalogue.lookup("xterm").entry);
    EXPECT_TRUE(catalogue.entry("fine"));
    EXPECT_EQ(catalogue.lookup("huge"), (DesktopEntryLookup{true, std::nullopt}));
    EXPECT_FALSE(catalogue.entry("keys"));
    ASSERT_EQ(log.count(), 1u);
    // The largest is huge.desktop, over 5000 bytes against some 3200 for keys.desktop. Its size is
    // taken from the disk rather than counted by hand.
    const std::string size = std::to_string(fs::file_size(root / "home/applications/huge.desktop"));
    EXPECT_EQ(log.lines[0],
              "Desktop entries: 2 left out, over 4096 bytes or 200 keys (the largest " + size + " bytes)");
    // A log given after the reading hears what it left out.
    HeldLog later;
    catalogue.setLog(later.sink());
    // Read with no wait, so setLog() must have passed on the earlier line before it returned.
    EXPECT_EQ(later.lines, log.lines);
    // The same limits for a file the user picks.
    EXPECT_FALSE(catalogue.entryAtFile(root / "home/applications/huge.desktop"));
    EXPECT_FALSE(catalogue.entryAtFile(root / "home/applications/keys.desktop"));
    EXPECT_TRUE(catalogue.entryAtFile(root / "home/applications/fine.desktop"));
}

// A reading that runs out of time ends with what it has and says so; one that waits on a file
// that never ends (a pipe named like an entry) never starts to read it.
TEST_F(XdgApplicationCatalogueTest, AReadingEndsAtItsTimeLimitAndNeverOnAPipe) {
    write("system/applications/xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n");
    // With no writer, opening this pipe the plain way would hang the reading and, below, the
    // question for the picked file.
    ASSERT_EQ(mkfifo((root / "home/applications/pipe.desktop").c_str(), 0600), 0);
    {
        XdgApplicationCatalogue catalogue({root / "home", root / "system"});
        EXPECT_TRUE(read(catalogue).entry("xterm"));
        EXPECT_EQ(catalogue.entryAtFile(root / "home/applications/pipe.desktop"), std::nullopt);
    }
    HeldLog log;
    // A limit of 0 ms has run out before the first file, so even xterm, found by the catalogue
    // above, is missing, and the line reports 0 files.
    XdgApplicationCatalogue catalogue({root / "home", root / "system"}, std::nullopt,
                                      {.readingTime = std::chrono::milliseconds(0)});
    catalogue.setLog(log.sink());
    EXPECT_FALSE(read(catalogue).entry("xterm"));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.lines[0], "Desktop entries: reading stopped at its limit of 0 ms after 0 files");
}

// A program installed while the program runs (an entry added, an applications folder made) is known
// soon after, and one removed is gone.
TEST_F(XdgApplicationCatalogueTest, ProgramsInstalledOrRemovedMeanwhileAreNoticed) {
    // Exists without an applications folder, so the catalogue must notice one being made later,
    // not just files added to a folder it already knew.
    fs::create_directories(root / "fresh");
    write("system/applications/xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n");
    XdgApplicationCatalogue catalogue({root / "fresh", root / "home", root / "system"}, std::nullopt,
                                      {.settle = std::chrono::milliseconds(20)});
    // Those who show what is installed are told on the main thread, after each reading.
    int told = 0;
    const auto mainThread = std::this_thread::get_id();
    // The counter needs no lock, as the observer is expected on this very thread.
    catalogue.setChangeObserver([&] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ++told;
    });
    read(catalogue);
    EXPECT_TRUE(waitUntil([&] { return told == 1; }));
    EXPECT_FALSE(catalogue.entry("kitty"));

    // The subfolder is new and gets its file right away, so the entry must be found even if the
    // file was there before the new folder could be watched.
    fs::create_directories(root / "home/applications/sub");
    write("home/applications/sub/kitty.desktop",
          "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\nCategories=TerminalEmulator;\n");
    EXPECT_TRUE(waitUntil([&] { return catalogue.entry("kitty").has_value(); }));
    EXPECT_EQ(catalogue.entry("kitty")->id, "sub-kitty");
    // At least two and not exactly two: making the folder and writing the file may lead to one
    // reading or to several.
    EXPECT_TRUE(waitUntil([&] { return told >= 2; }));

    fs::create_directories(root / "fresh/applications");
    write("fresh/applications/foot.desktop", "[Desktop Entry]\nType=Application\nName=Foot\nExec=foot\n");
    EXPECT_TRUE(waitUntil([&] { return catalogue.entry("foot").has_value(); }));

    // The opposite case: an entry known from the first reading must not outlive its file.
    fs::remove(root / "system/applications/xterm.desktop");
    EXPECT_TRUE(waitUntil([&] { return !catalogue.entry("xterm").has_value(); }));
}

}  // namespace
}  // namespace glimmet
