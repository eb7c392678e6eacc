#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ShellScriptReading.h"
#include "core/actions/ShellScriptRefusal.h"

// The words of one simple command as the command rules read them: what may hold the selected text
// (Taint), and the forms of a word every rule needs (an option, an assignment, a value without
// expansions). The rules themselves live beside it: the judge (ShellCommandJudge) and the
// variable collectors (ShellCommandVariables).
namespace glimmet::ShellCommandWords {

using ShellScriptReading::Word;
using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;
using Names = std::set<std::string, std::less<>>;

struct Taint {
    // The value of a word may hold the text.
    std::function<bool(const Word&)> word;
    // A variable may hold the text.
    std::function<bool(std::string_view)> variable;
    // The command's standard input may hold the text.
    bool input = false;
    // Checks a shell's own code (a -c string) as a script of its own.
    std::function<std::optional<Problem>(std::string_view code)> nestedCode;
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

inline std::optional<Problem> refused(Refusal refusal, std::string command = {}) {
    return Problem{refusal, std::move(command)};
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "-x", "--long", "+o": a word a program may read as an option.
inline bool isOption(std::string_view value) {
    return value.size() > 1 && (value[0] == '-' || value[0] == '+');
}

// Where a program reads its code from standard input by name.
inline bool isInputPath(std::string_view value) {
    return value == "-" || value == "/dev/stdin" || value == "/dev/fd/0" || value == "/proc/self/fd/0";
}

// NAME=…, NAME+=…, NAME[…]=…: the length of the name part up to "=", or none.
std::optional<std::size_t> assignmentNameLength(std::string_view raw);

// The variable name the word starts with ("x" of "x[1]+=y"); empty when it starts with none.
std::string leadingName(std::string_view raw);

// The last part of a path: what the script's namings of a file are compared by.
std::string_view baseName(std::string_view path);

// The word's value with its quoting removed, when nothing in it expands; none otherwise.
std::optional<std::string> staticValue(const Word& word);

// An expansion outside quotes: its value is split into words of its own.
bool splitsValue(const Word& word);

}  // namespace glimmet::ShellCommandWords
