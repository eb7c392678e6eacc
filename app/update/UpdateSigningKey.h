#pragma once

#include <optional>
#include <string>

#include "core/update/UpdateSignatureVerifier.h"

namespace glimmet {

// The publisher's Ed25519 key this build trusts (the GLIMMET_UPDATE_PUBLIC_KEY build setting,
// 32 bytes in base 64); none when the build has none or it does not read.
std::optional<UpdateSignatureVerifier::PublicKey> builtInUpdateSigningKey();

// 32 bytes in base 64, else none.
std::optional<UpdateSignatureVerifier::PublicKey> decodeUpdateSigningKey(const std::string& base64);

}  // namespace glimmet
