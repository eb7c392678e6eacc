#include "app/platform/linux/SettingsFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace glimmet::SettingsFolder {
bool ensureExists(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // Parents get the usual mode; only our own folder is private.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return std::filesystem::is_directory(folder, error);
}

}  // namespace glimmet::SettingsFolder
