#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glimmet::utf8 {

// True when every byte sequence is well-formed UTF-8 (no surrogates, no overlongs).
bool isValid(std::string_view text);

// isValid by vector steps of `stepBytes` (16: SSSE3, 32: AVX2) whatever the processor would choose,
// so that each width can be compared with the definition on one machine; isValid itself where the
// processor lacks that width.
bool isValidInSteps(std::string_view text, int stepBytes);

// Text as valid UTF-8: each maximal ill-formed subsequence becomes U+FFFD.
// Returns the input unchanged (a copy) when it is already valid.
std::string repaired(std::string_view text);

// Decodes the scalar starting at `offset` of valid UTF-8 and advances `offset` past it.
char32_t decodeNext(std::string_view text, std::size_t& offset);

// Decodes the scalar ending just before `offset` of valid UTF-8 and moves `offset` to its start.
char32_t decodePrevious(std::string_view text, std::size_t& offset);

// Appends the UTF-8 form of a scalar.
void append(std::string& out, char32_t scalar);

// Number of Unicode scalars of valid UTF-8.
std::size_t scalarCount(std::string_view text);

// Byte length of the sequence a lead byte starts (1 for ASCII and stray bytes).
constexpr std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0xC0) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

// Length of the two- and three-byte forms whose lead allows any continuation byte (80-BF): 2 for
// C2-DF, 3 for E1-EC and EE-EF; 0 for every other byte (E0 and ED restrict the second byte).
inline constexpr std::array<std::uint8_t, 256> freeLeadLength = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t b = 0xC2; b <= 0xDF; ++b) {
        lengths[b] = 2;
    }
    for (std::size_t b = 0xE1; b <= 0xEF; ++b) {
        lengths[b] = b == 0xED ? 0 : 3;
    }
    return lengths;
}();

constexpr bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Both bytes are continuation bytes, told in one test without a branch.
constexpr bool areContinuations(unsigned char a, unsigned char b) {
    return (((a ^ 0x80U) | (b ^ 0x80U)) & 0xC0U) == 0;
}

inline bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The small ASCII tests and foldings every reader shares; they take bytes (unsigned char) or,
// for asciiLower, any code unit or scalar.
constexpr bool isAsciiDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

constexpr bool isAsciiUpper(unsigned char b) {
    return b >= 'A' && b <= 'Z';
}

// Folding the case bit first makes the letters one range: a single test, no branch.
constexpr bool isAsciiLetter(unsigned char b) {
    return static_cast<unsigned char>((b | 0x20U) - 'a') < 26;
}

// The link scanners ask this of nearly every byte: one look-up.
inline constexpr std::array<bool, 256> kAsciiAlphanumeric = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] =
            isAsciiDigit(static_cast<unsigned char>(b)) || isAsciiLetter(static_cast<unsigned char>(b));
    }
    return table;
}();

constexpr bool isAsciiAlphanumeric(unsigned char b) {
    return kAsciiAlphanumeric[b];
}

constexpr bool isHexDigit(unsigned char b) {
    return isAsciiDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// A to Z lower-cased, every other value as it is.
template <std::integral C>
constexpr C asciiLower(C c) {
    return c >= C{'A'} && c <= C{'Z'} ? static_cast<C>(c + ('a' - 'A')) : c;
}

// A copy with A-Z lower-cased and every other byte as it is (schemes, hosts, header names).
inline std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Drops the leading and trailing scalars of valid UTF-8 for which `drop` is true.
template <typename Predicate>
std::string_view trimScalars(std::string_view text, Predicate&& drop) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!drop(decodeNext(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!drop(decodePrevious(text, previous))) {
            break;
        }
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace glimmet::utf8
