#include "core/support/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace glimmet::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0 when the bytes there are ill-formed.
// `maximal` receives the length of the maximal ill-formed prefix (at least 1).
std::size_t wellFormedLength(std::string_view s, std::size_t i, std::size_t& maximal) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    maximal = 1;
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = (k == 1) ? lo : 0x80;
        const unsigned char h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) {
            return 0;
        }
        maximal = k + 1;
    }
    return need + 1;
}

// The three words of a block of eight three-byte sequences: `lead` at each sequence's first byte,
// `rest` at the others.
constexpr std::array<std::uint64_t, 3> blockWords(unsigned char lead, unsigned char rest) {
    std::array<std::uint64_t, 3> words{};
    for (int position = 0; position < 24; ++position) {
        const int k = position % 8;
        const int shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
        words[static_cast<std::size_t>(position / 8)] |=
            static_cast<std::uint64_t>(position % 3 == 0 ? lead : rest) << shift;
    }
    return words;
}

constexpr auto blockMask = blockWords(0xF0, 0xC0);
constexpr auto blockShape = blockWords(0xE0, 0x80);
constexpr auto blockNibbles = blockWords(0x0F, 0);
constexpr auto blockCarry = blockWords(0x10, 0);
constexpr auto blockD = blockWords(0x0D, 0);

// Whether the 24 bytes at `p` are eight three-byte sequences whose leads take any continuation
// (E1 to EC, EE, EF): CJK text, tested a word at a time.
bool isFreeThreeByteBlock(const unsigned char* p) {
    bool valid = true;
    for (std::size_t word = 0; word < 3; ++word) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, p + 8 * word, sizeof bytes);
        // Leads 1110xxxx, continuations 10xxxxxx.
        valid &= ((bytes & blockMask[word]) ^ blockShape[word]) == 0;
        // A lead's low nibble plus 15 carries into bit 4 unless it is 0 (E0 limits its second byte);
        // the same after XOR with D rules out ED (which does too). No byte carries into the next.
        const std::uint64_t nibbles = bytes & blockNibbles[word];
        valid &= ((nibbles + blockNibbles[word]) & blockCarry[word]) == blockCarry[word];
        valid &= (((nibbles ^ blockD[word]) + blockNibbles[word]) & blockCarry[word]) == blockCarry[word];
    }
    return valid;
}

// The length of a long text's leading run of whole 64-byte ASCII blocks, four SSE2 loads a block;
// apart, so that a short text's validation pays only the length test.
[[gnu::noinline]] std::size_t leadingAsciiBlocks(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 64 <= text.size()) {
        const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                         _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        i += 64;
    }
#endif
    return i;
}

// A text below 64 bytes (an everyday selection) is ASCII: eight bytes a step, the last step ending
// at the text's end (overlapping the one before), and byte by byte below eight.
bool isShortAscii(std::string_view text) {
    const std::size_t n = text.size();
    const char* const p = text.data();
    if (n < sizeof(std::uint64_t)) {
        unsigned any = 0;
        for (std::size_t i = 0; i < n; ++i) {
            any |= static_cast<unsigned char>(p[i]);
        }
        return any < 0x80;
    }
    std::uint64_t any = 0;
    std::uint64_t word = 0;
    for (std::size_t i = 0; i + sizeof word <= n; i += sizeof word) {
        std::memcpy(&word, p + i, sizeof word);
        any |= word;
    }
    std::memcpy(&word, p + n - sizeof word, sizeof word);
    any |= word;
    return (any & 0x8080808080808080ULL) == 0;
}

#if defined(__x86_64__) || defined(__i386__)
// Validation sixteen bytes a step with SSSE3's byte shuffles (the "lookup" method of Keiser and
// Lemire): each byte is judged with the one, two and three before it through three small tables,
// and the errors of every step are gathered and tested once at the end.
namespace simd {

constexpr std::uint8_t kTooShort = 1 << 0;      // a lead or ASCII, then a lead or ASCII: 11______ 0_______
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // 11100000 100_____
constexpr std::uint8_t kTooLarge = 1 << 3;      // above U+10FFFF: 11110100 1001____ and higher
constexpr std::uint8_t kSurrogate = 1 << 4;     // 11101101 101_____
constexpr std::uint8_t kOverlong2 = 1 << 5;     // 1100000_ 10______
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // 11110101 1000____ and higher leads
constexpr std::uint8_t kOverlong4 = 1 << 6;     // 11110000 1000____
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("ssse3"))) inline __m128i table(std::array<std::uint8_t, 16> values) {
    __m128i out;
    std::memcpy(&out, values.data(), sizeof out);
    return out;
}

// The bytes of `input` shifted in from the end of `previous` by `n` (1 to 3) places.
template <int N>
__attribute__((target("ssse3"))) inline __m128i previousBytes(__m128i input, __m128i previous) {
    return _mm_alignr_epi8(input, previous, 16 - N);
}

__attribute__((target("ssse3"))) inline __m128i highNibbles(__m128i bytes) {
    return _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
}

struct Tables {
    __m128i byte1High;
    __m128i byte1Low;
    __m128i byte2High;
};

__attribute__((target("ssse3"))) Tables tables() {
    return {table({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                   kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
                   kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                   kTooShort | kTooLarge | kTooLarge1000 | kOverlong4}),
            table({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                   kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
                   kCarry | kTooLarge | kTooLarge1000}),
            table({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                   kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
                   kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
                   kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
                   kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge, kTooShort, kTooShort,
                   kTooShort, kTooShort})};
}

// The errors of one block of sixteen bytes after `previous`.
__attribute__((target("ssse3"))) inline __m128i blockErrors(const Tables& t, __m128i input,
                                                            __m128i previous) {
    const __m128i prev1 = previousBytes<1>(input, previous);
    const __m128i special =
        _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(t.byte1High, highNibbles(prev1)),
                                    _mm_shuffle_epi8(t.byte1Low, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
                      _mm_shuffle_epi8(t.byte2High, highNibbles(input)));
    // Where the byte two or three back is a lead of three or four bytes, this one must continue it.
    const __m128i third = _mm_subs_epu8(previousBytes<2>(input, previous), _mm_set1_epi8(0xE0 - 0x80));
    const __m128i fourth = _mm_subs_epu8(previousBytes<3>(input, previous), _mm_set1_epi8(0xF0 - 0x80));
    const __m128i mustContinue =
        _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(mustContinue, special);
}

__attribute__((target("ssse3"))) bool isValid(std::string_view text) {
    const Tables t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    __m128i previous = _mm_setzero_si128();
    __m128i errors = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        errors = _mm_or_si128(errors, blockErrors(t, input, previous));
        previous = input;
        p += 16;
    }
    // The rest padded with ASCII zeros (all of it zeros where nothing is left), which shows a
    // sequence the text cuts off at its end.
    std::array<unsigned char, 16> tail{};
    std::memcpy(tail.data(), p, static_cast<std::size_t>(end - p));
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail.data()));
    errors = _mm_or_si128(errors, blockErrors(t, input, previous));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

bool available() {
    static const bool supported = __builtin_cpu_supports("ssse3") != 0;
    return supported;
}

// The same thirty-two bytes a step with AVX2: each half of a register is one block of sixteen, with
// the tables in both halves.
__attribute__((target("avx2"))) inline __m256i bothHalves(__m128i half) {
    return _mm256_broadcastsi128_si256(half);
}

// The bytes of `input` shifted in from the end of `previous` by `n` (1 to 3) places, across the
// halves.
template <int N>
__attribute__((target("avx2"))) inline __m256i previousBytes32(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i highNibbles32(__m256i bytes) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

struct Tables32 {
    __m256i byte1High;
    __m256i byte1Low;
    __m256i byte2High;
};

__attribute__((target("avx2"))) inline __m256i blockErrors32(const Tables32& t, __m256i input,
                                                             __m256i previous) {
    const __m256i prev1 = previousBytes32<1>(input, previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(t.byte1High, highNibbles32(prev1)),
                         _mm256_shuffle_epi8(t.byte1Low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(t.byte2High, highNibbles32(input)));
    const __m256i third =
        _mm256_subs_epu8(previousBytes32<2>(input, previous), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth =
        _mm256_subs_epu8(previousBytes32<3>(input, previous), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(mustContinue, special);
}

__attribute__((target("avx2"))) bool isValid32(std::string_view text) {
    const Tables narrow = tables();
    const Tables32 t{bothHalves(narrow.byte1High), bothHalves(narrow.byte1Low), bothHalves(narrow.byte2High)};
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    __m256i previous = _mm256_setzero_si256();
    __m256i errors = _mm256_setzero_si256();
    while (end - p >= 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        errors = _mm256_or_si256(errors, blockErrors32(t, input, previous));
        previous = input;
        p += 32;
    }
    // The rest padded with ASCII zeros, as above.
    std::array<unsigned char, 32> tail{};
    std::memcpy(tail.data(), p, static_cast<std::size_t>(end - p));
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail.data()));
    errors = _mm256_or_si256(errors, blockErrors32(t, input, previous));
    return _mm256_testz_si256(errors, errors) != 0;
}

bool avx2Available() {
    static const bool supported = __builtin_cpu_supports("avx2") != 0;
    return supported;
}

}  // namespace simd
#endif

}  // namespace

bool isValid(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (n < 64 && isShortAscii(text)) {
        return true;
    }
    if (n >= 64) {
        i = leadingAsciiBlocks(text);
#if defined(__x86_64__) || defined(__i386__)
        if (n - i >= 64 && simd::avx2Available()) {
            return simd::isValid32(text.substr(i));
        }
        if (n - i >= 64 && simd::available()) {
            return simd::isValid(text.substr(i));
        }
#endif
    }
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            // Runs of ASCII eight bytes at a time.
            std::uint64_t word = 0;
            if (i + sizeof word <= n) {
                std::memcpy(&word, text.data() + i, sizeof word);
                if ((word & 0x8080808080808080ULL) == 0) {
                    i += sizeof word;
                    continue;
                }
            }
            ++i;
            continue;
        }
        // Most non-ASCII text is two- and three-byte sequences whose lead allows any continuation
        // byte (E0 and ED restrict the second byte): Latin, Cyrillic, CJK. Tested without branches.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const auto freeAt = [&](std::size_t at) -> std::size_t {
            const std::size_t length = freeLeadLength[bytes[at]];
            return (length != 0 && at + length <= n &&
                    areContinuations(bytes[at + 1], bytes[at + length - 1]))
                       ? length
                       : 0;
        };
        if (std::size_t length = freeAt(i); length != 0) {
            // A run of them, as CJK text is, in a loop of its own; past eight, three-byte ones go
            // in blocks of eight while they come so.
            std::size_t threes = 0;
            do {
                i += length;
                threes = length == 3 ? threes + 1 : 0;
                if (threes >= 8 && i + 24 <= n) {
                    while (i + 24 <= n && isFreeThreeByteBlock(bytes + i)) {
                        i += 24;
                    }
                    threes = 0;
                }
            } while (i < n && (length = freeAt(i)) != 0);
            continue;
        }
        std::size_t maximal = 0;
        const std::size_t length = wellFormedLength(text, i, maximal);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

bool isValidInSteps(std::string_view text, int stepBytes) {
#if defined(__x86_64__) || defined(__i386__)
    if (stepBytes == 32 && simd::avx2Available()) {
        return simd::isValid32(text);
    }
    if (stepBytes == 16 && simd::available()) {
        return simd::isValid(text);
    }
#else
    static_cast<void>(stepBytes);
#endif
    return isValid(text);
}

std::string repaired(std::string_view text) {
    if (isValid(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t maximal = 0;
        const std::size_t n = wellFormedLength(text, i, maximal);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += maximal;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

char32_t decodeNext(std::string_view text, std::size_t& offset) {
    const auto b0 = static_cast<unsigned char>(text[offset]);
    const std::size_t n = sequenceLength(b0);
    if (n == 1 || offset + n > text.size()) {
        ++offset;
        return b0;
    }
    char32_t c = (n == 2) ? (b0 & 0x1F) : (n == 3) ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[offset + k]) & 0x3F);
    }
    offset += n;
    return c;
}

char32_t decodePrevious(std::string_view text, std::size_t& offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    std::size_t probe = start;
    const char32_t c = decodeNext(text, probe);
    offset = start;
    return c;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t scalarCount(std::string_view text) {
    std::size_t n = 0;
    for (const char ch : text) {
        n += isContinuation(static_cast<unsigned char>(ch)) ? 0 : 1;
    }
    return n;
}

}  // namespace glimmet::utf8
