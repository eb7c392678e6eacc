#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ShellScriptTemplate.h"

// Which placeholders of one simple command of a shell script a command would read as code, as a
// name or as arithmetic, whatever their quoting: the command's own name, the code argument of
// eval, `sh -c`, interpreters, awk and sed, variable names of declare, read and their kin, and the
// operands of arithmetic tests.
namespace glimmet::ShellCommandWords {

struct Word {
    std::string_view raw;  // as written in the script, quotes included
    // Offset in `raw` of the first placeholder filled in the word, at any depth.
    std::optional<std::size_t> firstPlaceholder;
    bool redirectTarget = false;  // the file of a redirection, no argument

    bool hasPlaceholder() const { return firstPlaceholder.has_value(); }
};

using IntegerNames = std::set<std::string, std::less<>>;

// The first reason the command refuses one of its placeholders. `integerNames` holds the variables
// declared integer by earlier commands; declarations of this one are added.
std::optional<ShellScriptTemplate::Problem> judge(const std::vector<Word>& words, IntegerNames& integerNames);

// "2" of "2>", "{fd}" of "{fd}>": the descriptor a redirection operator names.
bool isDescriptor(std::string_view raw);

}  // namespace glimmet::ShellCommandWords
