#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one whitespace trim of the code base.
namespace glimmet::unicode {

namespace detail {

// The trim itself, scalar by scalar from both ends.
std::string_view trimScalarsWhitespaceAndNewlines(std::string_view text);

// The last three bytes encode a scalar in a CJK or full-width block that is never whitespace.
inline bool endsWithKnownNonSpace(std::string_view text) {
    if (text.size() < 3) {
        return false;
    }
    const auto b0 = static_cast<unsigned char>(text[text.size() - 3]);
    const auto b1 = static_cast<unsigned char>(text[text.size() - 2]);
    const auto b2 = static_cast<unsigned char>(text[text.size() - 1]);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
        return false;
    }
    const char32_t c = (char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | char32_t{b2 & 0x3Fu};
    return (c >= 0x4000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFF7F) || (c >= 0x3001 && c <= 0x303F);
}

// The shortcut: both ends are bytes or scalars that are never whitespace, so nothing to trim.
inline bool hasNoEdgeWhitespace(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    // Visible ASCII, or lead bytes E4 to E9, which start U+4000 to U+9FFF (CJK ideographs).
    const bool firstOk = (first >= 0x21 && first <= 0x7F) || (first >= 0xE4 && first <= 0xE9);
    const bool lastOk = (last >= 0x21 && last <= 0x7F) || endsWithKnownNonSpace(text);
    return firstOk && lastOk;
}

}  // namespace detail

// Drops leading and trailing scalars of the "whitespace and newlines" set (isWhitespaceOrNewline)
// from valid UTF-8. Inline for the shortcut, which most texts take.
inline std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    if (text.empty() || detail::hasNoEdgeWhitespace(text)) {
        return text;
    }
    return detail::trimScalarsWhitespaceAndNewlines(text);
}

// The trimmed text, or nothing when the text is absent or blank.
std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text);

}  // namespace glimmet::unicode
