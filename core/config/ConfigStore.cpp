#include "core/config/ConfigStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/support/JsonFields.h"
#include "core/support/NumberFormat.h"
#include "core/support/UniqueFd.h"

namespace glimmet {

namespace fs = std::filesystem;

namespace {

std::string describeErrno(int errorNumber) {
    // The untranslated text: the core never reads the process locale.
    const char* text = ::strerrordesc_np(errorNumber);
    if (text == nullptr) {
        return "error " + number::formatInteger(errorNumber);
    }
    return text;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
    // Never blocks: a named pipe put in the file's place would otherwise hang the start for good.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > ConfigStore::maxFileSize) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

// A plain rename would replace a backup already at `to`. Filesystems without RENAME_NOREPLACE get a
// hard link, which fails on an existing name just the same.
int moveWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return -1;
    }
    if (::link(from, to) != 0) {
        return -1;
    }
    if (::unlink(from) != 0) {
        const int saved = errno;
        ::unlink(to);
        errno = saved;
        return -1;
    }
    return 0;
}

ConfigStoreSystem withRealCalls(ConfigStoreSystem system) {
    if (!system.now) {
        system.now = &Date::now;
    }
    if (!system.randomUuid) {
        system.randomUuid = &Uuid::random;
    }
    if (!system.readFile) {
        system.readFile = &readWholeFile;
    }
    if (!system.write) {
        system.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    }
    if (!system.fsync) {
        system.fsync = [](int fd) { return ::fsync(fd); };
    }
    if (!system.rename) {
        system.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    }
    if (!system.moveNoReplace) {
        system.moveNoReplace = &moveWithoutReplacing;
    }
    return system;
}

// Writes every byte or fails with errno set.
bool writeAll(const ConfigStoreSystem& system, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = system.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Copies to a name that must not exist yet; a partial copy is removed again.
bool copyWithoutReplacing(const ConfigStoreSystem& system, std::string_view bytes, const fs::path& to) {
    UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return false;
    }
    if (!writeAll(system, fd.get(), bytes) || system.fsync(fd.get()) != 0 || fd.close() != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

// The error of a file that is kept unread; a size past the limit gets a reason of its own.
ConfigStoreError keptUnreadFile(const fs::path& file, int errorNumber) {
    if (errorNumber == EFBIG) {
        return ConfigStoreError::unreadableFileKept(file, errorNumber, "it is larger than 16 MiB");
    }
    return ConfigStoreError::unreadableFileKept(file, errorNumber);
}

// What keeps a file from being read at all, judged before it is opened.
std::optional<ConfigStoreError> refusalToRead(const fs::path& file, const struct stat& status) {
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

// The temporary files of a save in `folder` for the file named `name`: ".NAME.tmp-" and six characters.
bool isTemporaryFileName(std::string_view candidate, std::string_view name) {
    const std::string prefix = "." + std::string(name) + ".tmp-";
    return candidate.size() == prefix.size() + 6 && candidate.substr(0, prefix.size()) == prefix;
}

// The key of the first number that is not finite; the writer would put null there, which reads back
// as a default and silently loses the setting.
std::optional<std::string> firstNonFiniteNumberKey(const json::Json& value, const std::string& key) {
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

bool isMissing(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

fs::path folderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool isBuiltInKind(ActionKind kind) {
    return kind != ActionKind::custom;
}

std::vector<ActionPreference> normalizedActionOrder(const std::vector<ActionPreference>& order) {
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

ConfigStore::ConfigStore(fs::path fileURL, ConfigStoreSystem system)
    : fileURL_(std::move(fileURL)), system_(withRealCalls(std::move(system))) {}

ConfigStore::Environment ConfigStore::processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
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
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && *found->pw_dir != '\0') {
            return std::string(found->pw_dir);
        }
        return std::nullopt;
    };
}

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
    lastLoadBackup_.reset();
    lastLoadResetKeys_.clear();
    struct stat status {};
    if (::stat(fileURL_.c_str(), &status) != 0) {
        const int error = errno;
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
    errno = 0;
    const std::optional<std::string> bytes = system_.readFile(fileURL_);
    if (!bytes) {
        // Left in place, and remembered so the first save does not replace it with the defaults.
        keptFileError_ = keptUnreadFile(fileURL_, errno != 0 ? errno : EIO);
        return normalize(AppConfig::defaultConfig());
    }
    keptFileError_.reset();
    try {
        Reading reading = read(*bytes);
        if (!reading.resetKeys.empty()) {
            // The file stays in place until the next save; the copy keeps what the user wrote.
            const fs::path backup = backupURL();
            if (copyWithoutReplacing(system_, *bytes, backup)) {
                lastLoadBackup_ = backup;
            }
            lastLoadResetKeys_ = std::move(reading.resetKeys);
        }
        unknownMembers_ = std::move(reading.unknownMembers);
        return std::move(reading.config);
    } catch (const ConfigStoreError&) {
        lastLoadBackup_ = backupCorruptFile(*bytes);
        return normalize(AppConfig::defaultConfig());
    }
}

std::vector<std::string> ConfigStore::lastLoadResetKeys() const {
    const std::lock_guard guard(lock_);
    return lastLoadResetKeys_;
}

std::optional<fs::path> ConfigStore::lastLoadBackup() const {
    const std::lock_guard guard(lock_);
    return lastLoadBackup_;
}

std::optional<ConfigStoreError> ConfigStore::keptFileError() const {
    const std::lock_guard guard(lock_);
    return keptFileError_;
}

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

ConfigStore::Reading ConfigStore::read(std::string_view bytes) const {
    const json::Json parsed = parsedObject(bytes);
    Reading reading;
    const json::DecodeRepairs repairs;
    // Only an object fails to decode while repairing, and it was checked above.
    decodeJson(parsed, reading.config);
    if (reading.config.schemaVersion != AppConfig::currentSchemaVersion) {
        throw ConfigStoreError::unsupportedSchemaVersion(reading.config.schemaVersion);
    }
    reading.config = normalize(std::move(reading.config));
    reading.resetKeys = repairs.paths();
    reading.unknownMembers = repairs.unknownMembers();
    return reading;
}

AppConfig ConfigStore::importJSON(std::string_view bytes) const {
    const json::Json parsed = parsedObject(bytes);
    AppConfig config;
    const json::DecodeFailurePath failure;
    if (!decodeJson(parsed, config)) {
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

std::string ConfigStore::encodedBytes(const AppConfig& config) const {
    json::Json encoded = encodeJson(config);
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
        const bool gone = ::lstat(fileURL_.c_str(), &status) != 0 && errno == ENOENT;
        if (!gone) {
            throw *keptFileError_;
        }
    }
    const std::string bytes = encodedBytes(config);
    createFolder(folderOf(fileURL_));
    const fs::path target = saveTarget();
    removeStaleTemporaryFiles(target);
    writeAtomically(target, bytes);
    keptFileError_.reset();
}

fs::path ConfigStore::saveTarget() const {
    // A settings file linked from a dotfiles folder stays a link: the save replaces the file it names.
    fs::path path = fileURL_;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            throw ConfigStoreError::fileSystem("follow the link", path, error.value());
        }
        path = target.is_absolute() ? target : folderOf(path) / target;
    }
    throw ConfigStoreError::fileSystem("follow the link", fileURL_, ELOOP);
}

void ConfigStore::removeStaleTemporaryFiles(const fs::path& target) const {
    // Saves run one at a time and only in the one instance: what is there was left by a crash.
    const fs::path folder = folderOf(target);
    const std::string name = target.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& candidate = it->path();
        struct stat status {};
        if (isTemporaryFileName(candidate.filename().string(), name) &&
            ::lstat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::getuid()) {
            ::unlink(candidate.c_str());
        }
    }
}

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
    if (!activeFound) {
        askAI.activeTargetID = askAI.targets.front().id;
        for (const auto& target : askAI.targets) {
            if (target.enabled) {
                askAI.activeTargetID = target.id;
                break;
            }
        }
    }
    if (config.updateCheckIntervalHours < 1) {
        config.updateCheckIntervalHours = AppConfig::defaultConfig().updateCheckIntervalHours;
    } else if (config.updateCheckIntervalHours > 720) {
        config.updateCheckIntervalHours = 720;
    }
    return config;
}

fs::path ConfigStore::backupURL() const {
    const fs::path folder = folderOf(fileURL_);
    const double milliseconds = std::trunc(system_.now().unixSeconds() * 1000.0);
    const std::string stamp = number::formatInteger(static_cast<std::int64_t>(milliseconds));
    fs::path candidate = folder / ("config.corrupt." + stamp + ".json");
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) == 0) {
        candidate = folder / ("config.corrupt." + stamp + "-" + system_.randomUuid().toString().substr(0, 6) +
                              ".json");
    }
    return candidate;
}

std::optional<fs::path> ConfigStore::backupCorruptFile(std::string_view bytes) {
    // Failures here only lose the backup: the caller goes on with the defaults either way.
    const fs::path target = backupURL();
    if (system_.moveNoReplace(fileURL_.c_str(), target.c_str()) == 0 ||
        copyWithoutReplacing(system_, bytes, target)) {
        return target;
    }
    return std::nullopt;
}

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
    if (!parent.empty() && parent != folder) {
        createFolder(parent);
    }
    // Settings are private to the user.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            return;
        }
        throw ConfigStoreError::fileSystem("create the settings folder", folder, error);
    }
}

void ConfigStore::writeAtomically(const fs::path& target, std::string_view bytes) const {
    // Same folder as the target, so the rename never crosses filesystems.
    const fs::path folder = folderOf(target);
    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) {
        throw ConfigStoreError::fileSystem("create a temporary settings file in", folder, errno);
    }
    bool renamed = false;
    struct RemoveUnlessRenamed {
        const std::string& path;
        const bool& renamed;
        ~RemoveUnlessRenamed() {
            if (!renamed) {
                const int saved = errno;
                ::unlink(path.c_str());
                errno = saved;
            }
        }
    } cleanup{temporary, renamed};

    if (!writeAll(system_, fd.get(), bytes)) {
        throw ConfigStoreError::fileSystem("write", temporary, errno);
    }
    // On disk before it takes the settings file's name: a crash leaves the old or the new file whole.
    if (system_.fsync(fd.get()) != 0) {
        throw ConfigStoreError::fileSystem("flush", temporary, errno);
    }
    if (fd.close() != 0) {
        throw ConfigStoreError::fileSystem("write", temporary, errno);
    }
    if (system_.rename(temporary.c_str(), target.c_str()) != 0) {
        throw ConfigStoreError::fileSystem("replace", target, errno);
    }
    renamed = true;

    // The rename itself is durable only once the folder is flushed.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        throw ConfigStoreError::fileSystem("flush the settings folder", folder, errno);
    }
    if (system_.fsync(directory.get()) != 0 && errno != EINVAL) {
        throw ConfigStoreError::fileSystem("flush the settings folder", folder, errno);
    }
}

}  // namespace glimmet
