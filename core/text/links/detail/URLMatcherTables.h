#pragma once

#include <span>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// The fixed vocabulary of the link matcher. Each word set is built once, on first use (function-local
// statics, so the construction is thread-safe), and read-only afterwards.
namespace glimmet::URLMatcher {

// The schemes accepted as openable.
const TokenSet& supportedCustomSchemes();
const TokenSet& remoteSchemes();
const TokenSet& appSchemes();
const TokenSet& fileExtensions();
const TokenSet& ambiguousTLDs();
const TokenSet& knownTLDs();
const TokenSet& localSuffixes();
const TokenSet& idnTLDs();

// The characters cut off the end of a link candidate, in their fixed order.
std::span<const char32_t> trailingPunctuationScalars();
bool isTrailingPunctuationScalar(char32_t scalar);

inline constexpr ByteSet authorityBytes =
    asciiMask("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._~:%@[]-");
inline constexpr ByteSet trailingStopBytes = asciiMask(".,;:!?'\">`");
inline constexpr ByteSet hostContextBytes =
    asciiMask("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._:/@-");
inline constexpr ByteSet ipContextBytes =
    asciiMask("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/@-");
inline constexpr ByteSet emailLocalBytes =
    asciiMask("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._%+-");
inline constexpr ByteSet emailLeadBytes =
    asciiMask("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._%+/:-");

}  // namespace glimmet::URLMatcher
