#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/detail/BoundedRegex.h"

// The rules that tell a destructive shell command, each with its bit in the candidate mask and the
// reason shown to the user.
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

}  // namespace glimmet::TextContextDetector
