#pragma once

#include <string>
#include <string_view>

namespace glimmet {

// Peels matching quotes or angle brackets off both ends, trimming after each layer.
std::string_view unwrapEnclosingPair(std::string_view text);

}  // namespace glimmet
