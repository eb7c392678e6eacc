#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/actions/ShellTaintedWords.h"

// The judge's rules for programs that read code: shells (-c, -s, a script, a here-document on
// their input) and the interpreters of the Interpreter table (code given by option or operand,
// modules and files to load, code from standard input, perl's files opened by name). The text is in
// every program's environment, so code that can run a value may run it. Owns nothing.
namespace glimmet::ShellCommandWords::codeReaders {

// A shell's code given as a word (sh -c CODE, flock -c CODE): a script of its own, read when its
// value is known.
std::optional<Problem> nested(const TaintedWords& words, std::string_view label, const Word* code);

// sh, bash, zsh and the other shells; `input` says whether standard input may hold the text.
std::optional<Problem> shell(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args, bool input);

// An interpreter of the Interpreter table; none for any other name.
std::optional<Problem> interpreter(const TaintedWords& words, std::string_view name,
                                   const std::vector<const Word*>& args, bool input);

}  // namespace glimmet::ShellCommandWords::codeReaders
