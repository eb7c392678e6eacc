/*
 * Computes the SHA-256 of a package as lower-case hex, from a path or from an open descriptor.
 * Both forms take a fresh context from makeSHA256, feed it the bytes in file order and end with
 * hexDigest. Read errors leave through fileFailure as filesystem_error, while a digest that cannot
 * be set up throws runtime_error.
 */
#include "core/update/UpdatePackageDigest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/update/CryptoLibrary.h"

namespace glimmet::UpdatePackageDigest {
namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { CryptoLibrary::get().MD_CTX_free(context); }
};

[[noreturn]] void fileFailure(const std::filesystem::path& file, const char* what, int error) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

std::string hexDigest(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    CryptoLibrary::get().DigestFinal_ex(context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // High four bits first, so the byte 0xAF becomes "af"; 32 digest bytes give 64 characters.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

std::unique_ptr<EVP_MD_CTX, ContextDeleter> makeSHA256() {
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(CryptoLibrary::get().MD_CTX_new());
    if (!context ||
        CryptoLibrary::get().DigestInit_ex(context.get(), CryptoLibrary::get().sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return context;
}

}  // namespace

std::string streamingSHA256(int fileDescriptor, std::size_t chunkSize) {
    const auto context = makeSHA256();
    // A zero-sized buffer would make pread return 0, which reads as the end of the file.
    std::vector<char> chunk(std::max<std::size_t>(chunkSize, 4096));
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own position alone, so an interrupted call can be repeated
        // with the same offset.
        const ssize_t got = ::pread(fileDescriptor, chunk.data(), chunk.size(), offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fileFailure("package", "cannot read package", errno);
        }
        if (got == 0) {
            break;
        }
        CryptoLibrary::get().DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    return hexDigest(context.get());
}

std::string streamingSHA256(const std::filesystem::path& file, std::size_t chunkSize) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        fileFailure(file, "cannot open package", errno != 0 ? errno : EIO);
    }
    const auto context = makeSHA256();
    std::vector<char> chunk(std::max<std::size_t>(chunkSize, 1));
    while (stream) {
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes still count:
        // 10 bytes in chunks of 4 arrive as 4, 4 and 2.
        const auto got = stream.gcount();
        if (got > 0) {
            CryptoLibrary::get().DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
        }
    }
    // The end of the file sets the fail bit too, so the bad bit is what marks a read error.
    if (stream.bad()) {
        fileFailure(file, "cannot read package", EIO);
    }
    return hexDigest(context.get());
}

}  // namespace glimmet::UpdatePackageDigest
