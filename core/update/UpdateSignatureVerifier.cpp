#include "core/update/UpdateSignatureVerifier.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateSignatureVerifier {
namespace {

using Error = UpdateValidationError;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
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
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw Error::codeSignatureVerificationFailed("Cannot read package: not a regular file");
        }
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ > 0) {
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped == MAP_FAILED) {
                const int error = errno;
                ::close(fd);
                throw Error::codeSignatureVerificationFailed("Cannot read package: " +
                                                             std::string(std::strerror(error)));
            }
            data_ = static_cast<const unsigned char*>(mapped);
        }
        ::close(fd);
    }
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
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

void verifyPackage(const std::filesystem::path& package, std::string_view signatureBase64,
                   const std::optional<PublicKey>& publicKey) {
    if (!publicKey) {
        throw Error::codeSignatureVerificationFailed("This build has no update signing key");
    }
    const auto signature = decodeBase64(unicode::trimWhitespaceAndNewlines(signatureBase64));
    if (!signature || signature->size() != 64) {
        throw Error::codeSignatureVerificationFailed("Signature is not a base64 Ed25519 signature");
    }
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey->data(), publicKey->size()));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw Error::codeSignatureVerificationFailed("Signing key is not usable");
    }
    const MappedFile file(package);
    if (EVP_DigestVerify(context.get(), signature->data(), signature->size(), file.data(), file.size()) !=
        1) {
        throw Error::codeSignatureVerificationFailed("Package signature does not match the built-in key");
    }
}

}  // namespace glimmet::UpdateSignatureVerifier
