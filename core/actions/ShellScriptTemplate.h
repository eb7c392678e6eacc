#pragma once

#include <optional>
#include <string>
#include <string_view>

// Runs a user's shell script (zsh or bash) with the selected text where the placeholder
// "{{text}}" stands. The text never becomes part of the script: each placeholder becomes a
// quoted reference to the environment variable that carries it ("${GLIMMET_TEXT}" in the quoting
// that surrounds it), so the shell reads it only as a value.
//
// A value is still read again as code where the shell or a program evaluates it: eval and source,
// a shell's -c string (and env -S, xargs, find -exec), the code arguments and standard input of
// interpreters, arithmetic, the names of variables, the name of the program to run. A script that
// puts the text there, directly or through a variable, a command substitution, a pipe or a
// function's parameters, is refused.
namespace glimmet::ShellScriptTemplate {

inline constexpr std::string_view placeholder = "{{text}}";
inline constexpr std::string_view textVariable = "GLIMMET_TEXT";

// Why a script cannot take the text.
enum class Refusal {
    arithmetic,       // $((…)), ((…)), let, declare -i, [[ … -gt … ]], subscripts, printf %d in zsh
    afterBackslash,   // \{{text}}
    variableName,     // declare/read/unset/printf -v, ${!x}, ${{{text}}}
    commandName,      // the text would name the program, script or module that runs
    rereadAsCode,     // eval, source, sh -c, python -c, a here-document to an interpreter, …
    unreadable,       // a quote, substitution or here-document this reading cannot follow
    integerVariable,  // read, mapfile, a loop, … fill a variable declared integer (declare -i, integer)
    promptExpansion,  // ${x@P}: the value is expanded as a prompt, its substitutions run
    startupVariable,  // PROMPT_COMMAND, BASH_ENV, ENV, PS4: a shell runs or sources the value
    commandOption,    // git -c, tar --to-command, rsync -e, ssh -o: the program runs the option's value
    openedOperand,    // perl -n/-p or <>: a file name opens as a command when it starts or ends in "|"
};

struct Problem {
    Refusal refusal = Refusal::arithmetic;
    // The command that would read the text as code ("eval", "bash -c", "awk"), the option or the
    // variable at fault ("git -c", "n"); empty otherwise.
    std::string command;
    bool operator==(const Problem&) const = default;
};

// The script with every placeholder replaced by its reference; absent when the script is refused.
// The script needs the text in the environment variable `textVariable`.
std::optional<std::string> render(std::string_view script);

// Why `render` refuses the script; none when it does not.
std::optional<Problem> check(std::string_view script);

}  // namespace glimmet::ShellScriptTemplate
