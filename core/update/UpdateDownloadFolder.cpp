/*
 * Chooses, creates and closes off the folder that receives update packages. location only computes
 * a path; prepare creates what is missing and checks the last two levels; makeAttemptFolder then
 * adds a fresh subfolder for one download and expects a folder that prepare has returned. Failed
 * checks and system calls leave through fail as UnsafeFolderError.
 */
#include "core/update/UpdateDownloadFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Uuid.h"

namespace glimmet::UpdateDownloadFolder {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivate = 0700;

[[noreturn]] void fail(const fs::path& folder, const std::string& reason) {
    throw UnsafeFolderError("Update download folder cannot be used: " + folder.string() + " (" + reason +
                            ")");
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// Opens without following a final link, then checks what was opened, so a swap between the
// check and the change cannot redirect the change.
void secure(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fail(folder,
             error == ELOOP || error == ENOTDIR ? "not a folder or a symbolic link" : systemReason(error));
    }
    struct stat info {};
    const bool statOk = ::fstat(fd, &info) == 0;
    // errno is saved at once because the close below may overwrite it.
    const int statError = errno;
    if (!statOk) {
        ::close(fd);
        fail(folder, systemReason(statError));
    }
    if (!S_ISDIR(info.st_mode)) {
        ::close(fd);
        fail(folder, "not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        fail(folder, "owned by another user");
    }
    // The mode changes only when group or others hold some permission: 0755 & 077 leaves 055, so
    // the folder becomes 0700, while 0700 gives 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, kPrivate) != 0) {
        const int error = errno;
        ::close(fd);
        fail(folder, systemReason(error));
    }
    ::close(fd);
}

void makeFolder(const fs::path& folder) {
    // EEXIST is accepted because another process may create the folder between prepare's lstat and
    // this call.
    if (::mkdir(folder.c_str(), kPrivate) != 0 && errno != EEXIST) {
        fail(folder, systemReason(errno));
    }
}

}  // namespace

std::filesystem::path location(std::optional<std::string_view> xdgCacheHome,
                               const std::filesystem::path& homeDirectory) {
    fs::path cache;
    if (xdgCacheHome) {
        const fs::path candidate(std::string(unicode::trimWhitespaceAndNewlines(*xdgCacheHome)));
        if (candidate.is_absolute()) {
            cache = candidate;
        }
    }
    if (cache.empty()) {
        cache = homeDirectory / ".cache";
    }
    return cache / "Glimmet" / "updater";
}

std::filesystem::path prepare(const std::filesystem::path& folder) {
    // "/a/../b" normalises to "/b" and is refused, so the walk below never meets a ".." component.
    if (!folder.is_absolute() || folder.lexically_normal() != folder) {
        fail(folder, "not an absolute, normal path");
    }
    // Create from the top down so that every new folder starts private.
    fs::path partial;
    for (const fs::path& component : folder) {
        partial /= component;
        if (partial == partial.root_path()) {
            continue;
        }
        struct stat info {};
        if (::lstat(partial.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                fail(partial, systemReason(errno));
            }
            makeFolder(partial);
        }
    }
    // For ~/.cache/Glimmet/updater these two calls cover Glimmet and updater; .cache itself keeps
    // its owner and mode.
    secure(folder.parent_path());
    secure(folder);
    return folder;
}

std::filesystem::path makeAttemptFolder(const std::filesystem::path& preparedFolder) {
    const fs::path attempt = preparedFolder / Uuid::random().toString();
    // Unlike makeFolder, an existing name is an error here, which is what makes the folder certain
    // to be new.
    if (::mkdir(attempt.c_str(), kPrivate) != 0) {
        fail(attempt, systemReason(errno));
    }
    return attempt;
}

}  // namespace glimmet::UpdateDownloadFolder
