#pragma once

#include <string>
#include <string_view>

// The one definition of whitespace that every text analyser shares.
namespace glimmet {

bool isWhitespaceScalar(char32_t scalar);

// Drops leading and trailing whitespace scalars.
std::string_view trimWhitespace(std::string_view text);

// Peels matching quotes or angle brackets off both ends, trimming after each layer.
std::string_view unwrapEnclosingPair(std::string_view text);

}  // namespace glimmet
