#pragma once

#include <filesystem>

namespace glimmet::SettingsFolder {

// Creates the folder (and missing parents) with mode 0700, or takes group and other access away from
// an existing one of ours; false when it does not exist afterwards.
bool ensureExists(const std::filesystem::path& folder);

}  // namespace glimmet::SettingsFolder
