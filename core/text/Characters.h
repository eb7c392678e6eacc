#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

// User-perceived characters (extended grapheme clusters) and their properties, each judged by
// its first scalar the way the platform's character type does, plus line splitting.
namespace glimmet::characters {

// Calls `visit` with each cluster of valid UTF-8 in order, as a view into `text`, without
// holding all of them at once (selections can be large).
void forEach(std::string_view text, void (*visit)(void* context, std::string_view character), void* context);

template <typename Visit>
void forEach(std::string_view text, Visit&& visit) {
    forEach(
        text,
        [](void* context, std::string_view character) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(character);
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
}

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
