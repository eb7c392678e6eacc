#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace glimmet::testsupport {

// An Ed25519 key pair of the test's own, standing in for the publisher's.
class TestSigner {
  public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    std::array<std::uint8_t, 32> publicKey() const;
    std::string publicKeyBase64() const;
    // The signature of `bytes` in base 64.
    std::string sign(const std::string& bytes) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

}  // namespace glimmet::testsupport
