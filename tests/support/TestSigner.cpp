/*
 * Signs test data with an Ed25519 key pair that lives only as long as its object. The constructor
 * generates the key or throws, so the other methods use it unchecked. Each instance has its own
 * key, so a signature verifies only with the public key of the same signer.
 */
#include "tests/support/TestSigner.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace glimmet::testsupport {
namespace {

std::string encodeBase64(const unsigned char* bytes, std::size_t size) {
    // Four characters for every three bytes begun, plus the terminator EVP_EncodeBlock writes but
    // does not count: 32 bytes need 45, trimmed to 44.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

struct TestSigner::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigner::TestSigner() : key_(std::make_unique<Key>()) {
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key_->pkey == nullptr) {
        throw std::runtime_error("cannot make an Ed25519 key");
    }
}

// Defaulted here because unique_ptr can delete Key only where its definition is known.
TestSigner::~TestSigner() = default;

std::array<std::uint8_t, 32> TestSigner::publicKey() const {
    std::array<std::uint8_t, 32> raw{};
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_->pkey, raw.data(), &length);
    return raw;
}

std::string TestSigner::publicKeyBase64() const {
    const auto raw = publicKey();
    return encodeBase64(raw.data(), raw.size());
}

std::string TestSigner::sign(const std::string& bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        throw std::runtime_error("cannot sign");
    }
    return encodeBase64(signature, length);
}

}  // namespace glimmet::testsupport
