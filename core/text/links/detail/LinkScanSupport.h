#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/text/links/detail/ByteBitmap.h"
#include "core/text/links/detail/URLMatcherPrimitives.h"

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

// The next occurrence of the byte at or after `from` outside the covered stretches, or -1.
inline std::int64_t findNextUncovered(std::string_view bytes, std::int64_t from, char c,
                                      const CoveredRanges& covered) {
    while (from < byteCount(bytes)) {
        const std::int64_t at = findNext(bytes, from, c);
        if (at < 0) {
            return -1;
        }
        const std::optional<std::int64_t> coveredEnd = covered.coveredEnd(at);
        if (!coveredEnd) {
            return at;
        }
        from = *coveredEnd;
    }
    return -1;
}

// The next dot at or after `from` outside the lists' covered stretches, or -1: from the dots the
// lists were lent when they were, else searched in the bytes.
inline std::int64_t findNextUncoveredDot(std::string_view bytes, std::int64_t from, const MatchLists& lists) {
    return lists.dots != nullptr ? lists.dots->nextUncovered(from, lists.covered)
                                 : findNextUncovered(bytes, from, '.', lists.covered);
}

// The next `c` at or after `from`, or -1: from its bitmap when there is one.
inline std::int64_t findNextIn(const ByteBitmap* bitmap, std::string_view bytes, std::int64_t from, char c) {
    return bitmap != nullptr ? bitmap->next(from) : findNext(bytes, from, c);
}

// A label of `isLabelByte` bytes from `from`, then as many "." + label as follow.
struct DottedLabels {
    std::int64_t firstLabelEnd = 0;
    std::int64_t end = 0;       // after the last label
    std::int64_t lastDot = -1;  // -1 when only the first label was found
};

template <typename IsLabelByte>
DottedLabels scanDottedLabels(std::string_view bytes, std::int64_t from, IsLabelByte isLabelByte) {
    const std::int64_t n = byteCount(bytes);
    const auto labelEnd = [&](std::int64_t q) {
        while (q < n && isLabelByte(byteAt(bytes, q))) {
            ++q;
        }
        return q;
    };
    DottedLabels labels;
    labels.firstLabelEnd = labelEnd(from);
    labels.end = labels.firstLabelEnd;
    while (labels.end < n && byteAt(bytes, labels.end) == '.') {
        const std::int64_t next = labelEnd(labels.end + 1);
        if (next == labels.end + 1) {
            break;
        }
        labels.lastDot = labels.end;
        labels.end = next;
    }
    return labels;
}

// The first occurrence of the byte in [from, to), or -1.
inline std::int64_t findByte(std::string_view bytes, std::int64_t from, std::int64_t to, char c) {
    for (std::int64_t i = from; i < to; ++i) {
        if (bytes[static_cast<std::size_t>(i)] == c) {
            return i;
        }
    }
    return -1;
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
