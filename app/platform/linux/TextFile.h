#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace glimmet::TextFile {

// The whole contents of a file, read as a stream (so /proc files, which report no size, read too);
// none when it cannot be opened.
std::optional<std::string> read(const std::filesystem::path& path);

}  // namespace glimmet::TextFile
