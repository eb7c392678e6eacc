#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode properties, grapheme clusters and case mapping on ICU. Every function takes and
// returns valid UTF-8 (text is repaired once where it enters the core: see Utf8.h).
namespace glimmet::unicode {

bool hasWhiteSpaceProperty(char32_t scalar);
bool isAlphabetic(char32_t scalar);
// Numeric_Type is not None (digits, decimals and other numerics).
bool isNumeric(char32_t scalar);
// General category P* (connector, dash, open, close, initial, final, other).
bool isPunctuation(char32_t scalar);
// General category L* (letters).
bool isLetter(char32_t scalar);
// General category Nd.
bool isDecimalDigit(char32_t scalar);
// Script Han.
bool isHan(char32_t scalar);
// A letter, digit or mark of a script that sets words apart with spaces (Latin, Greek, Cyrillic,
// Arabic, Hangul, ...). False for the scripts and forms that run words together (Han, kana, Thai,
// Lao, Khmer, Myanmar, Tibetan, Yi, the CJK punctuation and full-width blocks).
bool isWordCharacterOfSpacedScript(char32_t scalar);

// The one definition of whitespace every text reader shares, the platform's "whitespace and
// newlines": Unicode space separators (Zs), line and paragraph separators, U+0009 to U+000D and
// U+0085 (the same set as the White_Space property).
bool isNonAsciiWhitespaceOrNewline(char32_t scalar);
// Inline for the ASCII answer: callers test it once per character.
inline bool isWhitespaceOrNewline(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20;
    }
    return isNonAsciiWhitespaceOrNewline(scalar);
}

// Extended grapheme clusters (user-perceived characters).
std::size_t graphemeCount(std::string_view text);
// The same when at most `limit`, else limit + 1: the count stops there.
std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit);
// Byte offsets of every cluster boundary, starting with 0 and ending with text.size().
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
// The first `count` clusters (the whole text when it has fewer).
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// Full case mapping in the root locale ("ß" upper-cases to "SS").
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Normalisation form C.
std::string toNFC(std::string_view text);

}  // namespace glimmet::unicode
