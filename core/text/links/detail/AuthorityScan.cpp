#include "core/text/links/detail/AuthorityScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>

#include "core/text/links/detail/LinkScanSupport.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

namespace {

bool isLinkTerminatorByte(unsigned char b) {
    return b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r' || b == ' ' || b == '"' ||
           b == '<' || b == '>' || b == '`';
}

// Lead byte from 0x80 to 0xDF: 2, 0xE0 to 0xEF: 3, 0xF0 to 0xF7: 4, anything else 1.
std::int64_t runSequenceLength(unsigned char lead) {
    if (lead >= 0x80 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    return 1;
}

// U+3400 to U+9FFF without U+4DC0 to U+4DFF, by its first two bytes; the whole sequence must fit.
bool isIdeographAt(std::string_view bytes, std::int64_t i) {
    if (i + 3 > byteCount(bytes)) {
        return false;
    }
    const unsigned char lead = byteAt(bytes, i);
    const unsigned char second = byteAt(bytes, i + 1);
    return (lead >= 0xE5 && lead <= 0xE9) || (lead == 0xE3 && second >= 0x90) ||
           (lead == 0xE4 && second != 0xB7);
}

}  // namespace

namespace {

// From i, past the plain ASCII bytes of a link's run sixteen at a time: the first byte that ends the
// run or is not ASCII (which the caller then reads), or the text's last sixteen bytes.
std::int64_t skipPlainLinkBytes(std::string_view bytes, std::int64_t i) {
#if defined(__SSE2__)
    const std::int64_t n = byteCount(bytes);
    // A byte minus 0x89 lies below 5 - 128 (signed) only from TAB to CR.
    const __m128i controlBias = _mm_set1_epi8(static_cast<char>(-128 - '\t'));
    const __m128i controlLimit = _mm_set1_epi8(static_cast<char>(5 - 128));
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('"')), _mm_or_si128(is('<'), is('>'))),
                         _mm_or_si128(is('`'), _mm_cmplt_epi8(_mm_add_epi8(v, controlBias), controlLimit)));
        // The top bit marks a byte that is not ASCII.
        const int stop = _mm_movemask_epi8(_mm_or_si128(ends, v));
        if (stop != 0) {
            return i + std::countr_zero(static_cast<unsigned>(stop));
        }
        i += 16;
    }
#endif
    return i;
}

}  // namespace

std::int64_t scanLinkRunEnd(std::string_view bytes, std::int64_t start) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t i = skipPlainLinkBytes(bytes, std::max<std::int64_t>(start, 0));
    while (i < n) {
        const unsigned char b = byteAt(bytes, i);
        if (b < 0x80) {
            if (isLinkTerminatorByte(b)) {
                return i;
            }
            ++i;
            continue;
        }
        if (isUnicodeBoundaryAt(bytes, i)) {
            return i;
        }
        const std::int64_t length = runSequenceLength(b);
        i += (i + length > n) ? 1 : length;
    }
    return n;
}

std::int64_t scanAuthorityEnd(std::string_view bytes, std::int64_t start) {
    // An ASCII authority ends at its first byte outside the set: the label state the walk keeps
    // tells only where a byte beyond ASCII ends it, so such a byte hands the authority to the walk.
    const std::int64_t n = byteCount(bytes);
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i < n; ++i) {
        const unsigned char b = byteAt(bytes, i);
        if (!authorityBytes.contains(b)) {
            return b < 0x80 ? i : scanAuthorityEndByteByByte(bytes, start);
        }
    }
    return n;
}

std::int64_t scanAuthorityEndByteByByte(std::string_view bytes, std::int64_t start) {
    const std::int64_t n = byteCount(bytes);
    bool inBrackets = false;
    bool afterPortColon = false;
    bool sawDot = false;
    bool labelStarted = false;
    bool labelStartedASCII = false;
    std::int64_t i = std::max<std::int64_t>(start, 0);
    while (i < n) {
        const unsigned char b = byteAt(bytes, i);
        if (b < 0x80) {
            if (!authorityBytes.contains(b)) {
                return i;
            }
            if (b == '@') {
                inBrackets = afterPortColon = sawDot = labelStarted = labelStartedASCII = false;
            } else if (b == '[') {
                inBrackets = true;
            } else if (b == ']') {
                inBrackets = false;
            } else if (b == ':') {
                if (!inBrackets) {
                    afterPortColon = true;
                }
            } else if (b == '.') {
                if (!afterPortColon && !inBrackets) {
                    sawDot = true;
                    labelStarted = labelStartedASCII = false;
                }
            } else if (!inBrackets && !afterPortColon && !labelStarted) {
                labelStarted = labelStartedASCII = true;
            }
            ++i;
            continue;
        }
        if (inBrackets || afterPortColon || isHostBoundaryAt(bytes, i) ||
            (sawDot && labelStartedASCII && isIdeographAt(bytes, i))) {
            return i;
        }
        if (!labelStarted) {
            labelStarted = true;
            labelStartedASCII = false;
        }
        const std::int64_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
        if (i + length > n) {
            return n;
        }
        i += length;
    }
    return n;
}

}  // namespace glimmet::URLMatcher
