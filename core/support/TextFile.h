#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace glimmet::TextFile {

// The whole contents of a file, read as a stream (so /proc files, which report no size, read too);
// none when it cannot be opened. A read that fails on the way (a process's file once it ended)
// gives what came before it, never an exception.
std::optional<std::string> read(const std::filesystem::path& path);

}  // namespace glimmet::TextFile
