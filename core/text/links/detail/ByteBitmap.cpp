#include "core/text/links/detail/ByteBitmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

#include "core/text/links/detail/URLMatcherPrimitives.h"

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
        words_[i / 64] |= static_cast<std::uint64_t>(bits) << (i % 64);
    }
#endif
    for (; i < n; ++i) {
        if (bytes[i] == c) {
            words_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
}

std::int64_t ByteBitmap::next(std::int64_t from) const {
    if (from < 0) {
        return -1;
    }
    auto w = static_cast<std::size_t>(from / 64);
    if (w >= words_.size()) {
        return -1;
    }
    std::uint64_t bits = words_[w] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++w == words_.size()) {
            return -1;
        }
        bits = words_[w];
    }
    return static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
}

std::int64_t ByteBitmap::nextUncovered(std::int64_t from, const CoveredRanges& covered) const {
    if (from < 0) {
        return -1;
    }
    auto w = static_cast<std::size_t>(from / 64);
    if (w >= words_.size()) {
        return -1;
    }
    std::uint64_t bits = words_[w] & ~covered.word(w) & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++w == words_.size()) {
            return -1;
        }
        bits = words_[w] & ~covered.word(w);
    }
    return static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
}

}  // namespace glimmet::URLMatcher
