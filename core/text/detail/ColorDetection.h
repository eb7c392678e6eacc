#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text/DetectedColor.h"

// Recognises a selection that is one colour value. Both parsers take the trimmed text and
// clean it themselves (quotes, backquotes, trailing ";" and ","); every malformed value gives
// absent.
namespace glimmet::TextContextDetector {

// "#RGB", "#RRGGBB" or "#RRGGBBAA".
std::optional<DetectedColor> parseHexColor(std::string_view text);

// rgb(), rgba(), hsl() and hsla(), with commas or spaces and an optional "/ alpha".
std::optional<DetectedColor> parseFunctionalColor(std::string_view text);

// One rgb() channel: 0 to 255, or 0% to 100%; absent when invalid.
std::optional<std::uint8_t> parseColorComponent(std::string_view text);

}  // namespace glimmet::TextContextDetector
