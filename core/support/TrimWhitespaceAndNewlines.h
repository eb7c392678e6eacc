#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one whitespace trim of the code base.
namespace glimmet::unicode {

// Drops leading and trailing scalars of the "whitespace and newlines" set (isWhitespaceOrNewline)
// from valid UTF-8.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// The trimmed text, or nothing when the text is absent or blank.
std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text);

}  // namespace glimmet::unicode

namespace glimmet::unicode::detail {

// The shortcut: both ends are bytes or scalars that are never whitespace, so nothing to trim.
bool hasNoEdgeWhitespace(std::string_view text);

}  // namespace glimmet::unicode::detail
