#pragma once

#include <string_view>

namespace glimmet::trim {

// Drops white space and line breaks (the platform's set, Unicode-aware) from both ends.
std::string_view whitespaceAndNewlines(std::string_view text);

}  // namespace glimmet::trim
