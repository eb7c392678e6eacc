#pragma once

#include <optional>
#include <string>
#include <string_view>

// A text as the shell reads it, for the danger rules.
namespace glimmet::TextContextDetector {

// The text as the shell reads it: quotes dropped, a backslash leaves the next byte as it stands (a
// backslash before a line break joins the lines), and "$IFS" or "${IFS}" is a space. Absent when
// none of these occurs.
std::optional<std::string> shellUnquoted(std::string_view text);

}  // namespace glimmet::TextContextDetector
