/*
 * Turns the bytes of one settings file into an AppConfig and back, keeping what it cannot use and
 * never half-writing the file. `load` judges the path, reads the bytes and hands them to `read`,
 * which repairs, checks the schema version and normalises; a ConfigStoreError from there becomes a
 * move aside and the defaults. `save` runs the other way: encode, create the folder, follow links,
 * write a temporary file, rename it. `keptFileError_` and `unknownMembers_` carry what a load
 * found into later saves, so a save without a load before it neither protects the file nor writes
 * back unknown keys. Public methods that touch these changing fields take `lock_`, which is not
 * recursive, so they must not call one another.
 */
#include "core/config/ConfigStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config/ConfigBackups.h"
#include "core/support/JsonFields.h"
#include "core/support/JsonSalvage.h"
#include "core/support/NumberFormat.h"
#include "core/support/UniqueFd.h"

namespace glimmet {

namespace fs = std::filesystem;

namespace {

std::string describeErrno(int errorNumber) {
    // The untranslated text: the core never reads the process locale.
    const char* text = ::strerrordesc_np(errorNumber);
    // The C library has no text for a number it does not know.
    if (text == nullptr) {
        return "error " + number::formatInteger(errorNumber);
    }
    return text;
}

// The error of a file that is kept unread; a size past the limit gets a reason of its own.
ConfigStoreError keptUnreadFile(const fs::path& file, int errorNumber) {
    // Both the size check before opening and a failed read arrive here with EFBIG, so the user
    // sees the same reason either way. The text repeats the value of `maxFileSize` and has to
    // change with it.
    if (errorNumber == EFBIG) {
        return ConfigStoreError::unreadableFileKept(file, errorNumber, "it is larger than 16 MiB");
    }
    return ConfigStoreError::unreadableFileKept(file, errorNumber);
}

// What keeps a file from being read at all, judged before it is opened.
std::optional<ConfigStoreError> refusalToRead(const fs::path& file, const struct stat& status) {
    // Directories are tested first to get the system's own text for EISDIR; the check below would
    // call them only "not a regular file".
    if (S_ISDIR(status.st_mode)) {
        return ConfigStoreError::unreadableFileKept(file, EISDIR);
    }
    // A named pipe blocks the read until someone writes, a device such as /dev/zero never ends.
    if (!S_ISREG(status.st_mode)) {
        return ConfigStoreError::unreadableFileKept(file, EINVAL, "it is not a regular file");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > ConfigStore::maxFileSize) {
        return keptUnreadFile(file, EFBIG);
    }
    return std::nullopt;
}

// The key of the first number that is not finite; the writer would put null there, which reads back
// as a default and silently loses the setting.
std::optional<std::string> firstNonFiniteNumberKey(const json::Json& value, const std::string& key) {
    // `key` names the member the value was found under. An array passes its own key on to its
    // elements, so in {"a": {"b": [1, inf]}} the answer is "b", not an index or the whole path.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return key;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (auto found = firstNonFiniteNumberKey(it.value(), it.key())) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (const json::Json& element : value) {
            if (auto found = firstNonFiniteNumberKey(element, key)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Gives an unnamed file (O_TMPFILE) the name `prefix` and six random characters, passing over names
// other files hold. Empty when it cannot be linked (no /proc), so the caller writes a named file.
std::string linkedUnderFreshName(int fd, const std::string& prefix) {
    const std::string source = "/proc/self/fd/" + number::formatInteger(fd);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = prefix + Uuid::random().toString().substr(0, 6);
        // The entry under /proc/self/fd is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link
        // the open file and not that entry itself.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return name;
        }
        // Only a taken name is worth another try; other errors would come back for the next name
        // too.
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// Takes each member that did not read out of the unknown member it lies in (it stays in the copy kept
// beside); one that lies in none is a setting this program reads: it stood as null, so it took its
// default, and it is named in `resetKeys` unless the repair of its section names it already.
std::vector<std::string> leaveOutUnreadable(const std::vector<std::vector<std::string>>& unreadable,
                                            std::vector<json::DecodeRepairs::UnknownMember>& unknown,
                                            std::vector<std::string>& resetKeys) {
    std::vector<std::string> leftOut;
    for (const std::vector<std::string>& path : unreadable) {
        std::string keyPath;
        for (const std::string& key : path) {
            keyPath = json::joinedKeyPath(keyPath, key);
        }
        // Finds the unknown member whose own key path is the whole `path` or its beginning. The
        // unreadable paths hold object keys alone, so a member lying inside an array element is
        // never matched.
        const auto holder = std::find_if(unknown.begin(), unknown.end(), [&path](const auto& member) {
            std::vector<std::string> keys;
            for (const auto& step : member.place) {
                if (step.isElement) {
                    return false;
                }
                keys.push_back(step.key);
            }
            keys.push_back(member.key);
            return keys.size() <= path.size() && std::equal(keys.begin(), keys.end(), path.begin());
        });
        if (holder == unknown.end()) {
            // A reset key covers itself and what lies below it: "translate" covers
            // "translate.engine" but not "translateMore", because the next character must be '.'
            // or '['. Reading that character stays in range, since a path that starts with `reset`
            // and differs from it is longer.
            const bool named = std::ranges::any_of(resetKeys, [&keyPath](const std::string& reset) {
                return keyPath == reset || (keyPath.starts_with(reset) &&
                                            (keyPath[reset.size()] == '.' || keyPath[reset.size()] == '['));
            });
            if (!named) {
                resetKeys.push_back(std::move(keyPath));
            }
            continue;
        }
        // Counts the keys of `path` used up by the holder: those of its place and its own. For the
        // path extra, a, b with "extra" unknown at the top level, the depth is 1; the walk below
        // goes from the value of "extra" into "a" and then erases "b".
        const std::size_t depth = holder->place.size() + 1;
        // The unknown member itself is what did not read, so all of it goes and no save writes it
        // back.
        if (depth == path.size()) {
            unknown.erase(holder);
        } else {
            json::Json* value = &holder->value;
            for (std::size_t k = depth; value != nullptr && k + 1 < path.size(); ++k) {
                // A step that is missing or is no object ends the walk with null. Nothing is
                // erased then, but the path is still reported as left out.
                const auto inner = value->is_object() ? value->find(path[k]) : value->end();
                value = inner != value->end() ? &*inner : nullptr;
            }
            if (value != nullptr && value->is_object()) {
                value->erase(path.back());
            }
        }
        leftOut.push_back(std::move(keyPath));
    }
    return leftOut;
}

// ENOTDIR means that a parent in the path is no folder, so no settings file can be there either.
bool isMissing(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

// A bare file name has an empty parent path, which the system calls would refuse; "." names the
// same folder.
fs::path folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool isBuiltInKind(ActionKind kind) {
    return kind != ActionKind::custom;
}

// Keeps the first entry for each built-in kind in the user's order, then adds the missing ones
// from the defaults, then those the defaults do not list. Custom entries are dropped. With
// built-in kinds A, B and C and defaults A, B, the order C, custom, C becomes C, A, B.
std::vector<ActionPreference> normalizedActionOrder(const std::vector<ActionPreference>& order) {
    // Indexed by the number of the kind, so each ActionKind must have a value below the number of
    // cases.
    std::array<bool, allCases<ActionKind>().size()> taken{};
    const auto isTaken = [&taken](ActionKind kind) -> bool& { return taken[static_cast<std::size_t>(kind)]; };
    std::vector<ActionPreference> result;
    for (const ActionPreference& preference : order) {
        if (isBuiltInKind(preference.id) && !isTaken(preference.id)) {
            isTaken(preference.id) = true;
            result.push_back(preference);
        }
    }
    const auto& defaults = ActionPreference::defaultOrder();
    for (const ActionPreference& preference : defaults) {
        if (isBuiltInKind(preference.id) && !isTaken(preference.id)) {
            isTaken(preference.id) = true;
            result.push_back(preference);
        }
    }
    for (const ActionKind kind : allCases<ActionKind>()) {
        if (!isBuiltInKind(kind) || isTaken(kind)) {
            continue;
        }
        bool enabled = true;
        for (const ActionPreference& preference : defaults) {
            if (preference.id == kind) {
                enabled = preference.enabled;
                break;
            }
        }
        isTaken(kind) = true;
        result.push_back(ActionPreference{kind, enabled});
    }
    return result;
}

}  // namespace

ConfigStoreError ConfigStoreError::unsupportedSchemaVersion(std::int64_t version) {
    return ConfigStoreError(Kind::unsupportedSchemaVersion,
                            "Unsupported Glimmet config schema version: " + number::formatInteger(version) +
                                " (supported: 1..." + number::formatInteger(AppConfig::currentSchemaVersion) +
                                ").",
                            version, 0);
}

// The reason is set into the middle of a sentence, so callers pass it without a capital or a full
// stop.
ConfigStoreError ConfigStoreError::invalidData(const std::string& reason) {
    return ConfigStoreError(Kind::invalidData, "The Glimmet settings could not be read: " + reason + ".", 0,
                            0);
}

ConfigStoreError ConfigStoreError::unreadableFileKept(const fs::path& file, int errorNumber) {
    return unreadableFileKept(file, errorNumber, describeErrno(errorNumber));
}

ConfigStoreError ConfigStoreError::unreadableFileKept(const fs::path& file, int errorNumber,
                                                      std::string_view reason) {
    return ConfigStoreError(Kind::unreadableFileKept,
                            "The Glimmet settings file " + file.string() + " could not be read (" +
                                std::string(reason) +
                                "). It is kept as it is, and settings are not saved until it can be read.",
                            0, errorNumber);
}

// `operation` follows "Could not" and stands before the path, so it has to be a verb phrase such
// as "replace" or "flush the settings folder".
ConfigStoreError ConfigStoreError::fileSystem(std::string_view operation, const fs::path& path,
                                              int errorNumber) {
    return ConfigStoreError(
        Kind::fileSystem,
        "Could not " + std::string(operation) + " " + path.string() + ": " + describeErrno(errorNumber) + ".",
        0, errorNumber);
}

ConfigStoreError ConfigStoreError::unencodableValue(std::string_view key) {
    return ConfigStoreError(
        Kind::unencodableValue,
        "The Glimmet settings could not be written: " + std::string(key) + " is not a finite number.", 0, 0);
}

// After this `system_` has every call, so the methods use it without checking, and it can be
// handed to ConfigBackups, which requires that.
ConfigStore::ConfigStore(fs::path fileURL, ConfigStoreSystem system)
    : fileURL_(std::move(fileURL)), system_(config_files::withRealCalls(std::move(system), maxFileSize)) {}

ConfigStore::Environment ConfigStore::processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        // A variable set to nothing counts as not set.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::string(value);
        }
        if (std::strcmp(name, "HOME") != 0) {
            return std::nullopt;
        }
        // No $HOME: the password database still knows the home folder.
        std::vector<char> buffer(16 * 1024);
        passwd entry{};
        passwd* found = nullptr;
        // The lookup also returns 0 when the user has no entry; only `found` tells the two apart.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && *found->pw_dir != '\0') {
            // `pw_dir` points into `buffer`, which goes away on return, so the text is copied.
            return std::string(found->pw_dir);
        }
        return std::nullopt;
    };
}

// With XDG_CONFIG_HOME "/cfg" the result is /cfg/Glimmet/config.json. With "cfg" it is ignored,
// and HOME "/home/me" gives /home/me/.config/Glimmet/config.json. Without a home the base is
// /.config.
fs::path ConfigStore::defaultFileURL(const Environment& environment) {
    fs::path base;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        base = *xdg;
    } else {
        const auto home = environment("HOME");
        base = fs::path(home && !home->empty() ? *home : std::string("/")) / ".config";
    }
    return base / "Glimmet" / "config.json";
}

AppConfig ConfigStore::load() {
    const std::lock_guard guard(lock_);
    // Cleared before the first return, so that a load ending early does not report what an earlier
    // one found.
    lastLoadBackup_.reset();
    lastLoadResetKeys_.clear();
    lastLoadDuplicateKeys_.clear();
    lastLoadLeftOutKeys_.clear();
    struct stat status {};
    if (::stat(fileURL_.c_str(), &status) != 0) {
        const int error = errno;
        // A missing file has nothing to protect, so the next save may create it. Another failure
        // of stat says nothing about the content, and the file counts as kept.
        if (isMissing(error)) {
            keptFileError_.reset();
        } else {
            keptFileError_ = ConfigStoreError::unreadableFileKept(fileURL_, error);
        }
        return normalize(AppConfig::defaultConfig());
    }
    if (auto refusal = refusalToRead(fileURL_, status)) {
        keptFileError_ = std::move(refusal);
        return normalize(AppConfig::defaultConfig());
    }
    // A read may fail without setting errno. Starting from 0 keeps an old number out of the
    // message; EIO stands in when none was set.
    errno = 0;
    const std::optional<std::string> bytes = system_.readFile(fileURL_);
    if (!bytes) {
        // Left in place, and remembered so the first save does not replace it with the defaults.
        keptFileError_ = keptUnreadFile(fileURL_, errno != 0 ? errno : EIO);
        return normalize(AppConfig::defaultConfig());
    }
    // Once the bytes are in memory the file no longer blocks saves, whether or not they decode.
    keptFileError_.reset();
    const ConfigBackups backups(folderOf(fileURL_), system_);
    try {
        // `read` takes no lock and touches no field, so it can run while `lock_` is held.
        Reading reading = read(*bytes);
        if (!reading.resetKeys.empty() || !reading.duplicateKeys.empty() || !reading.leftOutKeys.empty()) {
            // The file stays in place until the next save; the copy keeps what the user wrote.
            lastLoadBackup_ = backups.keepCopy(*bytes);
            lastLoadResetKeys_ = std::move(reading.resetKeys);
            lastLoadDuplicateKeys_ = std::move(reading.duplicateKeys);
            lastLoadLeftOutKeys_ = std::move(reading.leftOutKeys);
        }
        unknownMembers_ = std::move(reading.unknownMembers);
        return std::move(reading.config);
    } catch (const ConfigStoreError&) {
        // Reached for bytes that hold no settings object and for another schema version: the whole
        // file goes aside, not a copy of it.
        lastLoadBackup_ = backups.moveAside(fileURL_, *bytes);
        return normalize(AppConfig::defaultConfig());
    }
}

// The getters return copies made under the lock, so a load on another thread cannot change a
// result the caller holds.
std::vector<std::string> ConfigStore::lastLoadResetKeys() const {
    const std::lock_guard guard(lock_);
    return lastLoadResetKeys_;
}

std::vector<std::string> ConfigStore::lastLoadDuplicateKeys() const {
    const std::lock_guard guard(lock_);
    return lastLoadDuplicateKeys_;
}

std::vector<std::string> ConfigStore::lastLoadLeftOutKeys() const {
    const std::lock_guard guard(lock_);
    return lastLoadLeftOutKeys_;
}

std::optional<fs::path> ConfigStore::lastLoadBackup() const {
    const std::lock_guard guard(lock_);
    return lastLoadBackup_;
}

std::optional<ConfigStoreError> ConfigStore::keptFileError() const {
    const std::lock_guard guard(lock_);
    return keptFileError_;
}

// The strict way in, used by imports: no salvage, and duplicate keys are not reported.
json::Json ConfigStore::parsedObject(std::string_view bytes) {
    if (bytes.size() > maxFileSize) {
        throw ConfigStoreError::invalidData("the data is larger than 16 MiB");
    }
    std::optional<json::Json> parsed = json::parse(bytes, maxNestingDepth);
    if (!parsed) {
        throw ConfigStoreError::invalidData("the data is not JSON");
    }
    if (!parsed->is_object()) {
        throw ConfigStoreError::invalidData("the data is not a JSON object");
    }
    return std::move(*parsed);
}

// The repairing counterpart of `importJSON`. It parses the bytes whole or, failing that, salvages
// the members that do read, and then decodes with defaults for the values that do not fit.
ConfigStore::Reading ConfigStore::read(std::string_view bytes) const {
    if (bytes.size() > maxFileSize) {
        throw ConfigStoreError::invalidData("the data is larger than 16 MiB");
    }
    Reading reading;
    json::Json parsed;
    std::vector<std::vector<std::string>> unreadable;
    if (std::optional<json::Json> whole = json::parse(bytes, maxNestingDepth, &reading.duplicateKeys)) {
        if (!whole->is_object()) {
            throw ConfigStoreError::invalidData("the data is not a JSON object");
        }
        parsed = std::move(*whole);
    } else if (std::optional<json::SalvagedObject> salvaged = json::salvageObject(bytes, maxNestingDepth)) {
        parsed = std::move(salvaged->object);
        // Replaces whatever the failed parse may have noted, so that a key is not reported from
        // both attempts.
        reading.duplicateKeys = std::move(salvaged->duplicateKeys);
        unreadable = std::move(salvaged->unreadableMembers);
    } else {
        throw ConfigStoreError::invalidData("the data is not JSON");
    }
    // The decoder is not handed this object, yet its findings are read afterwards, so it must
    // exist before `decodeJson` runs.
    const json::DecodeRepairs repairs;
    // Only an object fails to decode while repairing, and it was checked above.
    decodeJson(parsed, reading.config);
    // Checked before anything is normalised or reported: values decoded under another schema could
    // mean something else here.
    if (reading.config.schemaVersion != AppConfig::currentSchemaVersion) {
        throw ConfigStoreError::unsupportedSchemaVersion(reading.config.schemaVersion);
    }
    reading.config = normalize(std::move(reading.config));
    reading.resetKeys = repairs.paths();
    reading.unknownMembers = repairs.unknownMembers();
    // Comes last because it edits both lists filled just above: it takes unreadable parts out of
    // the unknown members and adds to the reset keys.
    reading.leftOutKeys = leaveOutUnreadable(unreadable, reading.unknownMembers, reading.resetKeys);
    return reading;
}

// Stops at the first value that does not fit instead of repairing it, and changes nothing in the
// store, so it needs no lock. The caller gets the record and has to save it.
AppConfig ConfigStore::importJSON(std::string_view bytes) const {
    const json::Json parsed = parsedObject(bytes);
    AppConfig config;
    const json::DecodeFailurePath failure;
    if (!decodeJson(parsed, config)) {
        // No path was recorded when the failure belongs to no named setting.
        if (failure.path().empty()) {
            throw ConfigStoreError::invalidData("a setting has a value of the wrong type");
        }
        throw ConfigStoreError::invalidData("the setting " + failure.path() +
                                            " is missing or has a value of the wrong type");
    }
    if (config.schemaVersion != AppConfig::currentSchemaVersion) {
        throw ConfigStoreError::unsupportedSchemaVersion(config.schemaVersion);
    }
    return normalize(std::move(config));
}

std::string ConfigStore::exportJSON(const AppConfig& config) const {
    const std::lock_guard guard(lock_);
    return encodedBytes(config);
}

// Reads `unknownMembers_`, so the caller must hold `lock_`. `exportJSON` and `save` both come
// through here, which keeps their bytes the same.
std::string ConfigStore::encodedBytes(const AppConfig& config) const {
    json::Json encoded = encodeJson(config);
    // Only the program's own settings are searched, before the unknown members are put back.
    // "settings" would be named only if the top value itself were a number.
    if (const auto key = firstNonFiniteNumberKey(encoded, "settings")) {
        throw ConfigStoreError::unencodableValue(*key);
    }
    json::DecodeRepairs::restoreUnknown(encoded, unknownMembers_);
    return json::dumpPretty(encoded);
}

void ConfigStore::save(const AppConfig& config) {
    const std::lock_guard guard(lock_);
    if (keptFileError_) {
        struct stat status {};
        // A kept file that was removed since the load has nothing left to lose, so the save goes
        // on. lstat looks at the name itself: a link whose target is gone still counts as there.
        const bool gone = ::lstat(fileURL_.c_str(), &status) != 0 && errno == ENOENT;
        if (!gone) {
            throw *keptFileError_;
        }
    }
    // Encoding comes before any work on disk, so a number that is not finite throws before a
    // folder or file is created.
    const std::string bytes = encodedBytes(config);
    createFolder(folderOf(fileURL_));
    writeAtomically(saveTarget(), bytes);
    keptFileError_.reset();
}

fs::path ConfigStore::saveTarget() const {
    // A settings file linked from a dotfiles folder stays a link: the save replaces the file it names.
    fs::path path = fileURL_;
    // Bounds the walk, since links that point at each other would never end; after 40 hops it
    // fails with ELOOP, as the system does for such a path.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        // A name that does not exist ends the walk as well, so a link to a file not yet there
        // makes the save create that file.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            throw ConfigStoreError::fileSystem("follow the link", path, error.value());
        }
        // A relative target counts from the folder of the link, not from the working directory:
        // /cfg/config.json linked to dots/c.json gives /cfg/dots/c.json.
        path = target.is_absolute() ? target : folderOf(path) / target;
    }
    throw ConfigStoreError::fileSystem("follow the link", fileURL_, ELOOP);
}

// Brings a decoded record into the state the program expects: lists that are not empty, an active
// target that exists and an interval within 1 to 720 hours. Results of `load`, `read` and
// `importJSON` all pass through it; `save` writes what it is given.
AppConfig ConfigStore::normalize(AppConfig config) {
    config.actionOrder = normalizedActionOrder(config.actionOrder);
    if (config.searchEngines.empty()) {
        config.searchEngines = SearchEngineConfig::defaultPresets();
    }
    auto& askAI = config.ai.askAI;
    if (askAI.targets.empty()) {
        askAI.targets = AskAITargetConfig::defaultPresets();
    }
    bool activeFound = false;
    for (const auto& target : askAI.targets) {
        activeFound = activeFound || target.id == askAI.activeTargetID;
    }
    // An active id that names a target is kept even if that target is disabled. Otherwise the
    // first enabled target is taken, or the first of all when none is enabled. `front()` relies on
    // the presets above not being empty.
    if (!activeFound) {
        askAI.activeTargetID = askAI.targets.front().id;
        for (const auto& target : askAI.targets) {
            if (target.enabled) {
                askAI.activeTargetID = target.id;
                break;
            }
        }
    }
    // Too small and too large are treated differently: 0 or -5 becomes the default, while 1000
    // becomes 720.
    if (config.updateCheckIntervalHours < 1) {
        config.updateCheckIntervalHours = AppConfig::defaultConfig().updateCheckIntervalHours;
    } else if (config.updateCheckIntervalHours > 720) {
        config.updateCheckIntervalHours = 720;
    }
    return config;
}

// Creates the missing parents first by calling itself: for /a/b/c with only /a there, /a/b is made
// and then /a/b/c. Folders that exist keep their permissions.
void ConfigStore::createFolder(const fs::path& folder) const {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            throw ConfigStoreError::fileSystem("create the settings folder", folder, ENOTDIR);
        }
        return;
    }
    if (errno != ENOENT) {
        throw ConfigStoreError::fileSystem("create the settings folder", folder, errno);
    }
    const fs::path parent = folder.parent_path();
    // The root is its own parent and a bare relative name has an empty one; both end the
    // recursion.
    if (!parent.empty() && parent != folder) {
        createFolder(parent);
    }
    // Settings are private to the user.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int error = errno;
        // Another process may have made the folder between the stat and the mkdir; that is as good
        // as making it here.
        if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            return;
        }
        throw ConfigStoreError::fileSystem("create the settings folder", folder, error);
    }
}

// The order carries the guarantee: write, flush, close, rename, flush the folder. Until the rename
// the target keeps its old content, and a failure before it throws and leaves only the temporary
// file to remove.
void ConfigStore::writeAtomically(const fs::path& target, std::string_view bytes) const {
    // Same folder as the target, so the rename never crosses filesystems.
    const fs::path folder = folderOf(target);
    // For /cfg/config.json this is "/cfg/.config.json.tmp-", to which six characters are added.
    const std::string prefix = (folder / ("." + target.filename().string() + ".tmp-")).string();
    // The name a temporary file holds once the save gave it one; only that file is ever removed.
    std::string temporary;
    bool renamed = false;
    // Holds references, so it sees the name and the flag as they stand when the function ends, by
    // return or by exception. An empty name means there is nothing to remove.
    struct RemoveUnlessRenamed {
        const std::string& path;
        const bool& renamed;
        ~RemoveUnlessRenamed() {
            if (!renamed && !path.empty()) {
                const int saved = errno;
                ::unlink(path.c_str());
                errno = saved;
            }
        }
    } cleanup{temporary, renamed};

    const auto writeAndFlush = [&](const UniqueFd& fd, const std::string& shownName) {
        if (!config_files::writeAll(system_, fd.get(), bytes)) {
            throw ConfigStoreError::fileSystem("write", shownName, errno);
        }
        // On disk before it takes the settings file's name: a crash leaves the old or the new file whole.
        if (system_.fsync(fd.get()) != 0) {
            throw ConfigStoreError::fileSystem("flush", shownName, errno);
        }
    };

    // Unnamed while it is written, so that a crash leaves nothing behind; then linked under a name
    // no other file holds (a link never replaces one).
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Not every filesystem supports O_TMPFILE; an invalid descriptor leads to the named file
    // below.
    if (fd.valid()) {
        writeAndFlush(fd, prefix + "XXXXXX");
        temporary = linkedUnderFreshName(fd.get(), prefix);
        // The bytes were written but could not be given a name. Dropping the descriptor frees the
        // unnamed file, and the write starts again with a named one.
        if (temporary.empty()) {
            fd = UniqueFd();
        }
    }
    if (temporary.empty()) {
        // No unnamed files here: mkstemp makes a name no other file holds.
        std::string name = prefix + "XXXXXX";
        // The call overwrites the six X in place, so `name` needs a buffer it can write to. The
        // file is created for this user alone, like the unnamed one.
        fd = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd.valid()) {
            throw ConfigStoreError::fileSystem("create a temporary settings file in", folder, errno);
        }
        // Set before the write, so that a write that fails does not leave its partial file behind.
        temporary = std::move(name);
        writeAndFlush(fd, temporary);
    }
    // Closed here and not by the destructor because a close can still report a failed write, which
    // must stop the rename.
    if (fd.close() != 0) {
        throw ConfigStoreError::fileSystem("write", temporary, errno);
    }
    if (system_.rename(temporary.c_str(), target.c_str()) != 0) {
        throw ConfigStoreError::fileSystem("replace", target, errno);
    }
    // The temporary name no longer exists after the rename. Without the flag the cleanup would
    // unlink a name that another file could have taken since.
    renamed = true;

    // The rename itself is durable only once the folder is flushed.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        throw ConfigStoreError::fileSystem("flush the settings folder", folder, errno);
    }
    // Some filesystems cannot flush a folder and answer EINVAL; that does not fail the save.
    if (system_.fsync(directory.get()) != 0 && errno != EINVAL) {
        throw ConfigStoreError::fileSystem("flush the settings folder", folder, errno);
    }
}

}  // namespace glimmet
