#pragma once

#include <string_view>

// Values that a program the script starts runs as a command or loads as code, once they are set:
// environment variables and git's settings. A script that puts the text into one of them lets the
// text decide what runs, even though the shell itself reads it only as a value.
namespace glimmet::ShellProgramValues {

// Whether another program runs the variable's value as a command, loads it as code, or searches it
// for the programs and code it runs (EDITOR, PAGER, GIT_SSH_COMMAND, LD_PRELOAD, PATH, …).
bool isProgramVariable(std::string_view name);

// Whether git runs the setting's value as a command, makes it its own arguments, or loads the
// settings or hooks it names (core.sshCommand, core.pager, alias.*, include.path, …); `key` as
// written, in any case.
bool isCommandSetting(std::string_view key);

// Whether the shell keeps code under the name: zsh's functions, commands and aliases tables, bash's
// BASH_CMDS and BASH_ALIASES; a value put there runs under a name the script calls.
bool isShellCodeTable(std::string_view name);

}  // namespace glimmet::ShellProgramValues
