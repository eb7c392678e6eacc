#include "app/platform/linux/SettingsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace glimmet::SettingsFolder {
namespace {

// Settings and keys are the user's alone: a folder of ours that others may enter is closed to them.
bool isPrivateDirectory(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    if ((status.st_mode & 077) != 0 && status.st_uid == ::getuid()) {
        ::chmod(folder.c_str(), 0700);
    }
    return true;
}

}  // namespace

bool ensureExists(const std::filesystem::path& folder) {
    if (isPrivateDirectory(folder)) {
        return true;
    }
    // Parents get the usual mode; only our own folder is private.
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isPrivateDirectory(folder);
}

}  // namespace glimmet::SettingsFolder
