#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// The Linux stand-in for a code signature: an Ed25519 signature over the package file, checked
// with the public key built into the running program. Same key = same publisher.
namespace glimmet::UpdateSignatureVerifier {

using PublicKey = std::array<std::uint8_t, 32>;

// Throws UpdateValidationError::codeSignatureVerificationFailed unless `signatureBase64` (64 bytes
// in base 64, surrounding white space ignored) is a valid signature of the whole file under
// `publicKey`. Without a key nothing verifies: a build without one never installs itself.
void verifyPackage(const std::filesystem::path& package, std::string_view signatureBase64,
                   const std::optional<PublicKey>& publicKey);
// The same for an open file (whole file, whatever its offset), so the bytes checked are the bytes
// unpacked afterwards.
void verifyPackage(int fileDescriptor, std::string_view signatureBase64,
                   const std::optional<PublicKey>& publicKey);

}  // namespace glimmet::UpdateSignatureVerifier
