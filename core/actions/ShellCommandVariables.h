#pragma once

#include <vector>

#include "core/actions/ShellCommandWords.h"

// What one simple command does to the script's variables, as the template gathers it over the whole
// script before the judge reads any command: which variables it fills from a value that may hold
// the text, which it declares integer and which it uses as arrays. Owns nothing; the caller keeps
// the sets.
namespace glimmet::ShellCommandWords {

// The variables the command sets from a value that may hold the text (assignments, declare,
// read, for, printf -v, …).
void collectTaintedVariables(const std::vector<const Word*>& words, const Taint& taint, Names& tainted);

// The variables the command declares integer (declare -i, integer, let).
void collectIntegerNames(const std::vector<const Word*>& words, Names& integers);

// The variables the command uses as arrays (declare -a, name=(…), name[…]=…, read -a, mapfile).
void collectArrayNames(const std::vector<const Word*>& words, Names& arrays);

}  // namespace glimmet::ShellCommandWords
