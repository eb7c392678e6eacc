#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace glimmet::SettingsFolder {

using Environment = std::function<std::optional<std::string>(const char* name)>;

// $XDG_CONFIG_HOME/Glimmet, else $HOME/.config/Glimmet, else the temporary folder's Glimmet.
// Relative values of the variables are ignored, as the XDG rules ask.
std::filesystem::path location(const Environment& environment);
std::filesystem::path location();

// Creates the folder (and missing parents) with mode 0700; false when it does not exist afterwards.
bool ensureExists(const std::filesystem::path& folder);

}  // namespace glimmet::SettingsFolder
