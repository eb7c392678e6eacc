/*
 * Keeps backups of a config file's content in one folder, avoids storing the same content twice
 * and limits how many copies and bytes pile up. keepCopy writes given bytes to a new file, while
 * moveAside renames the file itself and copies only if that fails. Both take their target from
 * newName, and trim then removes the oldest backups. Nothing is remembered between calls: copies()
 * rereads the folder each time, and the stamp in each name supplies the order.
 */
#include "core/config/ConfigBackups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/support/NumberFormat.h"

namespace glimmet {

namespace fs = std::filesystem;

namespace {

// Used both to build names and to recognise them. After a change here, backups under the old name
// would no longer be found, compared or trimmed.
constexpr std::string_view kBackupPrefix = "config.corrupt.";
constexpr std::string_view kBackupSuffix = ".json";

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stamp of a backup's name: "config.corrupt.<ms>.json" or "config.corrupt.<ms>-<six>.json".
std::optional<std::int64_t> backupStamp(std::string_view name) {
    if (!name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix)) {
        return std::nullopt;
    }
    std::string_view middle = name.substr(kBackupPrefix.size());
    middle.remove_suffix(kBackupSuffix.size());
    const std::size_t dash = middle.find('-');
    // Without a dash, find returns npos and substr takes the whole text.
    const std::string_view stamp = middle.substr(0, dash);
    // Eighteen digits are at most 999999999999999999, which fits in an int64, so the loop below
    // cannot overflow. The 7 is the dash plus six characters: "1700000000000-ab12cd" has 20
    // characters with the dash at 13, and 20 - 13 = 7.
    if (!allDigits(stamp) || stamp.size() > 18 ||
        (dash != std::string_view::npos && middle.size() - dash != 7)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : stamp) {
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

ConfigBackups::ConfigBackups(fs::path folder, ConfigStoreSystem system)
    : folder_(std::move(folder)), system_(std::move(system)) {}

std::vector<ConfigBackups::Copy> ConfigBackups::copies() const {
    std::vector<Copy> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error midway ends the listing
    // with what was found so far.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto stamp = backupStamp(name);
        struct stat status {};
        // lstat does not follow links, so a symbolic link fails the regular-file test. Links and
        // other users' files stay out of the list and are thus never deleted by the callers.
        if (stamp && ::lstat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::getuid()) {
            found.push_back(Copy{it->path(), *stamp, name, static_cast<std::uintmax_t>(status.st_size)});
        }
    }
    // Within one millisecond the plain name came first.
    std::sort(found.begin(), found.end(), [](const Copy& a, const Copy& b) {
        if (a.stamp != b.stamp) {
            return a.stamp < b.stamp;
        }
        // Length has to come before the text comparison: '-' sorts before '.', so comparing names
        // alone would put "config.corrupt.5-ab12cd.json" ahead of "config.corrupt.5.json".
        if (a.name.size() != b.name.size()) {
            return a.name.size() < b.name.size();
        }
        return a.name < b.name;
    });
    return found;
}

bool ConfigBackups::holds(const Copy& copy, std::string_view bytes) const {
    // Comparing sizes first spares reading most files that cannot match. A copy that cannot be
    // read counts as different, so it is never deleted as a duplicate.
    if (copy.size != bytes.size()) {
        return false;
    }
    const std::optional<std::string> content = system_.readFile(copy.path);
    return content && *content == bytes;
}

fs::path ConfigBackups::newName() const {
    // Whole milliseconds, cut and not rounded: 1700000000.5 seconds becomes the stamp
    // 1700000000500.
    const double milliseconds = std::trunc(system_.now().unixSeconds() * 1000.0);
    const std::string stamp = number::formatInteger(static_cast<std::int64_t>(milliseconds));
    fs::path candidate = folder_ / (std::string(kBackupPrefix) + stamp + std::string(kBackupSuffix));
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) == 0) {
        // Six characters of a UUID separate two backups made in the same millisecond, in the form
        // backupStamp accepts. The name is not reserved, so another file may still take it before
        // the caller writes.
        candidate = folder_ / (std::string(kBackupPrefix) + stamp + "-" +
                               system_.randomUuid().toString().substr(0, 6) + std::string(kBackupSuffix));
    }
    return candidate;
}

std::optional<fs::path> ConfigBackups::keepCopy(std::string_view bytes) const {
    for (const Copy& copy : copies()) {
        // Content already backed up is answered with the existing path; nothing is written or
        // trimmed.
        if (holds(copy, bytes)) {
            return copy.path;
        }
    }
    const fs::path target = newName();
    if (!config_files::copyWithoutReplacing(system_, bytes, target)) {
        return std::nullopt;
    }
    trim(target);
    return target;
}

std::optional<fs::path> ConfigBackups::moveAside(const fs::path& file, std::string_view bytes) const {
    // Failures here only lose the backup: the caller goes on with the defaults either way.
    const fs::path target = newName();
    std::string moved;
    if (system_.moveNoReplace(file.c_str(), target.c_str()) == 0) {
        // What was moved, which may have changed since it was read.
        if (auto content = system_.readFile(target)) {
            moved = std::move(*content);
        } else {
            // The backup exists, but its content is unknown, so there is nothing to compare and
            // both the duplicate search and the trim are skipped.
            return target;
        }
    } else if (config_files::copyWithoutReplacing(system_, bytes, target)) {
        // On this path the original file stays where it was; only its bytes were saved.
        moved = std::string(bytes);
    } else {
        return std::nullopt;
    }
    for (const Copy& copy : copies()) {
        // The new backup is in the list too and equals itself, so the path test keeps it from
        // being deleted. The paths compare equal because both are built from folder_.
        if (copy.path != target && holds(copy, moved)) {
            ::unlink(copy.path.c_str());
        }
    }
    trim(target);
    return target;
}

void ConfigBackups::trim(const fs::path& newest) const {
    std::vector<Copy> kept = copies();
    std::uintmax_t total = 0;
    for (const Copy& copy : kept) {
        total += copy.size;
    }
    // The list runs from oldest to newest, so the oldest go first, and deleting stops once both
    // limits hold. The loop header has no increment because erase already returns the next
    // element.
    for (auto it = kept.begin(); it != kept.end() && (kept.size() > maxCount || total > maxTotalBytes);) {
        // The newest backup is kept even if its stamp sorts early, as after the clock was set
        // back. A file that cannot be deleted is passed over and still counted, so the limits can
        // remain exceeded at the end.
        if (it->path == newest || ::unlink(it->path.c_str()) != 0) {
            ++it;
            continue;
        }
        total -= it->size;
        it = kept.erase(it);
    }
}

}  // namespace glimmet
