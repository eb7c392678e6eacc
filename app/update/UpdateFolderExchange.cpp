/*
 * Builds the hidden sibling paths of an installation folder and exchanges two directory entries.
 */
#include "app/update/UpdateFolderExchange.h"

#include <fcntl.h>
#include <stdio.h>

namespace glimmet::UpdateFolderExchange {

namespace fs = std::filesystem;

fs::path besideRoot(const fs::path& root, const std::string& suffix) {
    // Root /opt/app with suffix ".previous" gives /opt/.app.previous.
    return root.parent_path() / ("." + root.filename().string() + suffix);
}

fs::path previousCopyPath(const fs::path& root) {
    return besideRoot(root, ".previous");
}

bool exchangeAtomically(const fs::path& first, const fs::path& second) {
    // RENAME_EXCHANGE needs both paths to exist and to be on one file system.
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace glimmet::UpdateFolderExchange
