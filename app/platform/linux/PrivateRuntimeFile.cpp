/*
 * Writes contents to a newly named file in a folder closed to other users and returns its path.
 * write() picks the folder, first the runtime one and then one under the temporary folder, and
 * writeIn() checks it and creates the file. A failure in the first folder, of whatever kind, leads
 * on to the second. On success the file stays until someone else removes it.
 */
#include "app/platform/linux/PrivateRuntimeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace glimmet::PrivateRuntimeFile {
namespace {

namespace fs = std::filesystem;

// Not a link, ours, and closed to group and others.
bool isPrivateFolder(const fs::path& folder) {
    // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask refuses every
    // group and other bit: 0700 passes, 0750 leaves 050 and fails.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write() may take only part of the data: the loop drops what was taken and goes on with
        // the rest, and starts again after a signal.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<std::string> writeIn(const fs::path& folder, const std::string& contents) {
    if (!isPrivateFolder(folder)) {
        return std::nullopt;
    }
    // mkostemp replaces the X's in place, so path holds the real name afterwards.
    std::string path = (folder / "glimmet-command-XXXXXX").string();
    // mkstemp creates the file 0600 and exclusively.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const bool written = writeAll(fd, contents) && ::fchmod(fd, 0600) == 0;
    // close() stands first so that it runs even after a failed write; any failure then removes the
    // file instead of leaving half of it.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> write(const std::string& contents) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        if (auto path = writeIn(runtime, contents)) {
            return path;
        }
    }
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error) / ("glimmet-" + std::to_string(::geteuid()));
    if (error) {
        return std::nullopt;
    }
    // An existing folder of that name must pass the same checks: another user may have made it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    return writeIn(folder, contents);
}

}  // namespace glimmet::PrivateRuntimeFile
