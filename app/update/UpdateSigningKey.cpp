/*
 * Turns a base 64 text into the fixed 32-byte key that update signatures are checked against; the
 * built-in one is decoded on first use and then kept for the whole process.
 */
#include "app/update/UpdateSigningKey.h"

#include <QByteArray>
#include <algorithm>
#include <string>

#ifndef GLIMMET_UPDATE_PUBLIC_KEY
#define GLIMMET_UPDATE_PUBLIC_KEY ""
#endif

namespace glimmet {

std::optional<UpdateSignatureVerifier::PublicKey> decodeUpdateSigningKey(const std::string& base64) {
    // Abort mode makes a stray character fail the decode; the default mode would skip it.
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != 32) {
        return std::nullopt;
    }
    UpdateSignatureVerifier::PublicKey key{};
    std::copy(result.decoded.begin(), result.decoded.end(), key.begin());
    return key;
}

std::optional<UpdateSignatureVerifier::PublicKey> builtInUpdateSigningKey() {
    static const auto key = decodeUpdateSigningKey(GLIMMET_UPDATE_PUBLIC_KEY);
    return key;
}

}  // namespace glimmet
