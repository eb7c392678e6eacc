#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a text's own expansions make, for the danger rules: the command names an expansion makes,
// and the values and aliases it defines put where it uses them.
namespace glimmet::TextContextDetector {

// Where an expanded command name stands: [start, end) of the expansions and letters that make it.
struct ExpansionName {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The command names that an expansion makes, whole or in part ("$x", "${x}m", "r$(echo m)", but
// not "$HOME/bin/tool", whose name is written): at the start of a command (after a separator,
// assignments, or a word such as sudo that runs what follows). At most eight.
std::vector<ExpansionName> expansionCommandNames(std::string_view text);

// The values the text assigns to variables and the aliases it defines, put where it uses them as the
// shell would run it: "x=rm; y=-rf; $x $y ~" reads "x=rm; y=-rf; rm -rf ~". Absent when nothing
// was put in.
std::optional<std::string> assignedValuesExpanded(std::string_view text);

}  // namespace glimmet::TextContextDetector
