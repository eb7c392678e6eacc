#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace glimmet::UpdatePackageDigest {

inline constexpr std::size_t defaultChunkSize = 262144;

// The lower-case hex SHA-256 of a whole file, read chunk by chunk. Throws std::filesystem's
// error when the file cannot be opened or read.
std::string streamingSHA256(const std::filesystem::path& file, std::size_t chunkSize = defaultChunkSize);

// The same for an open file, read from its first byte whatever its offset (the installer checks
// and unpacks one descriptor, so the file cannot be swapped in between). Throws
// std::filesystem's error when it cannot be read.
std::string streamingSHA256(int fileDescriptor, std::size_t chunkSize = defaultChunkSize);

}  // namespace glimmet::UpdatePackageDigest
