/*
 * Holds the full trim behind the header's inline shortcut, and a variant that turns blank text
 * into nothing.
 */
#include "core/support/TrimWhitespaceAndNewlines.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::unicode {

std::string_view detail::trimScalarsWhitespaceAndNewlines(std::string_view text) {
    return utf8::trimScalars(text, isWhitespaceOrNewline);
}

std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The trimmed view points into the caller's text, so the result gets its own copy.
    return std::string(trimmed);
}

}  // namespace glimmet::unicode
