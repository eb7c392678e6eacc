#pragma once

#include <optional>
#include <vector>

#include "core/actions/ShellCommandWords.h"

// The template judge: what one simple command does with values that may hold the selected text,
// which of its words a program reads again as code, as a name or as a number. Wrappers (sudo, env,
// xargs, find -exec, timeout and their kin) are looked through to the command they run; the rules
// for each kind of program live in a file each (ShellBuiltinArguments, ShellCodeReaders,
// ShellRunningOptions, ShellWrittenFiles, ShellTextAsOption), what it knows of programs in
// ShellProgramTables.
namespace glimmet::ShellCommandWords {

// The first reason the command refuses the text. `integers` names the variables declared integer
// anywhere in the script.
std::optional<Problem> judge(const std::vector<const Word*>& words, const Taint& taint,
                             const Names& integers);

}  // namespace glimmet::ShellCommandWords
