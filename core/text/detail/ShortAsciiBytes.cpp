/*
 * Turns a text of at most 64 ASCII bytes into 64-bit masks in which bit i stands for byte i, and
 * gives no result for a longer or non-ASCII text. Either the SSE2 blocks or the byte loop fills
 * the masks, by the same class rules. A shared last loop then looks up the bytes that are not
 * letters, digits or spaces in a compile-time table to fill `present`.
 */
#include "core/text/detail/ShortAsciiBytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstring>

namespace glimmet {
namespace {

// Each ASCII byte's bit in `present`, none for the others.
constexpr std::array<std::uint32_t, 128> kPresentBits = [] {
    std::array<std::uint32_t, 128> bits{};
    for (std::size_t k = 0; k < ShortAsciiBytes::presentSigns.size(); ++k) {
        // Bit k is the sign's index, the numbering bitsOf gets from find, so a sign listed twice
        // would make the two disagree.
        bits[static_cast<unsigned char>(ShortAsciiBytes::presentSigns[k])] = std::uint32_t{1} << k;
    }
    return bits;
}();
static_assert(ShortAsciiBytes::presentSigns.size() <= 32);

}  // namespace

std::optional<ShortAsciiBytes> ShortAsciiBytes::of(std::string_view text) {
    const std::size_t n = text.size();
    if (n > maxSize) {
        return std::nullopt;
    }
    ShortAsciiBytes out;
    // Shifting a 64-bit value by 64 is undefined, so a full text has its own case; n = 3 gives
    // binary 111.
    out.all = n == maxSize ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    std::uint64_t spaces = 0;
#if defined(__SSE2__)
    // A NUL is in no class, so the bytes past the text add nothing.
    alignas(16) unsigned char padded[maxSize] = {};
    std::memcpy(padded, text.data(), n);
    // A byte minus the range's first and 128 lies below the range's size - 128 (signed) only in it.
    const __m128i digitBias = _mm_set1_epi8(static_cast<char>(-128 - '0'));
    // SSE2 compares bytes as signed only. '0' becomes -128 and '9' -119, both below -118, while
    // ':' becomes -118 and stays out.
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(10 - 128));
    const __m128i letterBias = _mm_set1_epi8(static_cast<char>(-128 - 'a'));
    const __m128i letterLimit = _mm_set1_epi8(static_cast<char>(26 - 128));
    // Setting this bit folds 'L' to 'l'; '@' and '[' become '`' and '{', just outside a-z.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const auto bits = [](__m128i matches) {
        // Widened to 64 bits first, since the last block shifts its result by 48.
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(matches)));
    };
    for (unsigned block = 0; 16 * block < n; ++block) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16 * block));
        if (_mm_movemask_epi8(v) != 0) {
            return std::nullopt;
        }
        const unsigned shift = 16 * block;
        const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i folded = _mm_or_si128(v, caseBit);
        out.letters |= bits(_mm_cmplt_epi8(_mm_add_epi8(folded, letterBias), letterLimit)) << shift;
        out.digits |= bits(_mm_cmplt_epi8(_mm_add_epi8(v, digitBias), digitLimit)) << shift;
        out.letterL |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('l'))) << shift;
        out.dots |= bits(is('.')) << shift;
        out.slashes |= bits(is('/')) << shift;
        out.colons |= bits(is(':')) << shift;
        out.ats |= bits(is('@')) << shift;
        out.tildes |= bits(is('~')) << shift;
        spaces |= bits(is(' ')) << shift;
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            return std::nullopt;
        }
        const auto folded = static_cast<unsigned char>(b | 0x20);
        const auto at = [i](bool in) { return static_cast<std::uint64_t>(in ? 1 : 0) << i; };
        out.letters |= at(folded >= 'a' && folded <= 'z');
        out.digits |= at(b >= '0' && b <= '9');
        out.letterL |= at(folded == 'l');
        out.dots |= at(b == '.');
        out.slashes |= at(b == '/');
        out.colons |= at(b == ':');
        out.ats |= at(b == '@');
        out.tildes |= at(b == '~');
        spaces |= at(b == ' ');
    }
#endif
    // The other signs are few in an everyday selection: each is looked at once.
    for (std::uint64_t other = out.all & ~(out.letters | out.digits | spaces); other != 0;
         other &= other - 1) {
        // The lowest set bit is the byte's index. Signs with their own mask, such as '.', have a
        // zero entry and add nothing.
        out.present |=
            kPresentBits[static_cast<unsigned char>(text[static_cast<std::size_t>(std::countr_zero(other))])];
    }
    return out;
}

}  // namespace glimmet
