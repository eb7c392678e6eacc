#pragma once

#include <openssl/evp.h>

#include <string>

namespace glimmet {

// OpenSSL's libcrypto, opened at its first use: only updates need it, and linked it holds about
// 1.5 MiB from the start.
struct CryptoLibrary {
    decltype(&::EVP_DecodeBlock) DecodeBlock = nullptr;
    decltype(&::EVP_MD_CTX_new) MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) MD_CTX_free = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) DigestInit_ex = nullptr;
    decltype(&::EVP_DigestUpdate) DigestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) DigestFinal_ex = nullptr;
    decltype(&::EVP_PKEY_new_raw_public_key) PKEY_new_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_free) PKEY_free = nullptr;
    decltype(&::EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) DigestVerify = nullptr;

    // The library, opened once by whichever thread asks first; throws std::runtime_error, saying
    // why, when it cannot be opened.
    static const CryptoLibrary& get();
};

}  // namespace glimmet
