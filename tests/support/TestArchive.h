#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmet::testsupport {

// One member of a hand-made tar archive; nothing is checked, so hostile members can be written.
struct ArchiveMember {
    enum class Kind { file, folder, symlink, hardlink, charDevice, blockDevice, fifo };
    std::string path;
    Kind kind = Kind::file;
    std::string content;
    std::string target;  // of a symlink or hard link
    unsigned mode = 0644;
    // The size the header states for a file; its content's size when absent.
    std::optional<std::int64_t> declaredSize;
};

enum class ArchiveCompression { gzip, xz, none };

// The bytes of a pax tar archive of the members in order.
std::string makeTarArchive(const std::vector<ArchiveMember>& members,
                           ArchiveCompression compression = ArchiveCompression::gzip);

// The first 20 bytes of a 64-bit little-endian ELF executable for this processor, padded.
std::string elfExecutableBytes();

}  // namespace glimmet::testsupport
