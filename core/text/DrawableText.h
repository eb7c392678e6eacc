#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glimmet {

// Text from a result as it may be drawn: terminal escape sequences (CSI, OSC and the other ESC
// forms, in 7-bit and 8-bit spelling) and control characters other than tab and line feed are
// dropped, so a result can never move the cursor, retitle a window or hide text. Invalid UTF-8
// becomes U+FFFD.
std::string drawableText(std::string_view text);

// User-perceived characters (grapheme clusters) in UTF-8 text.
std::size_t characterCount(std::string_view text);

}  // namespace glimmet
