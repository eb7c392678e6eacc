/*
 * Reads application entries from the "applications" folder under each data folder and keeps what
 * it parsed between calls. `read` lists the files with their stamps, reuses the record of a file
 * whose stamp is unchanged, and passes the others through `readBounded` and `parse`. Data folders
 * come in order of precedence: the first readable file of an id decides for that id, even when it
 * yields no entry. `Reading::over` is asked between steps, so a stop or the deadline ends the work
 * with what was gathered so far.
 */
#include "app/platform/linux/DesktopEntryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// The result is a view into `text` and lives no longer than it. Dropping "\r" lets lines that end
// in CRLF match like any others.
std::string_view trimmedXdg(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The program an Exec line runs, without its folder; "env VAR=x prog" counts as prog. `plain`
// tells whether the line passes the program nothing but field codes (%U, %f): an entry that adds
// options of its own ("--preferences") opens a part of the program, not the program.
std::optional<std::string> executableOf(std::string_view exec, bool* plain = nullptr) {
    std::istringstream words{std::string(exec)};
    std::string word;
    bool afterEnv = false;
    std::optional<std::string> program;
    while (words >> word) {
        if (program) {
            // Words before the program do not count here: "env LANG=C /usr/bin/Foo %U" gives "foo"
            // and stays plain, while "foo --new" does not.
            if (plain != nullptr && !(word.size() == 2 && word.front() == '%')) {
                *plain = false;
            }
            continue;
        }
        if (!word.empty() && word.front() == '"') {
            word.erase(0, 1);
            if (!word.empty() && word.back() == '"') {
                word.pop_back();
            }
        }
        const auto name = std::filesystem::path(word).filename().string();
        if (name == "env") {
            afterEnv = true;
            continue;
        }
        if (afterEnv && word.find('=') != std::string::npos) {
            continue;
        }
        // A word that ends in a slash has no file name, so the line names no program.
        if (name.empty()) {
            return std::nullopt;
        }
        program = utf8::asciiLowercased(name);
    }
    return program;
}

// A string value with its escapes read: \s, \n, \t, \r and \\; any other stays as written.
void appendUnescaped(std::string& out, char escaped) {
    switch (escaped) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += escaped;
            break;
    }
}

std::string unescapedXdg(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as written.
        if (value[at] == '\\' && at + 1 < value.size()) {
            appendUnescaped(out, value[++at]);
        } else {
            out += value[at];
        }
    }
    return out;
}

// A list value: items end at each ";" that is not written "\;"; empty items are dropped.
std::vector<std::string> unescapedXdgList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) {
            const char escaped = value[++at];
            // Handled here because `appendUnescaped` would keep the backslash. The value "A\;B;;C"
            // gives the two items "A;B" and "C".
            if (escaped == ';') {
                item += ';';
            } else {
                appendUnescaped(item, escaped);
            }
        } else if (value[at] == ';') {
            if (!item.empty()) {
                items.push_back(std::move(item));
            }
            // After the move the string's content is unspecified; clearing it makes it usable for
            // the next item.
            item.clear();
        } else {
            item += value[at];
        }
    }
    if (!item.empty()) {
        items.push_back(std::move(item));
    }
    return items;
}

bool isExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    // Folders usually pass the X_OK test too, so the file's kind is checked first.
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

bool DesktopEntryFiles::programInstalled(const std::string& program,
                                         const std::vector<std::filesystem::path>& folders) {
    if (program.empty()) {
        return false;
    }
    if (program.find('/') != std::string::npos) {
        // A program given with a slash is not searched for in `folders`, and a relative one is
        // refused: what it names would depend on the current folder. Relative folders are passed
        // over below for the same reason.
        return std::filesystem::path(program).is_absolute() && isExecutableFile(program);
    }
    return std::ranges::any_of(folders, [&](const std::filesystem::path& folder) {
        return folder.is_absolute() && isExecutableFile(folder / program);
    });
}

DesktopEntryFiles::FileRead DesktopEntryFiles::readBounded(const std::filesystem::path& file,
                                                           std::uintmax_t limit, std::string& bytes,
                                                           std::uintmax_t& size) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The kind is
    // checked afterwards on the descriptor itself, so the file checked is the one read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return FileRead::unreadable;
    }
    struct stat status {};
    FileRead result = FileRead::unreadable;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // `size` is set for regular files only; for anything else the caller's value stays.
        size = static_cast<std::uintmax_t>(status.st_size);
        result = size > limit ? FileRead::tooLarge : FileRead::read;
    }
    if (result == FileRead::read) {
        // One byte past the limit tells a file that grew meanwhile.
        bytes.assign(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit) + 1), '\0');
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        // With a limit of 100 and a file of 100 bytes the buffer holds 101, so filling it shows
        // that the file has outgrown the limit.
        if (filled > limit) {
            size = filled;
            result = FileRead::tooLarge;
        }
    }
    ::close(fd);
    return result;
}

// Gives none for a file that is no application, is hidden or has more than `maxKeys` keys;
// `overKeys` is set only in the last case, so that the caller can tell it apart. When a key is
// repeated, its last value stands.
std::optional<DesktopEntryFiles::Entry> DesktopEntryFiles::parse(std::string_view contents, std::string id,
                                                                 std::size_t maxKeys, bool* overKeys) {
    Entry parsed;
    DesktopEntry& entry = parsed.entry;
    entry.id = utf8::asciiLowercased(id);
    bool inGroup = false;
    bool isApplication = false;
    bool hidden = false;
    std::size_t keys = 0;
    for (std::size_t at = 0; at < contents.size();) {
        const std::size_t end = std::min(contents.find('\n', at), contents.size());
        const auto line = trimmedXdg(contents.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Other groups, such as those of desktop actions, have a Name and an Exec of their own
            // that would otherwise replace the entry's.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Every group's keys count: a file is read whole to find its own.
        if (++keys > maxKeys) {
            if (overKeys != nullptr) {
                *overKeys = true;
            }
            return std::nullopt;
        }
        if (!inGroup) {
            continue;
        }
        const auto key = trimmedXdg(line.substr(0, equals));
        const auto written = trimmedXdg(line.substr(equals + 1));
        // List keys are split from `written` instead: unescaping first would turn "\\;" into "\;",
        // and the separator after a literal backslash would be lost.
        const std::string value = unescapedXdg(written);
        if (key == "Type") {
            isApplication = value == "Application";
        } else if (key == "Name") {
            entry.name = value;
        } else if (key.starts_with("Name[") && key.ends_with("]") && key.size() > 6) {
            // Takes what stands between the brackets: "Name[de]" has 8 characters, so 2 are taken
            // from position 5. The size test leaves out the empty "Name[]".
            entry.localizedNames.insert_or_assign(std::string(key.substr(5, key.size() - 6)), value);
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "NoDisplay") {
            parsed.noDisplay = value == "true";
        } else if (key == "Categories") {
            entry.categories = unescapedXdgList(written);
        } else if (key == "OnlyShowIn") {
            parsed.onlyShowIn = unescapedXdgList(written);
        } else if (key == "NotShowIn") {
            parsed.notShowIn = unescapedXdgList(written);
        } else if (key == "TryExec") {
            parsed.tryExec = value;
        } else if (key == "StartupWMClass" && !value.empty()) {
            entry.startupWMClass = utf8::asciiLowercased(value);
        } else if (key == "Exec") {
            // `executableOf` only ever clears the flag, so it has to be true beforehand.
            parsed.plainExec = true;
            entry.executable = executableOf(value, &parsed.plainExec);
        } else if (key == "Icon" && !value.empty()) {
            entry.icon = value;
        }
    }
    if (!isApplication || hidden) {
        return std::nullopt;
    }
    return parsed;
}
// The deadline is noted in `outOfTime` and a stop is not, so the caller can tell the two apart.
// Anything that needs a complete reading has to look at both.
bool DesktopEntryFiles::Reading::over() {
    if (stopping != nullptr && *stopping) {
        return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        outOfTime = true;
    }
    return outOfTime;
}

void DesktopEntryFiles::listFolder(const std::string& folder, std::vector<Listed>& listed, Reading& reading,
                                   int depth) {
    // Each file is looked at relative to its open folder: no path is walked from the root again.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    // From here on the stream owns the descriptor: `closedir` closes it, and only a failed
    // `fdopendir` leaves that to this function. Until then the descriptor still serves the
    // `fstatat` calls below.
    DIR* entries = ::fdopendir(descriptor);
    if (entries == nullptr) {
        ::close(descriptor);
        return;
    }
    // Files with their stamp, folders without.
    std::vector<std::pair<std::string, std::optional<Stamp>>> children;
    while (const dirent* entry = ::readdir(entries)) {
        if (reading.over()) {
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        // The suffix alone has 8 characters, so a file named just ".desktop", which would give an
        // empty id, is left out.
        const bool desktopFile = name.size() > 8 && name.ends_with(".desktop");
        // A folder is entered, not one a link names (so no loop); a file may be a link to one.
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
            // Some file systems do not report the kind of an entry, so DT_UNKNOWN is looked up
            // here too; what turns out to be no folder goes on to the file test.
            struct stat status {};
            if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(status.st_mode)) {
                children.emplace_back(std::string(name), std::nullopt);
                continue;
            }
        }
        if (!desktopFile) {
            continue;
        }
        struct stat status {};
        // Links are followed here, so the stamp is that of the target and changes when the target
        // does.
        if (::fstatat(descriptor, entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // The change time is part of the stamp because a file can be rewritten with its size and
        // modification time kept.
        children.emplace_back(std::string(name),
                              Stamp{status.st_dev, status.st_ino, status.st_size,
                                    status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec,
                                    status.st_ctim.tv_sec * 1'000'000'000 + status.st_ctim.tv_nsec});
    }
    ::closedir(entries);
    // By name, a folder's files at its place: the order of the paths compared a folder at a time.
    std::ranges::sort(children, {}, &std::pair<std::string, std::optional<Stamp>>::first);
    // Sub-folders are entered only after this folder was closed, so the recursion holds one
    // descriptor at a time. Folders beyond the greatest depth are left out without notice.
    for (auto& [name, stamp] : children) {
        if (stamp) {
            listed.push_back(Listed{folder + "/" + name, *stamp});
        } else if (depth < maxFolderDepth) {
            listFolder(folder + "/" + name, listed, reading, depth + 1);
        }
    }
}

// Changes `records_` and `generation_` without a lock, so two calls must not overlap. The deadline
// is set once, for all the data folders together.
DesktopEntryFiles::Entries DesktopEntryFiles::read(const std::vector<std::filesystem::path>& dataFolders,
                                                   const Limits& limits, Reading& reading) {
    Entries entries;
    // Shared by all the data folders: this is what lets an earlier folder's file hide a later
    // one's of the same id.
    std::unordered_set<std::string> ids;
    const std::uint64_t generation = ++generation_;
    reading.deadline = std::chrono::steady_clock::now() + limits.readingTime;
    for (const auto& folder : dataFolders) {
        const auto root = folder / "applications";
        std::error_code error;
        if (reading.over() || !std::filesystem::is_directory(root, error)) {
            continue;
        }
        // In name order, so that which of two entries answers for a name never depends on the disk.
        std::vector<Listed> listed;
        listFolder(root.native(), listed, reading);
        for (const Listed& file : listed) {
            if (reading.over()) {
                break;
            }
            const std::string& path = file.path;
            const auto known = records_.find(path);
            // A file in a sub-folder has the folder names in its id, joined by "-".
            std::string id;
            if (known != records_.end()) {
                id = known->second.id;
            } else {
                // Cuts off the root with its slash and the 8 characters of ".desktop": below the
                // root, "kde/Foo.desktop" becomes "kde/Foo", then "kde-foo".
                id = path.substr(root.native().size() + 1, path.size() - root.native().size() - 1 - 8);
                std::ranges::replace(id, '/', '-');
                id = utf8::asciiLowercased(id);
            }
            // A hidden file is not read, nor is its record marked as seen: one it had from before
            // is dropped at the end of a full reading.
            if (ids.contains(id)) {
                continue;
            }
            const Stamp& stamp = file.stamp;
            Record& record = known != records_.end() ? known->second : records_[path];
            // A record just added has no reading behind it, so its stamp must not count as a
            // match.
            if (record.seen != 0 && record.stamp == stamp) {
                ++reading.filesKept;
            } else {
                std::string contents;
                std::uintmax_t size = 0;
                const FileRead read = readBounded(path, limits.entryBytes, contents, size);
                bool overKeys = false;
                auto entry =
                    read == FileRead::read ? parse(contents, id, limits.entryKeys, &overKeys) : std::nullopt;
                // Replaces the whole record, so nothing of the earlier contents stays. A file that
                // gave no entry is recorded too and is not parsed again until its stamp changes.
                record = Record{.id = id,
                                .stamp = stamp,
                                .entry = nullptr,
                                .readable = read != FileRead::unreadable,
                                .leftOut = read == FileRead::tooLarge || overKeys,
                                .size = size,
                                .seen = 0};
                if (entry && !record.leftOut) {
                    entry->file = path;
                    // The caller's list and the record share this entry. It is const, and a
                    // changed file gets a new one, so lists given out before stay as they were.
                    record.entry = std::make_shared<const Entry>(std::move(*entry));
                }
                ++reading.filesRead;
            }
            record.seen = generation;
            // An unreadable file does not claim its id, so a later folder's file may still answer
            // for it.
            if (!record.readable) {
                continue;
            }
            // A file the user's folder has for an id hides the system's entry even when it says
            // Hidden=true: that is how a person takes an application out of their menus. One too
            // large to read hides it too: it is the user's word on that id.
            ids.insert(std::move(id));
            // Counted on each reading, also when the record was kept and the file not opened
            // again.
            if (record.leftOut) {
                ++reading.skipped;
                reading.largestSkipped = std::max(reading.largestSkipped, record.size);
                continue;
            }
            if (record.entry) {
                entries.push_back(record.entry);
            }
        }
    }
    // A reading cut short has not seen every file: what it did not reach is kept for the next.
    if (!reading.outOfTime && (reading.stopping == nullptr || !*reading.stopping)) {
        // Records not marked in this generation belong to files that were removed or are now
        // hidden by an earlier folder; both count as gone.
        reading.filesGone = std::erase_if(
            records_, [generation](const auto& item) { return item.second.seen != generation; });
    }
    return entries;
}

}  // namespace glimmet
