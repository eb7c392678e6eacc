#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Whether a selected text is a shell command.
namespace glimmet::TextContextDetector {

// Work limit of one search by a pattern that finds things; running out counts as no match.
inline constexpr std::int32_t finderWorkLimit = 50;

// Whether a line starts with a known command name (or is exactly a standalone command).
bool startsWithKnownCommand(std::string_view line);
// The names it knows before a blank, and the ones it knows alone on the line.
std::span<const std::string_view> knownCommandNames();
std::span<const std::string_view> standaloneCommandNames();

// The command check on the trimmed text, given its line count and the flags of the analysis'
// byte scan.
bool looksLikeCommand(std::string_view text, std::size_t lineCount, bool isPureURLOrPath,
                      bool isDangerousCommand, bool hasEquals, bool hasShellOperator, bool hasDoubleDash);

}  // namespace glimmet::TextContextDetector
