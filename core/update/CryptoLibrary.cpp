/*
 * Loads libcrypto on the first call to get() and shares one table of its functions: Base64
 * decoding, SHA-256 hashing in steps, and signature checks against a raw public key.
 */
#include "core/update/CryptoLibrary.h"

#include "core/support/RuntimeLibrary.h"

namespace glimmet {

const CryptoLibrary& CryptoLibrary::get() {
    static const auto once = RuntimeLibrary::load<CryptoLibrary>(
        "libcrypto.so.3", [](const RuntimeLibrary& opened, CryptoLibrary& crypto, std::string& error) {
            // Allocating functions are bound along with their free functions, so an object goes
            // back to the library that made it. A new member needs its own lookup here, or it
            // stays nullptr.
            return opened.bind("EVP_DecodeBlock", crypto.DecodeBlock, error) &&
                   opened.bind("EVP_MD_CTX_new", crypto.MD_CTX_new, error) &&
                   opened.bind("EVP_MD_CTX_free", crypto.MD_CTX_free, error) &&
                   opened.bind("EVP_sha256", crypto.sha256, error) &&
                   opened.bind("EVP_DigestInit_ex", crypto.DigestInit_ex, error) &&
                   opened.bind("EVP_DigestUpdate", crypto.DigestUpdate, error) &&
                   opened.bind("EVP_DigestFinal_ex", crypto.DigestFinal_ex, error) &&
                   opened.bind("EVP_PKEY_new_raw_public_key", crypto.PKEY_new_raw_public_key, error) &&
                   opened.bind("EVP_PKEY_free", crypto.PKEY_free, error) &&
                   opened.bind("EVP_DigestVerifyInit", crypto.DigestVerifyInit, error) &&
                   opened.bind("EVP_DigestVerify", crypto.DigestVerify, error);
        });
    return once.required("libcrypto");
}

}  // namespace glimmet
