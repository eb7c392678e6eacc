#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/detail/ShortAsciiBytes.h"

// Whether a selected text is a destructive shell command.
namespace glimmet::TextContextDetector {

// The reason of the first danger rule that matches anywhere in the text as the shell reads it
// (quotes and escapes dropped, "${IFS}" a space). `shortBytes`, when given, are the text's masks.
std::optional<std::string> detectDangerousCommand(std::string_view text,
                                                  const ShortAsciiBytes* shortBytes = nullptr);

}  // namespace glimmet::TextContextDetector
