#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/update/UpdateSignatureVerifier.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using E = UpdateValidationError;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key generateKey() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
}

UpdateSignatureVerifier::PublicKey publicKeyOf(EVP_PKEY* key) {
    UpdateSignatureVerifier::PublicKey raw{};
    std::size_t length = raw.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key, raw.data(), &length), 1);
    return raw;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string sign(EVP_PKEY* key, const std::string& message) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key), 1);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    EXPECT_EQ(EVP_DigestSign(context.get(), signature, &length,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
              1);
    return base64(signature, length);
}

class UpdateSignatureVerifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        package_ = fs::temp_directory_path() / ("glimmet-signed-" + std::to_string(::getpid()) + ".tar.gz");
        write(content_);
    }
    void TearDown() override { fs::remove(package_); }
    void write(const std::string& bytes) {
        std::ofstream(package_, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::optional<E> verify(const std::string& signature,
                            const std::optional<UpdateSignatureVerifier::PublicKey>& key) {
        return thrownUpdateError([&] { UpdateSignatureVerifier::verifyPackage(package_, signature, key); });
    }

    const std::string content_ = std::string(100000, 'p') + "end of package";
    fs::path package_;
    Key publisher_ = generateKey();
    Key stranger_ = generateKey();
};

TEST_F(UpdateSignatureVerifierTest, AcceptsOnlyThePublishersSignatureOfTheseBytes) {
    const auto key = publicKeyOf(publisher_.get());
    const std::string good = sign(publisher_.get(), content_);
    std::string flipped = good;
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    const auto mismatch =
        E::codeSignatureVerificationFailed("Package signature does not match the built-in key");
    const auto malformed = E::codeSignatureVerificationFailed("Signature is not a base64 Ed25519 signature");
    struct Case {
        std::string name;
        std::string signature;
        std::optional<UpdateSignatureVerifier::PublicKey> key;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"publisher", good, key, std::nullopt},
        {"padded with white space", "  " + good + "\n", key, std::nullopt},
        {"another key signed", sign(stranger_.get(), content_), key, mismatch},
        {"verified with another key", good, publicKeyOf(stranger_.get()), mismatch},
        {"other bytes signed", sign(publisher_.get(), content_ + "x"), key, mismatch},
        {"altered signature", flipped, key, mismatch},
        {"no key in this build", good, std::nullopt,
         E::codeSignatureVerificationFailed("This build has no update signing key")},
        {"empty signature", "", key, malformed},
        {"not base64", "!!!!" + good.substr(4), key, malformed},
        {"truncated", good.substr(0, 84), key, malformed},
        {"too long", good + "AAAA", key, malformed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify(c.signature, c.key), c.error) << c.name;
        // The open file gives the same verdict.
        const int fd = ::open(package_.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(thrownUpdateError([&] { UpdateSignatureVerifier::verifyPackage(fd, c.signature, c.key); }),
                  c.error)
            << c.name << ", open file";
        ::close(fd);
    }
}

UpdateSignatureVerifier::PublicKey keyFromHex(std::string_view hex) {
    UpdateSignatureVerifier::PublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return key;
}

// A small-order key verifies a signature made without any secret: under the identity, R = identity
// and S = 0 pass for every file. Such keys are refused before anything is verified.
TEST_F(UpdateSignatureVerifierTest, RefusesSmallOrderKeys) {
    const char* weakKeys[] = {
        // The eight points of small order, as they are written.
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
        // Other spellings of them: the sign bit on x = 0, and y at or above the prime.
        "0100000000000000000000000000000000000000000000000000000000000080",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    };
    unsigned char forged[64] = {1};  // R = identity, S = 0
    const std::string signature = base64(forged, sizeof forged);
    const auto refused = E::codeSignatureVerificationFailed("Signing key is not usable");
    for (const char* hex : weakKeys) {
        EXPECT_EQ(verify(signature, keyFromHex(hex)), refused) << hex;
        EXPECT_EQ(verify(sign(publisher_.get(), content_), keyFromHex(hex)), refused) << hex;
    }
    // A key next to them is an ordinary one: it verifies nothing it did not sign.
    EXPECT_EQ(
        verify(signature, keyFromHex("0200000000000000000000000000000000000000000000000000000000000000")),
        E::codeSignatureVerificationFailed("Package signature does not match the built-in key"));
}

TEST_F(UpdateSignatureVerifierTest, ATamperedPackageFails) {
    const std::string signature = sign(publisher_.get(), content_);
    std::string tampered = content_;
    tampered[50000] = 'q';
    write(tampered);
    EXPECT_EQ(verify(signature, publicKeyOf(publisher_.get())),
              E::codeSignatureVerificationFailed("Package signature does not match the built-in key"));
}

TEST_F(UpdateSignatureVerifierTest, EmptyAndMissingFiles) {
    write("");
    EXPECT_EQ(verify(sign(publisher_.get(), ""), publicKeyOf(publisher_.get())), std::nullopt);
    fs::remove(package_);
    const auto error = verify(sign(publisher_.get(), ""), publicKeyOf(publisher_.get()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), E::Kind::codeSignatureVerificationFailed);
}

}  // namespace
}  // namespace glimmet
