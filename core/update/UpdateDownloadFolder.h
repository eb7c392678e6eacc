#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/support/UserFacingError.h"

// Where downloaded packages are kept: a folder of the user's own, never a shared temporary folder
// where another account could plant or swap a file between download and install.
namespace glimmet::UpdateDownloadFolder {

// The folder is missing a safety property (owner, kind, permissions) or cannot be made.
class UnsafeFolderError : public UserFacingError {
  public:
    using UserFacingError::UserFacingError;
};

// $XDG_CACHE_HOME/Glimmet/updater, or ~/.cache/Glimmet/updater when the variable is unset,
// blank or not absolute.
std::filesystem::path location(std::optional<std::string_view> xdgCacheHome,
                               const std::filesystem::path& homeDirectory);

// Creates the missing folders of `folder` (mode 0700), then insists that `folder` and its parent
// are real directories (not links) owned by this user and closes them to group and others.
// Returns `folder`; throws UnsafeFolderError.
std::filesystem::path prepare(const std::filesystem::path& folder);

// A new, empty folder of its own for one download attempt inside a prepared folder, so a
// cancelled or failing attempt can only ever remove its own files.
std::filesystem::path makeAttemptFolder(const std::filesystem::path& preparedFolder);

}  // namespace glimmet::UpdateDownloadFolder
