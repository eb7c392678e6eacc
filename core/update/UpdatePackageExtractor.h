#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Unpacks a verified update package (a gzip or xz tar of one folder "Glimmet/") into a private
// staging folder. The archive is hostile until proven otherwise: every entry that could write
// outside the folder, plant a device or a set-id program, or exhaust the disk is refused.
namespace glimmet::UpdatePackageExtractor {

enum class Compression { gzip, xz };

struct Limits {
    std::uint64_t maxUnpackedBytes = std::uint64_t{1} << 30;
    std::size_t maxEntries = 20000;
};

inline constexpr std::string_view bundleFolderName = "Glimmet";

// The compression of a package from its declared format (any case), else from its file name.
// "tar.gz" and "tgz" are gzip, "tar.xz" and "txz" xz; a bare "gz" or "xz" counts when the file
// name ends in ".tar.gz" or ".tar.xz". Throws unsupportedPackageFormat with the kind ("unknown"
// when there is none).
Compression packageCompression(const std::optional<std::string>& format,
                               const std::filesystem::path& packageFile);

// Unpacks the whole of the open file (from its first byte) into `stagingFolder`, an existing
// empty folder, and returns the unpacked "Glimmet" folder inside it. Throws
// installExtractionFailed; the caller removes the staging folder.
std::filesystem::path extract(int packageFileDescriptor, Compression compression,
                              const std::filesystem::path& stagingFolder, const Limits& limits = {});

// A new private (0700) folder for one unpacking inside `privateFolder`.
std::filesystem::path makeStagingFolder(const std::filesystem::path& privateFolder);

struct Staged {
    std::filesystem::path stagingFolder;
    std::filesystem::path bundle;
};

// makeStagingFolder, then extract into it; on any failure the staging folder is gone again.
Staged unpack(int packageFileDescriptor, Compression compression, const std::filesystem::path& privateFolder,
              const Limits& limits = {});

}  // namespace glimmet::UpdatePackageExtractor
