#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/actions/ShellScriptRefusal.h"

// Runs a user's shell script (zsh or bash) with the selected text where the placeholder
// "{{text}}" stands. The text never becomes part of the script: each placeholder becomes a
// quoted reference to the environment variable that carries it ("${GLIMMET_TEXT}" in the quoting
// that surrounds it), so the shell reads it only as a value.
//
// A value is still read again as code where the shell or a program evaluates it: eval and source,
// a shell's -c string (and env -S, xargs, find -exec), the code arguments and standard input of
// interpreters, arithmetic, the names of variables, the name of the program to run, a variable or
// a git setting that a program it starts runs or loads as code. A script that puts the text there,
// directly or through a variable, a command substitution, a pipe or a function's parameters, is
// refused.
namespace glimmet::ShellScriptTemplate {

// The script with every placeholder replaced by its reference; absent when the script is refused.
// The script needs the text in the environment variable `textVariable`.
std::optional<std::string> render(std::string_view script);

// Why `render` refuses the script; none when it does not.
std::optional<Problem> check(std::string_view script);

// Why the script cannot take this text, read with the text in place just before it runs: where it
// stands alone before a program's options end, the text may itself be an option that makes the
// program run a command (rsync {{text}} with "-esh …"). None when it can. For a script that
// `render` takes.
std::optional<Problem> checkText(std::string_view script, std::string_view text);

}  // namespace glimmet::ShellScriptTemplate
