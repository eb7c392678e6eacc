/*
 * Checks a reader of desktop entry files that remembers what it read. The fixture builds a user's
 * and a system's applications folder, and one reader is kept through a test so that later readings
 * can reuse earlier ones. Each reading fills in counts of files read, kept, gone and skipped,
 * which show how much work was done, while the entries show whether the answer is right. Folders
 * given first win when two files have the same id.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "app/platform/linux/DesktopEntryFiles.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

class DesktopEntryFilesTest : public ::testing::Test {
  protected:
    DesktopEntryFilesTest() {
        root = fs::temp_directory_path() / ("glimmet-entry-files-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "home/applications");
        fs::create_directories(root / "system/applications/sub");
    }
    ~DesktopEntryFilesTest() override { fs::remove_all(root); }

    // The name goes in twice and is all that varies, so two names of one length give files of one
    // size.
    void write(const fs::path& path, const std::string& name) {
        std::ofstream(root / path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << name
                                   << "\n";
    }

    // Replaces `entries` but keeps `files`, whose memory of the last reading is what makes the
    // next one cheap. The counts start from zero each time.
    DesktopEntryFiles::Reading readAll() {
        DesktopEntryFiles::Reading reading;
        entries = files.read({root / "home", root / "system"}, {}, reading);
        return reading;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : entries) {
            out.push_back(entry->entry.name);
        }
        return out;
    }

    fs::path root;
    DesktopEntryFiles files;
    DesktopEntryFiles::Entries entries;
};

// A reading after a change reads the files that changed and no other; what it answers is what a
// first reading of the folders as they are would answer.
TEST_F(DesktopEntryFilesTest, AReadingReadsOnlyTheFilesThatChanged) {
    for (int k = 0; k < 40; ++k) {
        write("system/applications/app" + std::to_string(k) + ".desktop", "a" + std::to_string(k));
    }
    write("system/applications/sub/deep.desktop", "deep");
    write("system/applications/mine.desktop", "system mine");
    write("home/applications/mine.desktop", "home mine");

    DesktopEntryFiles::Reading first = readAll();
    // 40 numbered entries, the one in the sub-folder and the user's mine.desktop make 42.
    EXPECT_EQ(first.filesRead, 42u) << "the system's mine.desktop is hidden by the user's, never read";
    EXPECT_TRUE(first.changed());
    EXPECT_EQ(entries.size(), 42u);

    const DesktopEntryFiles::Reading quiet = readAll();
    EXPECT_EQ(quiet.filesRead, 0u);
    EXPECT_EQ(quiet.filesKept, 42u);
    EXPECT_FALSE(quiet.changed());

    // One step on the folders, with the number of files the next reading must read and find gone,
    // and a check of the names it gives.
    struct Change {
        std::string name;
        std::function<void()> make;
        std::size_t read;
        std::size_t gone;
        std::function<void(const std::vector<std::string>&)> check;
    };
    const auto has = [](const std::vector<std::string>& all, const std::string& name) {
        return std::ranges::find(all, name) != all.end();
    };
    const std::vector<Change> changes{
        {"one entry rewritten", [&] { write("system/applications/app7.desktop", "seven"); }, 1, 0,
         [&](const auto& all) {
             EXPECT_TRUE(has(all, "seven"));
             EXPECT_FALSE(has(all, "a7"));
         }},
        {"one entry rewritten with the same size and a new time",
         [&] {
             // "b8" is as long as "a8", so the size can't tell. The modification time is set
             // outright to one second after the epoch, so the difference doesn't hang on how
             // finely the file system keeps time; UTIME_OMIT leaves the access time alone.
             write("system/applications/app8.desktop", "b8");
             const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (root / "system/applications/app8.desktop").c_str(), times, 0),
                       0);
         },
         1, 0, [&](const auto& all) { EXPECT_TRUE(has(all, "b8")); }},
        {"one entry added in a sub-folder", [&] { write("system/applications/sub/new.desktop", "new"); }, 1,
         0, [&](const auto& all) { EXPECT_TRUE(has(all, "new")); }},
        {"one entry removed", [&] { fs::remove(root / "system/applications/app3.desktop"); }, 0, 1,
         [&](const auto& all) { EXPECT_FALSE(has(all, "a3")); }},
        // The user's file goes: the system's entry of that id answers again, read now.
        {"the user's entry removed", [&] { fs::remove(root / "home/applications/mine.desktop"); }, 1, 1,
         [&](const auto& all) {
             // The file gone is the user's and the file read is the system's, so both counts are
             // 1.
             EXPECT_TRUE(has(all, "system mine"));
             EXPECT_FALSE(has(all, "home mine"));
         }},
        {"an entry replaced by a rename over it",
         [&] {
             // The path stays while the file behind it is another one, so this counts as one read
             // and none gone.
             write("system/applications/.tmp", "renamed");
             fs::rename(root / "system/applications/.tmp", root / "system/applications/app9.desktop");
         },
         1, 0, [&](const auto& all) { EXPECT_TRUE(has(all, "renamed")); }},
    };
    // The steps build on each other: each starts from the folders and the reader's memory as the
    // step before left them, so the counts hold only for this one step.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const DesktopEntryFiles::Reading reading = readAll();
        EXPECT_EQ(reading.filesRead, change.read);
        EXPECT_EQ(reading.filesGone, change.gone);
        EXPECT_TRUE(reading.changed());
        change.check(names());

        // A reader without any memory gives the reference. Comparing pair by pair also checks that
        // the order is the same, not only the set of entries.
        DesktopEntryFiles fresh;
        DesktopEntryFiles::Reading whole;
        const auto again = fresh.read({root / "home", root / "system"}, {}, whole);
        ASSERT_EQ(again.size(), entries.size());
        for (std::size_t k = 0; k < again.size(); ++k) {
            EXPECT_EQ(again[k]->entry, entries[k]->entry);
            EXPECT_EQ(again[k]->file, entries[k]->file);
        }
    }
}

// An entry left out for its size stays left out, and counted, while it does not change.
TEST_F(DesktopEntryFilesTest, AnEntryLeftOutIsCountedAtEveryReadingWithoutBeingReadAgain) {
    write("system/applications/fine.desktop", "fine");
    // The 5000 letters alone take the file over the limit of 4096 bytes.
    std::ofstream(root / "system/applications/huge.desktop")
        << "[Desktop Entry]\nType=Application\nName=Huge\nComment=" << std::string(5000, 'x') << "\n";
    const DesktopEntryFiles::Limits limits{.entryBytes = 4096};
    // The first round reads both files, the second neither, yet the large one is reported as
    // skipped in both.
    for (const std::size_t read : {2u, 0u}) {
        DesktopEntryFiles::Reading reading;
        entries = files.read({root / "system"}, limits, reading);
        EXPECT_EQ(reading.filesRead, read);
        EXPECT_EQ(reading.skipped, 1u);
        EXPECT_EQ(names(), std::vector<std::string>{"fine"});
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// Two files of one id (a sub-folder's "sub/deep" and a "sub-deep" beside it): the first in path
// order answers, paths compared a folder at a time, whatever order the disk lists them in.
TEST_F(DesktopEntryFilesTest, OfTwoFilesOfOneIdTheFirstInPathOrderAnswers) {
    // An id joins folder and file name with a dash, so the first two files are both "sub-deep".
    // Compared as plain strings, "sub-deep.desktop" would win, since '-' sorts before '/';
    // compared by folder, "sub" is shorter than "sub-deep.desktop" and comes first.
    write("system/applications/sub-deep.desktop", "flat");
    write("system/applications/sub/deep.desktop", "deep");
    write("system/applications/sub.desktop", "sub");
    readAll();
    EXPECT_EQ(names(), (std::vector<std::string>{"deep", "sub"}))
        << "sub/deep.desktop comes before sub-deep.desktop";
    // Three files give two entries, and the size is asserted first because the lines below index
    // into the list.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->entry.id, "sub-deep");
    EXPECT_EQ(entries[0]->file, root / "system/applications/sub/deep.desktop");
}

}  // namespace
}  // namespace glimmet
