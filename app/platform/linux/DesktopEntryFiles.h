#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// The desktop files under the "applications" folders of the data folders, as the last reading found
// them: each file's entry with what the file was then (its device, inode, size and times). A reading
// lists the folders and looks at each file, and reads again only a file that is new or changed since;
// a file gone is forgotten, so what is kept never outgrows the folders. One thread at a time.
class DesktopEntryFiles {
  public:
    // One file's [Desktop Entry] group.
    struct Entry {
        DesktopEntry entry;
        // Its Exec line passes the program nothing but field codes.
        bool plainExec = false;
        // NoDisplay=true: the application is installed but stays out of the menus.
        bool noDisplay = false;
        // OnlyShowIn and NotShowIn: the desktops the menus show it in, or not.
        std::optional<std::vector<std::string>> onlyShowIn = std::nullopt;
        std::vector<std::string> notShowIn = {};
        // A program that must be installed for the menus to show it.
        std::optional<std::string> tryExec = std::nullopt;
        std::filesystem::path file = {};
    };
    using Entries = std::vector<std::shared_ptr<const Entry>>;

    struct Limits {
        // Real entries are a few kilobytes with a few hundred keys, translations and all.
        std::uintmax_t entryBytes = 1024 * 1024;
        std::size_t entryKeys = 10000;
        // One reading of all the folders.
        std::chrono::milliseconds readingTime{5000};
    };

    // How one reading went.
    struct Reading {
        // The reading ends at the next file once this is set.
        const std::atomic<bool>* stopping = nullptr;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        // Entries left out for their size or their keys, and the size of the largest of them.
        std::size_t skipped = 0;
        std::uintmax_t largestSkipped = 0;
        bool outOfTime = false;
        // Files read now (or tried), and files found as the last reading left them (not read again).
        std::size_t filesRead = 0;
        std::size_t filesKept = 0;
        // Files the last reading knew that are gone.
        std::size_t filesGone = 0;

        bool over();
        // Whether the entries may differ from the last reading's.
        bool changed() const { return filesRead > 0 || filesGone > 0 || outOfTime; }
    };

    enum class FileRead { read, tooLarge, unreadable };

    // The entries of the folders, the first of each id, in folder and then name order.
    Entries read(const std::vector<std::filesystem::path>& dataFolders, const Limits& limits,
                 Reading& reading);

    // A file's entry: none when it is no shown application; `overKeys` set when it has more keys
    // than `maxKeys` (then it is not read further).
    static std::optional<Entry> parse(std::string_view contents, std::string id,
                                      std::size_t maxKeys = SIZE_MAX, bool* overKeys = nullptr);
    // A regular file's bytes, when it holds at most `limit`; `size` is what it holds (at least).
    // Never waits on a pipe or a device that only looks like a desktop file.
    static FileRead readBounded(const std::filesystem::path& file, std::uintmax_t limit, std::string& bytes,
                                std::uintmax_t& size);
    // TryExec: an absolute program, or one found in the program folders, that may be run.
    static bool programInstalled(const std::string& program,
                                 const std::vector<std::filesystem::path>& folders);

  private:
    // What a file was when it was read: a change of any of these is a change of the file.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Record {
        std::string id;
        Stamp stamp;
        // None: no shown application, unreadable, or left out.
        std::shared_ptr<const Entry> entry;
        bool readable = false;
        bool leftOut = false;
        std::uintmax_t size = 0;
        std::uint64_t seen = 0;
    };

    // A desktop file found under a folder, with what it is now.
    struct Listed {
        std::string path;
        Stamp stamp;
    };
    // Folders below an applications folder entered at most.
    static constexpr int maxFolderDepth = 32;
    // The regular files named "*.desktop" under `folder` and its sub-folders, in path order.
    static void listFolder(const std::string& folder, std::vector<Listed>& listed, Reading& reading,
                           int depth = 0);

    // By path; only files whose id no earlier folder took.
    std::unordered_map<std::string, Record> records_;
    std::uint64_t generation_ = 0;
};

}  // namespace glimmet
