#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648, section 4) over raw bytes.
namespace glimmet::base64 {

// With "=" padding and no line breaks.
std::string encode(std::string_view bytes);

// Strict: the length must be a multiple of 4, only the standard alphabet, "=" only as the
// final one or two characters, and the bits the padding leaves over must be zero. Anything else
// (a blank or a line break included) gives absent.
std::optional<std::string> decode(std::string_view text);

}  // namespace glimmet::base64
