#pragma once

#include <string>
#include <string_view>

// What the shell script template, its reading and its command rules share: the placeholder, the
// variable that carries the text, and why a script cannot take the text. It sits below the three
// so that none of them needs another's header for these.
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
    programVariable,  // GIT_SSH_COMMAND, EDITOR, PAGER, LD_PRELOAD, PATH: a program runs or loads the value
    commandSetting,   // git config core.sshCommand …: git stores the value and runs it later
    textOption,       // rsync {{text}} with "-esh …": the text itself is an option that runs a command
    leadingDash,  // sort {{text}} with "-o/path", find {{text}} with "-delete": the text is read as an option
    writtenFile,  // sort -o {{text}}, find -fprint {{text}}, tee {{text}}: the text names a file written
};

struct Problem {
    Refusal refusal = Refusal::arithmetic;
    // The command that would read the text as code ("eval", "bash -c", "awk"), the option, the
    // variable or the setting at fault ("git -c", "n", "git config core.pager"); empty otherwise.
    std::string command;
    bool operator==(const Problem&) const = default;
};

}  // namespace glimmet::ShellScriptTemplate
