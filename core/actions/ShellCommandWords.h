#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ShellScriptReading.h"
#include "core/actions/ShellScriptRefusal.h"

// What one simple command does with values that may hold the selected text: which of its words a
// program reads again as code, as a name or as a number, which variables it sets from them, and
// which programs read their code from standard input. Wrappers (sudo, env, xargs, find -exec,
// timeout and their kin) are looked through to the command they run.
namespace glimmet::ShellCommandWords {

using ShellScriptReading::Word;
using Names = std::set<std::string, std::less<>>;

struct Taint {
    // The value of a word may hold the text.
    std::function<bool(const Word&)> word;
    // A variable may hold the text.
    std::function<bool(std::string_view)> variable;
    // The command's standard input may hold the text.
    bool input = false;
    // Checks a shell's own code (a -c string) as a script of its own.
    std::function<std::optional<ShellScriptTemplate::Problem>(std::string_view code)> nestedCode;
    // The selected text, once it is known (just before a run): a word made of placeholders and
    // fixed characters is then read with it in place, as the program will read its options.
    std::optional<std::string_view> text;
    // How often the script names a file, by its last part, as a command's argument or where output
    // goes: a file named once more than by the word at hand may be one the script writes.
    std::function<std::size_t(std::string_view path)> namings;
    // The lines of the here-document the command reads as its input, as written; none when its
    // input is anything else.
    std::optional<std::string_view> inputCode;
    // A variable the script uses as an array (declare -a, name=(…), name[…]=…).
    std::function<bool(std::string_view)> array;
};

// Variables whose value a shell runs or sources at its start or at each prompt (bash -i, sh -i, a
// script run by bash, set -x).
inline constexpr std::array<std::string_view, 7> startupVariables{
    "PROMPT_COMMAND", "BASH_ENV", "ENV", "PS0", "PS1", "PS2", "PS4"};

// The first reason the command refuses the text. `integers` names the variables declared integer
// anywhere in the script.
std::optional<ShellScriptTemplate::Problem> judge(const std::vector<const Word*>& words, const Taint& taint,
                                                  const Names& integers);

// The variables the command sets from a value that may hold the text (assignments, declare,
// read, for, printf -v, …).
void collectTaintedVariables(const std::vector<const Word*>& words, const Taint& taint, Names& tainted);

// The variables the command declares integer (declare -i, integer, let).
void collectIntegerNames(const std::vector<const Word*>& words, Names& integers);

// The variables the command uses as arrays (declare -a, name=(…), name[…]=…, read -a, mapfile).
void collectArrayNames(const std::vector<const Word*>& words, Names& arrays);

// The last part of a path: what the script's namings of a file are compared by.
std::string_view baseName(std::string_view path);

// The word's value with its quoting removed, when nothing in it expands; none otherwise.
std::optional<std::string> staticValue(const Word& word);

}  // namespace glimmet::ShellCommandWords
