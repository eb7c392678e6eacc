#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/actions/ShellTaintedWords.h"

// The judge's rule for files a program writes by name: tee's operands, find's -fprint and kin,
// sort's and git format-patch's -o and --output. A name the text may choose is refused. Owns
// nothing.
namespace glimmet::ShellCommandWords::writtenFiles {

// The first option or operand of the program `name` that names a written file from the text.
std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args);

}  // namespace glimmet::ShellCommandWords::writtenFiles
