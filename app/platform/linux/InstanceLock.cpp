#include "app/platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/platform/linux/SettingsFolder.h"

namespace glimmet {

InstanceLock::Result InstanceLock::acquire() {
    if (descriptor_ >= 0) {
        return Result::acquired;
    }
    SettingsFolder::ensureExists(file_.parent_path());
    // No-follow: a link planted at the lock's name must not make us create or lock another file.
    // Non-blocking: opening a named pipe would wait for a reader.
    const int fd =
        ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        return errno == ELOOP || errno == EISDIR || errno == ENXIO ? Result::refused : Result::unavailable;
    }
    struct stat fileStatus {};
    if (::fstat(fd, &fileStatus) != 0 || !S_ISREG(fileStatus.st_mode)) {
        ::close(fd);
        return Result::refused;
    }
    int status = 0;
    do {
        status = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        const int error = errno;
        ::close(fd);
        // Only a lock held by someone else means another instance; a file system without flock
        // must not keep the program from starting at all.
        return error == EWOULDBLOCK ? Result::heldElsewhere : Result::unavailable;
    }
    descriptor_ = fd;
    return Result::acquired;
}

void InstanceLock::release() {
    if (descriptor_ < 0) {
        return;
    }
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace glimmet
