#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/detail/BoundedRegex.h"
#include "core/text/detail/ShortAsciiBytes.h"

// Whether a selected text is a shell command, and whether it is a destructive one.
namespace glimmet::TextContextDetector {

struct DangerRule {
    std::uint32_t bit = 0;  // the rule's bit in the candidate mask
    std::string reason;     // the short reason shown to the user
    BoundedRegex regex;
};

// The danger rules in the order they are tried; a rule whose pattern does not compile is left out.
const std::vector<DangerRule>& dangerRules();

// Work limit of one danger-rule search (ICU time units), and of all the rules of one check
// together. A search that runs out counts as a match, so a crafted text makes the command ask
// for confirmation instead of stalling.
inline constexpr std::int32_t dangerRuleWorkLimit = 20;
inline constexpr std::int32_t dangerCheckWorkLimit = 50;
// Work limit of one search by a pattern that finds things; running out counts as no match.
inline constexpr std::int32_t finderWorkLimit = 50;

// The rules that can possibly match, from one allocation-free pass over the bytes; with
// `shortBytes` (the text's masks, ShortAsciiBytes::of) from those, else byte by byte.
std::uint32_t dangerCandidateMask(std::string_view text);
std::uint32_t dangerCandidateMask(std::string_view text, const ShortAsciiBytes* shortBytes);

// The text as the shell reads it: quotes dropped, a backslash leaves the next byte as it stands (a
// backslash before a line break joins the lines), and "$IFS" or "${IFS}" is a space. Absent when
// none of these occurs.
std::optional<std::string> shellUnquoted(std::string_view text);

// The reason of the first danger rule that matches anywhere in the text as the shell reads it
// (quotes and escapes dropped, "${IFS}" a space). `shortBytes`, when given, are the text's masks.
std::optional<std::string> detectDangerousCommand(std::string_view text,
                                                  const ShortAsciiBytes* shortBytes = nullptr);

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
