#pragma once

#include <string_view>
#include <vector>

// User-perceived characters (extended grapheme clusters) and their properties, each judged by
// its first scalar the way the platform's character type does, plus line splitting.
namespace glimmet::characters {

// The clusters of valid UTF-8, in order, as views into `text`.
std::vector<std::string_view> split(std::string_view text);

char32_t firstScalar(std::string_view character);

// Alphabetic property (letters of every script, CJK included).
bool isLetter(std::string_view character);
// Any numeric type (digits, fractions, Roman numerals, ...).
bool isNumber(std::string_view character);
// White_Space property; line breaks are white space too.
bool isWhitespace(std::string_view character);
// Unchanged by upper-casing but changed by lower-casing, and the reverse.
bool isUppercase(std::string_view character);
bool isLowercase(std::string_view character);

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t scalar);
// The pieces between line-break scalars, each break separating on its own (CR LF gives an empty
// piece between its neighbours). The empty text is one empty piece.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace glimmet::characters
