/*
 * Gives the settings store its file operations: a bounded read, a full write, a flushed copy and a
 * move that never overwrites. withRealCalls fills the gaps in a ConfigStoreSystem, and writeAll
 * and copyWithoutReplacing then go through its functions, so both need one whose write and fsync
 * are set. Failures come back as an empty or false result.
 */
#include "core/config/ConfigStoreSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/support/UniqueFd.h"

namespace glimmet::config_files {
namespace {

// A plain rename would replace a backup already at `to`. Filesystems without RENAME_NOREPLACE get a
// hard link, which fails on an existing name just the same.
int moveWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these three errors suggest that the flag is unsupported. Others, such as EEXIST for a
    // taken name, are the final answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return -1;
    }
    if (::link(from, to) != 0) {
        return -1;
    }
    // If the old name cannot be removed, the new link goes again, so the file does not stay under
    // two names. errno is saved because the second unlink may overwrite it.
    if (::unlink(from) != 0) {
        const int saved = errno;
        ::unlink(to);
        errno = saved;
        return -1;
    }
    return 0;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    // Never blocks: a named pipe put in the file's place would otherwise hang the start for good.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return std::nullopt;
    }
    // Asked of the open descriptor, not the path, so the answer concerns the very file that is
    // read below.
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
        if (bytes.size() > limit) {
            // A file of exactly `limit` bytes passes. The test follows the append, so `bytes` can
            // exceed the limit by at most one buffer before the read gives up.
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

ConfigStoreSystem withRealCalls(ConfigStoreSystem system, std::size_t readLimit) {
    if (!system.now) {
        system.now = &Date::now;
    }
    if (!system.randomUuid) {
        system.randomUuid = &Uuid::random;
    }
    if (!system.readFile) {
        system.readFile = [readLimit](const std::filesystem::path& path) {
            return readRegularFile(path, readLimit);
        };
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

bool writeAll(const ConfigStoreSystem& system, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = system.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Zero bytes written is no progress and would repeat forever. It sets no errno, so one is
        // supplied.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool copyWithoutReplacing(const ConfigStoreSystem& system, std::string_view bytes,
                          const std::filesystem::path& to) {
    UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return false;
    }
    // The order matters: fsync covers only what has been written, and close can still report an
    // error. The first failure skips the rest and removes the file.
    if (!writeAll(system, fd.get(), bytes) || system.fsync(fd.get()) != 0 || fd.close() != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

}  // namespace glimmet::config_files
