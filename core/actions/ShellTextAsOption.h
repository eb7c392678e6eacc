#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/actions/ShellTaintedWords.h"

// The judge's rule for the text read as an option: with the text known and beginning with "-"
// ("-o/path", "-delete"), a word that may begin with it where the program still reads options
// (sort {{text}}, find {{text}}). Knows where each program stops reading options and which of its
// options take the next word as their value. Owns nothing.
namespace glimmet::ShellCommandWords::textAsOption {

// The first place the program `name` would read the text as an option of its own.
std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args);

}  // namespace glimmet::ShellCommandWords::textAsOption
