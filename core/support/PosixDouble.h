#pragma once

#include <optional>
#include <string_view>

namespace glimmet::number {

// The whole text read as C's strtod reads it in the POSIX locale: an optional "+" or "-",
// then a decimal or "0x" hexadecimal floating-point number, "inf", "infinity" or "nan" (any
// case). No surrounding spaces. A value too large becomes an infinity and one too small
// becomes zero, as strtod gives them. Absent when anything is left unread.
std::optional<double> parsePosixDouble(std::string_view text);

}  // namespace glimmet::number
