#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// What a link leaves behind at its end: trailing punctuation and unbalanced closing brackets.
namespace glimmet::URLMatcher {

// The end of [start, end) once trailing punctuation (and unbalanced closing brackets) is cut.
std::int64_t trimTrailingPunctuation(std::string_view bytes, std::int64_t start, std::int64_t end);
std::string trimTrailingPunctuation(std::string_view text);

}  // namespace glimmet::URLMatcher
