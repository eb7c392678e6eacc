/*
 * Turns 64 bytes into a 64-bit mask of those the link pre-scan must look at. With SSE2 it compares
 * four blocks of sixteen and joins their masks; otherwise a plain loop applies the same tests byte
 * by byte. Both branches must agree bit for bit, so a new hint byte has to be added to each.
 */
#include "core/text/links/detail/LinkHintBytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimmet::URLMatcher {

// All 64 bytes from `bytes` must be readable, whatever the text's length; no alignment is needed.
std::uint64_t linkHintByteMask(const char* bytes, unsigned settled) {
#if defined(__SSE2__)
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i at = _mm_set1_epi8('@');
    const __m128i letterL = _mm_set1_epi8('l');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    // A byte minus '0' and 128 lies below 10 - 128 (signed) only for a digit.
    const __m128i digitBias = _mm_set1_epi8(static_cast<char>(-128 - '0'));
    // With the bias '0' becomes -128 and '9' -119, both below -118; ':' gives -118 and '/' wraps
    // to 127, so neither passes.
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(10 - 128));
    // All ones while the kind is wanted, zero once settled, so the AND below drops its matches
    // without a branch.
    const __m128i wantDigits = _mm_set1_epi8(static_cast<char>((settled & kSettledDigits) != 0 ? 0 : -1));
    const __m128i wantL = _mm_set1_epi8(static_cast<char>((settled & kSettledLetterL) != 0 ? 0 : -1));
    const __m128i wantAt = _mm_set1_epi8(static_cast<char>((settled & kSettledAt) != 0 ? 0 : -1));
    std::uint64_t mask = 0;
    for (int block = 0; block < 4; ++block) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
        __m128i hint = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(v, slash)),
                                    _mm_cmpeq_epi8(v, colon));
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, digitBias), digitLimit);
        hint = _mm_or_si128(hint, _mm_and_si128(digit, wantDigits));
        hint = _mm_or_si128(hint, _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, caseBit), letterL), wantL));
        hint = _mm_or_si128(hint, _mm_and_si128(_mm_cmpeq_epi8(v, at), wantAt));
        // The sign bit marks a byte that is not ASCII.
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(hint, v)));
        // Byte 3 of block 2 lands on bit 35.
        mask |= static_cast<std::uint64_t>(bits) << (16 * block);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        const bool hint = b >= 0x80 || b == '.' || b == '/' || b == ':' ||
                          ((settled & kSettledDigits) == 0 && b >= '0' && b <= '9') ||
                          ((settled & kSettledLetterL) == 0 && (b | 0x20) == 'l') ||
                          ((settled & kSettledAt) == 0 && b == '@');
        mask |= static_cast<std::uint64_t>(hint ? 1 : 0) << k;
    }
    return mask;
#endif
}

}  // namespace glimmet::URLMatcher
