#include "core/update/UpdateSignatureVerifier.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/update/CryptoLibrary.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateSignatureVerifier {
namespace {

using Error = UpdateValidationError;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { CryptoLibrary::get().PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { CryptoLibrary::get().MD_CTX_free(context); }
};

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int written = CryptoLibrary::get().DecodeBlock(
        out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock keeps the bytes that padding stands for; drop them.
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++padding;
    }
    if (padding > 2) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

// The file's bytes, mapped rather than copied (packages may be hundreds of MiB).
class MappedFile {
  public:
    explicit MappedFile(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw Error::codeSignatureVerificationFailed("Cannot read package: " +
                                                         std::string(std::strerror(errno)));
        }
        try {
            map(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    // Maps an open file; the descriptor stays the caller's.
    explicit MappedFile(int fd) { map(fd); }
    ~MappedFile() {
        if (data_ != nullptr) {
            ::munmap(const_cast<unsigned char*>(data_), size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const {
        static const unsigned char empty = 0;
        return data_ != nullptr ? data_ : &empty;
    }
    std::size_t size() const { return size_; }

  private:
    void map(int fd) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            throw Error::codeSignatureVerificationFailed("Cannot read package: not a regular file");
        }
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ > 0) {
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped == MAP_FAILED) {
                throw Error::codeSignatureVerificationFailed("Cannot read package: " +
                                                             std::string(std::strerror(errno)));
            }
            data_ = static_cast<const unsigned char*>(mapped);
        }
    }

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A key whose point has small order (or whose y is not below the field prime, a second spelling of
// such a point) verifies signatures that were never made with a secret key: the identity accepts
// R = identity, S = 0 for every file. Clearing the sign bit folds each point onto its negation, so
// the eight small-order points leave five y values: 0, 1, p - 1 and the two of order eight.
bool isWeakKey(const PublicKey& key) {
    PublicKey y = key;
    y[31] &= 0x7F;
    // p = 2^255 - 19, little-endian: ED FF .. FF 7F. Every y from p - 1 up is p - 1 or non-canonical.
    bool atLeastPMinusOne = y[0] >= 0xEC && y[31] == 0x7F;
    for (std::size_t i = 1; i < 31 && atLeastPMinusOne; ++i) {
        atLeastPMinusOne = y[i] == 0xFF;
    }
    if (atLeastPMinusOne) {
        return true;
    }
    static constexpr std::array<std::array<std::uint8_t, 32>, 2> kOrderEight{{
        {0x26, 0xE8, 0x95, 0x8F, 0xC2, 0xB2, 0x27, 0xB0, 0x45, 0xC3, 0xF4, 0x89, 0xF2, 0xEF, 0x98, 0xF0,
         0xD5, 0xDF, 0xAC, 0x05, 0xD3, 0xC6, 0x33, 0x39, 0xB1, 0x38, 0x02, 0x88, 0x6D, 0x53, 0xFC, 0x05},
        {0xC7, 0x17, 0x6A, 0x70, 0x3D, 0x4D, 0xD8, 0x4F, 0xBA, 0x3C, 0x0B, 0x76, 0x0D, 0x10, 0x67, 0x0F,
         0x2A, 0x20, 0x53, 0xFA, 0x2C, 0x39, 0xCC, 0xC6, 0x4E, 0xC7, 0xFD, 0x77, 0x92, 0xAC, 0x03, 0x7A},
    }};
    for (const auto& point : kOrderEight) {
        if (std::equal(y.begin(), y.end(), point.begin())) {
            return true;
        }
    }
    // y = 0 or 1.
    return y[0] <= 1 && std::all_of(y.begin() + 1, y.end(), [](std::uint8_t b) { return b == 0; });
}

template <typename Source>
void verifySignature(const Source& source, std::string_view signatureBase64,
                     const std::optional<PublicKey>& publicKey) {
    if (!publicKey) {
        throw Error::codeSignatureVerificationFailed("This build has no update signing key");
    }
    const CryptoLibrary& crypto = []() -> const CryptoLibrary& {
        try {
            return CryptoLibrary::get();
        } catch (const std::runtime_error& error) {
            throw Error::codeSignatureVerificationFailed(error.what());
        }
    }();
    const auto signature = decodeBase64(unicode::trimWhitespaceAndNewlines(signatureBase64));
    if (!signature || signature->size() != 64) {
        throw Error::codeSignatureVerificationFailed("Signature is not a base64 Ed25519 signature");
    }
    if (isWeakKey(*publicKey)) {
        throw Error::codeSignatureVerificationFailed("Signing key is not usable");
    }
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        crypto.PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey->data(), publicKey->size()));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(crypto.MD_CTX_new());
    if (!key || !context ||
        crypto.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw Error::codeSignatureVerificationFailed("Signing key is not usable");
    }
    const MappedFile file(source);
    if (crypto.DigestVerify(context.get(), signature->data(), signature->size(), file.data(), file.size()) !=
        1) {
        throw Error::codeSignatureVerificationFailed("Package signature does not match the built-in key");
    }
}

}  // namespace

void verifyPackage(const std::filesystem::path& package, std::string_view signatureBase64,
                   const std::optional<PublicKey>& publicKey) {
    verifySignature(package, signatureBase64, publicKey);
}

void verifyPackage(int fileDescriptor, std::string_view signatureBase64,
                   const std::optional<PublicKey>& publicKey) {
    verifySignature(fileDescriptor, signatureBase64, publicKey);
}

}  // namespace glimmet::UpdateSignatureVerifier
