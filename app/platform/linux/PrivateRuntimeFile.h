#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Small files handed to a program we start, which no other user may read: a new file of mode 0600
// in a folder only this user can enter.
namespace glimmet::PrivateRuntimeFile {

// In $XDG_RUNTIME_DIR when that is such a folder, else in a 0700 folder of ours under the temporary
// folder. The file's path, or none when no private place could be had.
std::optional<std::string> write(const std::string& contents);

// The same in `folder`, which must be a real folder of this user that no one else may enter.
std::optional<std::string> writeIn(const std::filesystem::path& folder, const std::string& contents);

}  // namespace glimmet::PrivateRuntimeFile
