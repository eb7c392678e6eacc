#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/text/links/URLMatcherPrimitives.h"

// Small byte helpers the scanners share.
namespace glimmet::URLMatcher::detail {

// The next occurrence of the byte at or after `from`, or -1.
inline std::int64_t findNext(std::string_view bytes, std::int64_t from, char c) {
    const std::int64_t n = byteCount(bytes);
    if (from < 0 || from >= n) {
        return -1;
    }
    const void* hit = std::memchr(bytes.data() + from, c, static_cast<std::size_t>(n - from));
    return hit == nullptr ? -1 : static_cast<const char*>(hit) - bytes.data();
}

// A byte of an IPv6 zone identifier after "%".
inline bool isZoneByte(unsigned char b) {
    return isAsciiAlphanumeric(b) || b == '-' || b == '.' || b == '_';
}

// The end of the run of digits and dots that starts at `from`.
inline std::int64_t skipDigitsAndDots(std::string_view bytes, std::int64_t from) {
    std::int64_t q = from;
    while (q < byteCount(bytes) && (isAsciiDigit(byteAt(bytes, q)) || byteAt(bytes, q) == '.')) {
        ++q;
    }
    return q;
}

inline bool isPathStartByte(unsigned char b) {
    return b == '#' || b == '/' || b == '?';
}

}  // namespace glimmet::URLMatcher::detail
