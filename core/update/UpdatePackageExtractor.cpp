/*
 * Turns a compressed tar into a checked folder tree. unpack makes a fresh staging folder and runs
 * extract, which streams entries from a libarchive reader to a disk writer, one header and its
 * data at a time. An entry's name, mode, type and link target are checked before its header is
 * written, and member and hard link paths are made absolute under the staging folder. Refusals
 * leave as installExtractionFailed and can leave a partly filled folder behind, which unpack
 * deletes. packageCompression is a separate earlier step, and extract holds the archive to the
 * compression it is given.
 */
#include "core/update/UpdatePackageExtractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/update/ArchiveLibrary.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdatePackageExtractor {
namespace {

namespace fs = std::filesystem;
using Error = UpdateValidationError;

struct ReaderDeleter {
    void operator()(archive* a) const { ArchiveLibrary::get().read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { ArchiveLibrary::get().write_free(a); }
};

[[noreturn]] void refuse(const std::string& reason) {
    throw Error::installExtractionFailed(reason);
}

// Changes just the ASCII letters, so the result does not depend on the locale and the other bytes
// of a UTF-8 name stay as they are.
std::string lowerASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The path's components without empty and "." ones; none when it is absolute or climbs.
std::optional<std::vector<std::string>> memberComponents(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return std::nullopt;
    }
    // "./Glimmet//bin/" gives {Glimmet, bin}, and "." gives an empty list, which memberPath
    // refuses. A ".." is refused wherever it stands, even where the path would come back inside,
    // as in "Glimmet/../Glimmet/x".
    std::vector<std::string> components;
    std::size_t start = 0;
    // When the last part has been read, start becomes size + 1 and the loop ends; a trailing slash
    // just yields one more empty part.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
    return components;
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& part : components) {
        if (!path.empty()) {
            path += '/';
        }
        path += part;
    }
    return path;
}

// A package member: inside "Glimmet/", written as the joined components.
std::string memberPath(const char* raw) {
    if (raw == nullptr) {
        refuse("Archive entry without a name");
    }
    const auto components = memberComponents(raw);
    if (!components) {
        refuse("Archive entry with an absolute or climbing path");
    }
    if (components->empty() || components->front() != bundleFolderName) {
        refuse("Archive entry outside the Glimmet folder");
    }
    // The rebuilt spelling is used from here on, so "Glimmet/./a" and "Glimmet/a" count as one
    // path in extract's set of files.
    return joined(*components);
}

// A symbolic link may climb only at its start and never above the package folder; after that it
// only descends. Every link is checked from its real place, so a chain of links stays inside too.
bool linkStaysInside(const std::string& linkPath, std::string_view target) {
    if (target.empty() || target.front() == '/') {
        return false;
    }
    // Components of the link's folder below the staging folder ("Glimmet/bin" = 2).
    std::size_t depth = 0;
    // A link at "Glimmet/bin/app" has depth 2: the target "../lib/app" climbs once and passes,
    // while "../../x" climbs twice, would land beside the package folder and fails.
    for (char c : linkPath) {
        depth += c == '/' ? 1 : 0;
    }
    std::size_t climbs = 0;
    bool descended = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            // After a named part, ".." cannot be judged from the text: that part may itself be a
            // link, and ".." would then start from wherever it leads.
            if (descended) {
                return false;
            }
            ++climbs;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = end + 1;
    }
    // The folder "Glimmet" itself is the highest place a link may lead to.
    return climbs < depth;
}

// Copies the current entry's data block by block until the reader reports its end. The caller owns
// written, which runs on across entries, so the limit holds for the whole archive and not per
// file.
void copyData(const ArchiveLibrary& library, archive* reader, archive* writer, std::uint64_t& written,
              const Limits& limits) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = library.read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return;
        }
        // libarchive's codes get lower as they get worse. A warning lets the work go on; failed
        // and fatal lie below ARCHIVE_WARN and stop it.
        if (status < ARCHIVE_WARN) {
            refuse("Damaged archive: " + std::string(library.error_string(reader)
                                                         ? library.error_string(reader)
                                                         : "unreadable data"));
        }
        // Counted before the write, so the block that crosses the limit does not reach the disk.
        written += size;
        if (written > limits.maxUnpackedBytes) {
            refuse("Archive unpacks to more than the size limit");
        }
        // The offset is passed on because the blocks of a sparse file may have gaps between them.
        if (library.write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            refuse("Cannot write unpacked file: " +
                   std::string(library.error_string(writer) ? library.error_string(writer) : "write failed"));
        }
    }
}

}  // namespace

Compression packageCompression(const std::optional<std::string>& format, const fs::path& packageFile) {
    const std::string name = lowerASCII(packageFile.filename().string());
    std::string kind = format ? lowerASCII(*format) : std::string();
    // A format that is present but empty counts as none, so the file name decides.
    if (kind.empty()) {
        if (endsWith(name, ".tar.gz") || endsWith(name, ".tgz")) {
            return Compression::gzip;
        }
        if (endsWith(name, ".tar.xz") || endsWith(name, ".txz")) {
            return Compression::xz;
        }
        const auto dot = name.rfind('.');
        // The gzip and xz names have returned by now, so this extension only names the kind in the
        // error: "app.zip" gives "zip", and a name without a dot ends as "unknown".
        kind = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    // A bare "gz" does not say that a tar is inside, so the file name must confirm it: with
    // "a.tar.gz" it passes, with "a.gz" it is refused.
    if (kind == "tar.gz" || kind == "tgz" || (kind == "gz" && endsWith(name, ".tar.gz"))) {
        return Compression::gzip;
    }
    if (kind == "tar.xz" || kind == "txz" || (kind == "xz" && endsWith(name, ".tar.xz"))) {
        return Compression::xz;
    }
    throw Error::unsupportedPackageFormat(kind.empty() ? "unknown" : kind);
}

fs::path extract(int packageFileDescriptor, Compression compression, const fs::path& stagingFolder,
                 const Limits& limits) {
    std::error_code error;
    // libarchive's link checks walk the whole destination path: give it one without links.
    const fs::path staging = fs::canonical(stagingFolder, error);
    if (error) {
        refuse("Staging folder is not available: " + error.message());
    }
    // The reader starts at the descriptor's current position, so that is set back first. A
    // descriptor that cannot seek, such as a pipe, is refused here.
    if (::lseek(packageFileDescriptor, 0, SEEK_SET) != 0) {
        refuse("Cannot read package: " + std::string(std::strerror(errno)));
    }
    // A runtime_error from the library lookup reaches the caller as the same kind of error as a
    // bad archive. refuse does not return, so the catch needs no value.
    const ArchiveLibrary& library = []() -> const ArchiveLibrary& {
        try {
            return ArchiveLibrary::get();
        } catch (const std::runtime_error& error) {
            refuse(error.what());
        }
    }();
    const std::unique_ptr<archive, ReaderDeleter> reader(library.read_new());
    const std::unique_ptr<archive, WriterDeleter> writer(library.write_disk_new());
    if (!reader || !writer) {
        refuse("Cannot start unpacking");
    }
    if (compression == Compression::gzip) {
        library.read_support_filter_gzip(reader.get());
    } else {
        library.read_support_filter_xz(reader.get());
    }
    // Only tar and the one expected filter are enabled, so the other formats libarchive knows are
    // not tried.
    library.read_support_format_tar(reader.get());
    // No owner, no permissions beyond the umask (so no set-id bits), no ACLs or attributes;
    // never through a link, never "..".
    library.write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (library.read_open_fd(reader.get(), packageFileDescriptor, 65536) != ARCHIVE_OK) {
        refuse("Damaged archive: " + std::string(library.error_string(reader.get())
                                                     ? library.error_string(reader.get())
                                                     : "unreadable"));
    }

    // Paths unpacked as plain files, or as hard links to them; a hard link may name only one of
    // these. Since existing files are not overwritten, a path recorded here cannot turn into a
    // symbolic link later.
    std::set<std::string> regularFiles;
    std::size_t entries = 0;
    std::uint64_t declared = 0;
    std::uint64_t written = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = library.read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status < ARCHIVE_WARN) {
            refuse("Damaged archive: " + std::string(library.error_string(reader.get())
                                                         ? library.error_string(reader.get())
                                                         : "unreadable header"));
        }
        // Folders and links count too: they add nothing to the byte totals, so this is the limit
        // that bounds them.
        if (++entries > limits.maxEntries) {
            refuse("Archive has more entries than allowed");
        }
        // An uncompressed tar can be read even though just one filter is enabled, so the filter
        // really in use has to be compared.
        const int expectedFilter = compression == Compression::gzip ? ARCHIVE_FILTER_GZIP : ARCHIVE_FILTER_XZ;
        if (library.filter_code(reader.get(), 0) != expectedFilter) {
            refuse("Archive compression does not match the package format");
        }
        const std::string path = memberPath(library.entry_pathname(entry));
        const auto mode = library.entry_mode(entry);
        if ((mode & (S_ISUID | S_ISGID)) != 0) {
            refuse("Archive entry with a set-user or set-group ID bit");
        }
        const char* hardlink = library.entry_hardlink(entry);
        const auto type = library.entry_filetype(entry);
        // A file or link of this name would take the place of the root that the other members are
        // written under.
        if (path == bundleFolderName && (type != AE_IFDIR || hardlink != nullptr)) {
            refuse("The Glimmet folder is not a folder");
        }
        // Tested before the type, because a hard link in a tar may also be reported with the
        // regular file type.
        if (hardlink != nullptr) {
            const std::string target = memberPath(hardlink);
            // A hard link to a link would move that link to a place where it may lead out.
            if (regularFiles.count(target) == 0) {
                refuse("Archive hard link to something other than an earlier file");
            }
            // A relative target would be looked up from the process's working directory, not from
            // the staging folder.
            library.entry_set_hardlink(entry, (staging / target).c_str());
            regularFiles.insert(path);
        } else if (type == AE_IFLNK) {
            const char* target = library.entry_symlink(entry);
            if (target == nullptr || !linkStaysInside(path, target)) {
                refuse("Archive link leading outside the Glimmet folder");
            }
        } else if (type == AE_IFREG) {
            regularFiles.insert(path);
        } else if (type != AE_IFDIR) {
            refuse("Archive entry is a device, FIFO or socket");
        }
        if (type == AE_IFREG && hardlink == nullptr && library.entry_size_is_set(entry) != 0) {
            // Adds up the sizes the headers claim, so an oversized archive stops before the entry
            // that crosses the limit is created. With the default of 1 GiB, two files of 600 MiB
            // are refused at the second header. A negative size counts as 0, since the cast would
            // turn it into a huge number.
            declared += static_cast<std::uint64_t>(std::max<la_int64_t>(library.entry_size(entry), 0));
            if (declared > limits.maxUnpackedBytes) {
                refuse("Archive unpacks to more than the size limit");
            }
        }
        library.entry_set_pathname(entry, (staging / path).c_str());
        if (library.write_header(writer.get(), entry) < ARCHIVE_WARN) {
            refuse("Cannot unpack an entry: " + std::string(library.error_string(writer.get())
                                                                ? library.error_string(writer.get())
                                                                : "refused"));
        }
        // Other kinds of entry get no data written; whatever the archive holds for them is skipped
        // when the next header is read.
        if (type == AE_IFREG && hardlink == nullptr) {
            copyData(library, reader.get(), writer.get(), written, limits);
        }
        if (library.write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            refuse("Cannot finish an entry: " + std::string(library.error_string(writer.get())
                                                                ? library.error_string(writer.get())
                                                                : "refused"));
        }
    }
    const fs::path bundle = staging / std::string(bundleFolderName);
    struct stat info {};
    // An archive without entries leaves the loop with nothing checked, so the result is tested
    // here. lstat does not follow a link, so only a real folder passes.
    if (::lstat(bundle.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        refuse("Archive holds no Glimmet folder");
    }
    return bundle;
}

fs::path makeStagingFolder(const fs::path& privateFolder) {
    std::string pattern = (privateFolder / "staging-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        refuse("Cannot create staging folder: " + std::string(std::strerror(errno)));
    }
    return pattern;
}

Staged unpack(int packageFileDescriptor, Compression compression, const fs::path& privateFolder,
              const Limits& limits) {
    // Made outside the try block: if this fails, there is no folder to delete.
    const fs::path staging = makeStagingFolder(privateFolder);
    try {
        return Staged{staging, extract(packageFileDescriptor, compression, staging, limits)};
    } catch (...) {
        std::error_code ignored;
        // A failed clean-up goes into ignored, so the error that is rethrown stays the one that
        // stopped the unpacking.
        fs::remove_all(staging, ignored);
        throw;
    }
}

}  // namespace glimmet::UpdatePackageExtractor
