#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/actions/ShellTaintedWords.h"

// The judge's rule for options whose value a program runs as a command or loads code from: git's
// settings (git -c, git config), tar's and rsync's helper programs, ssh's options, and the rest of
// the OptionsThatRun table; with the text known, the text itself as such an option. Owns nothing.
namespace glimmet::ShellCommandWords::runningOptions {

// The first reason the options of the program `name` refuse the text.
std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args);

}  // namespace glimmet::ShellCommandWords::runningOptions
