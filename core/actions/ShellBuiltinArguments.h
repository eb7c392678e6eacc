#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/actions/ShellTaintedWords.h"

// The judge's rules for the shell's own commands that read their arguments as names, numbers or
// assignments (let, declare and its kin, read, unset, printf -v, test's numeric operators, return),
// and for an assignment's word wherever one stands. Owns nothing.
namespace glimmet::ShellCommandWords::builtins {

// NAME=VALUE, before a command or alone: a name the text makes, a subscript or an integer it
// evaluates, a startup or program variable it fills. `integers` names the variables declared
// integer anywhere in the script.
std::optional<Problem> assignment(const TaintedWords& words, const Names& integers, const Word& word,
                                  std::size_t nameLength);

// BASH_ENV=…, PAGER=… and their kin, for the shell itself or a program's environment.
std::optional<Problem> variableAssignment(const TaintedWords& words, const Word& word);

// Whether `arguments` judges the command.
bool readsArguments(std::string_view name);

// The first reason the builtin's arguments refuse the text.
std::optional<Problem> arguments(const TaintedWords& words, const Names& integers, std::string_view name,
                                 const std::vector<const Word*>& args);

}  // namespace glimmet::ShellCommandWords::builtins
