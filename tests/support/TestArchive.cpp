/*
 * Builds tar archives in memory with libarchive, and a bare ELF header that can serve as a
 * member's content. makeTarArchive opens a writer whose output reaches a local string through
 * appendToString, writes a header for each member and data for files alone, then closes the writer
 * to complete the bytes.
 */
#include "tests/support/TestArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <stdexcept>

#include "core/update/UpdateArchitecture.h"

namespace glimmet::testsupport {
namespace {

// Receives the string as client. Returning the full length tells libarchive that the whole block
// was taken.
la_ssize_t appendToString(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

struct ArchiveWriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

}  // namespace

std::string makeTarArchive(const std::vector<ArchiveMember>& members, ArchiveCompression compression) {
    std::string bytes;
    // Declared after bytes so that it is destroyed first: freeing an unfinished writer during an
    // exception may still append to the string.
    const std::unique_ptr<archive, ArchiveWriterDeleter> writer(archive_write_new());
    if (compression == ArchiveCompression::gzip) {
        archive_write_add_filter_gzip(writer.get());
    } else if (compression == ArchiveCompression::xz) {
        archive_write_add_filter_xz(writer.get());
    }
    archive_write_set_format_pax_restricted(writer.get());
    // Without this the last block would be filled up to the full block size, leaving padding after
    // the compressed data.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    if (archive_write_open(writer.get(), &bytes, nullptr, appendToString, nullptr) != ARCHIVE_OK) {
        throw std::runtime_error("cannot start archive");
    }
    using Kind = ArchiveMember::Kind;
    for (const auto& member : members) {
        const std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.path.c_str());
        // Keeps the permission, setuid, setgid and sticky bits; the type comes from the member's
        // kind. For example, 0100644 becomes 0644.
        archive_entry_set_perm(entry.get(), member.mode & 07777);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (member.kind) {
            case Kind::file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // A declared size may differ from the content: with 5 bytes of content, declaring
                // 10 makes libarchive fill up with zeros, and declaring 3 drops the last two.
                archive_entry_set_size(entry.get(), member.declaredSize.value_or(
                                                        static_cast<std::int64_t>(member.content.size())));
                break;
            case Kind::folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case Kind::symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), member.target.c_str());
                break;
            // Tar stores a hard link as an entry naming an earlier path, with no data of its own,
            // hence size 0.
            case Kind::hardlink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), member.target.c_str());
                archive_entry_set_size(entry.get(), 0);
                break;
            case Kind::charDevice:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                archive_entry_set_rdev(entry.get(), makedev(1, 3));
                break;
            case Kind::blockDevice:
                archive_entry_set_filetype(entry.get(), AE_IFBLK);
                archive_entry_set_rdev(entry.get(), makedev(7, 0));
                break;
            case Kind::fifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
        }
        // Error codes are negative and fall with severity, so a mere warning lets an odd member
        // through.
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
        if (member.kind == Kind::file && !member.content.empty()) {
            archive_write_data(writer.get(), member.content.data(), member.content.size());
        }
    }
    // Closing writes the end-of-archive marker and flushes the compressor, so it must come before
    // bytes is returned.
    archive_write_close(writer.get());
    return bytes;
}

std::string elfExecutableBytes() {
    std::string bytes(64, '\0');
    bytes[0] = 0x7F;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = 2;  // 64-bit
    bytes[5] = 1;  // little-endian
    bytes[6] = 1;
    bytes[16] = 2;  // executable
    // The ELF machine number takes two little-endian bytes at offset 18. Both values fit in the
    // first, so byte 19 stays zero; the cast keeps the bit pattern of 183 where char is signed.
    const int machine = UpdateArchitectures::current == UpdateArchitecture::arm64 ? 183 : 62;
    bytes[18] = static_cast<char>(machine);
    return bytes;
}

}  // namespace glimmet::testsupport
