#include "app/update/UpdateBundleSwap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateBundleSwap {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void failSwap(const std::string& what, int error) {
    throw UpdateValidationError::installExtractionFailed(what + " (" + std::strerror(error) + ")");
}

fs::path besideRoot(const fs::path& root, const std::string& suffix) {
    return root.parent_path() / ("." + root.filename().string() + suffix);
}

// first <-> second; the plain renames where an exchange is not supported. On failure both are
// as they were.
void swapNames(const fs::path& first, const fs::path& second, const fs::path& parking) {
    if (exchangeAtomically(first, second)) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        failSwap("Cannot swap the new copy into place", errno);
    }
    exchangeByRenames(first, second, parking);
}

}  // namespace

void exchangeByRenames(const fs::path& first, const fs::path& second, const fs::path& parking) {
    if (::rename(second.c_str(), parking.c_str()) != 0) {
        failSwap("Cannot move the installed copy aside", errno);
    }
    if (::rename(first.c_str(), second.c_str()) != 0) {
        const int error = errno;
        ::rename(parking.c_str(), second.c_str());
        failSwap("Cannot move the new copy into place", error);
    }
    if (::rename(parking.c_str(), first.c_str()) != 0) {
        failSwap("Cannot keep the replaced copy", errno);
    }
}

bool exchangeAtomically(const fs::path& first, const fs::path& second) {
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

fs::path previousCopyPath(const fs::path& root) {
    return besideRoot(root, ".previous");
}

fs::path installBeside(const fs::path& staged, const fs::path& root) {
    const std::string pid = std::to_string(::getpid());
    const fs::path incoming = besideRoot(root, ".new." + pid);
    const fs::path previous = previousCopyPath(root);
    std::error_code error;
    fs::remove_all(incoming, error);
    fs::copy(staged, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        failSwap("Cannot copy the new version beside the installed one", error.value());
    }
    try {
        swapNames(incoming, root, besideRoot(root, ".old." + pid));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        throw;
    }
    // `incoming` now holds the replaced copy.
    fs::remove_all(previous, error);
    if (!error && ::rename(incoming.c_str(), previous.c_str()) == 0) {
        return previous;
    }
    return incoming;
}

void restore(const fs::path& root, const fs::path& previous) {
    const std::string pid = std::to_string(::getpid());
    swapNames(previous, root, besideRoot(root, ".old." + pid));
    std::error_code ignored;
    fs::remove_all(previous, ignored);
}

}  // namespace glimmet::UpdateBundleSwap
