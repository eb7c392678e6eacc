#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a text read from a settings file is shown in the import question: always on one line, so
// that a name cannot draw lines of its own, and with nothing that hides what follows it.
namespace glimmet::ConfigImportShownText {

// Line breaks show as "⏎"; other control and direction-changing characters as "�"; the rest as
// written. Invalid UTF-8 is repaired first.
std::string oneLine(std::string_view text);

// oneLine() with every run of blanks (spaces, tabs, other white space) shown as one space, and no
// blanks at either end: a script padded with blanks shows what comes after them.
std::string collapsed(std::string_view text);

// The characters (Unicode scalars) of a text, as a length to tell.
std::size_t characterCount(std::string_view text);

// The first `count` characters of a text.
std::string_view prefix(std::string_view text, std::size_t count);

}  // namespace glimmet::ConfigImportShownText
