/*
 * Keeps the settings as JSON in one file. A save encodes the record, writes it to a temporary file
 * beside the real one, syncs it and renames it into place, so the real file holds either the old
 * settings or the new ones. Loading falls back to the defaults where importJSON throws for the
 * same bytes. One mutex keeps load and save apart, while export and import touch no file and take
 * no lock.
 */
#include "app/coordinator/SettingsFileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/support/JsonFields.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

UserFacingError fileError(const std::string& operation, const std::filesystem::path& path, int error) {
    return UserFacingError("Could not " + operation + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

AppConfig SettingsFileStore::load() {
    const std::lock_guard guard(lock_);
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return AppConfig::defaultConfig();
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    try {
        return importJSON(bytes.str());
    } catch (const std::exception&) {
        // The unreadable file stays as it is until the next save replaces it.
        return AppConfig::defaultConfig();
    }
}

void SettingsFileStore::save(const AppConfig& config) {
    const std::lock_guard guard(lock_);
    const std::string bytes = exportJSON(config);
    const auto folder = file_.parent_path();
    // A folder that could not be made shows up as the failure of the open below.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // In the same folder, so that the rename stays within one file system.
    const auto temporary = folder / (file_.filename().string() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw fileError("write", temporary, errno);
    }
    std::size_t written = 0;
    // A write may take only part: if 4096 of 5000 bytes go out, the next round offers the
    // remaining 904.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw fileError("write", temporary, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the real name on
    // incomplete data.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        throw fileError("write", temporary, errno);
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        throw fileError("replace", file_, errno);
    }
}

std::string SettingsFileStore::exportJSON(const AppConfig& config) const {
    return json::dumpPretty(encodeJson(config));
}

AppConfig SettingsFileStore::importJSON(std::string_view bytes) const {
    const auto parsed = json::parse(bytes);
    AppConfig config;
    if (!parsed || !decodeJson(*parsed, config)) {
        throw UserFacingError("The settings data could not be read.");
    }
    // Only an exact match passes: an older version is refused like a newer one.
    if (config.schemaVersion != AppConfig::currentSchemaVersion) {
        throw UserFacingError("The settings data has an unsupported schema version.");
    }
    return config;
}

}  // namespace glimmet
