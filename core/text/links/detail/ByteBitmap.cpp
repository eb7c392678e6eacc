/*
 * Fills the bitmap sixteen bytes at a time where SSE2 is available and byte by byte for the rest,
 * clearing the previous text's bits first.
 */
#include "core/text/links/detail/ByteBitmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimmet::URLMatcher {

void ByteBitmap::assign(std::string_view bytes, char c) {
    const std::size_t n = bytes.size();
    words_.assign((n + 63) / 64, 0);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        // As i is a multiple of 16, the sixteen bits stay within one word: at i = 48 they fill
        // bits 48 to 63.
        words_[i / 64] |= static_cast<std::uint64_t>(bits) << (i % 64);
    }
#endif
    for (; i < n; ++i) {
        if (bytes[i] == c) {
            words_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
}

}  // namespace glimmet::URLMatcher
