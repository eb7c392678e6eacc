#pragma once

#include <filesystem>

namespace glimmet::SettingsFolder {

// Creates the folder (and missing parents) with mode 0700; false when it does not exist afterwards.
bool ensureExists(const std::filesystem::path& folder);

}  // namespace glimmet::SettingsFolder
