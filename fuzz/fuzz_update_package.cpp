// Any bytes as an update package (gzip tar, then xz tar): unpacking either refuses them or yields a
// Glimmet folder inside the staging folder, and a refusal leaves nothing behind.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/update/UpdatePackageExtractor.h"
#include "core/update/UpdateValidationError.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path folder = [] {
        // mkdtemp writes the final name over the X characters, so it needs a writable string, and
        // `pattern` holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "glimmet-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        // The private folder sits one level down, so an entry that climbs out of it with one ".."
        // lands in the scratch folder, where unpackOnce looks for strays.
        fs::create_directory(fs::path(pattern) / "private");
        return fs::path(pattern);
    }();
    return folder;
}

void unpackOnce(int fd, glimmet::UpdatePackageExtractor::Compression compression) {
    namespace Extractor = glimmet::UpdatePackageExtractor;
    const fs::path privateFolder = scratch() / "private";
    try {
        const auto staged = Extractor::unpack(fd, compression, privateFolder, {1 << 24, 2000});
        if (staged.bundle.parent_path() != fs::canonical(staged.stagingFolder) ||
            !fs::is_directory(staged.bundle)) {
            std::abort();
        }
        // The private folder must be empty again before the next unpacking, or a later refusal
        // would find this leftover and abort.
        fs::remove_all(staged.stagingFolder);
    } catch (const glimmet::UpdateValidationError&) {
        // Only the updater's own error counts as a refusal; another exception leaves this function
        // and ends the run.
        if (!fs::is_empty(privateFolder)) {
            std::abort();
        }
    }
    // Nothing may appear beside the private folder.
    for (const auto& entry : fs::directory_iterator(scratch())) {
        if (entry.path() != privateFolder) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("package", MFD_CLOEXEC);
    // A short write aborts as well, while an empty input writes 0 bytes and goes on as an empty
    // package.
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    unpackOnce(fd, glimmet::UpdatePackageExtractor::Compression::gzip);
    unpackOnce(fd, glimmet::UpdatePackageExtractor::Compression::xz);
    ::close(fd);
    return 0;
}
