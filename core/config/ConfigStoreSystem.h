#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/Date.h"
#include "core/support/Uuid.h"

namespace glimmet {

// The system calls and clocks the settings store uses; an empty function means the real one. Tests
// replace them to fail or interrupt a step. Functions that fail return -1 and set errno, as the
// system calls do.
struct ConfigStoreSystem {
    // Time of the backup name.
    std::function<Date()> now;
    std::function<Uuid()> randomUuid;
    // Reads a whole file; absent with errno set when it cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> readFile;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
    // Moves a file to a name that must not exist yet; never replaces a file.
    std::function<int(const char* from, const char* to)> moveNoReplace;
};

namespace config_files {

// The same calls with each empty one replaced by the real call; the real read takes files of at
// most `readLimit` bytes.
ConfigStoreSystem withRealCalls(ConfigStoreSystem system, std::size_t readLimit);
// A whole regular file of at most `limit` bytes, read without blocking; absent with errno set.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit);
// Writes every byte or fails with errno set.
bool writeAll(const ConfigStoreSystem& system, int fd, std::string_view bytes);
// Writes the bytes, flushed, to a name that must not exist yet; a partial copy is removed again.
bool copyWithoutReplacing(const ConfigStoreSystem& system, std::string_view bytes,
                          const std::filesystem::path& to);

}  // namespace config_files
}  // namespace glimmet
