#pragma once

#include <string_view>

namespace glimmet::unicode {

// Drops leading and trailing scalars of the platform's "whitespace and newlines" set
// (isWhitespaceOrNewline) from valid UTF-8.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

}  // namespace glimmet::unicode
