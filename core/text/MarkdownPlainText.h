#pragma once

#include <string>
#include <string_view>

namespace glimmet {

// A formatted answer as the text a person reads in it: headings, paragraphs, list items with
// their markers, quotes and code as written, without the syntax (emphasis marks, link targets,
// images as their alternative text). Blocks are parted by an empty line; the items of one list
// and consecutive quote lines stay together.
std::string markdownPlainText(std::string_view markdown);

}  // namespace glimmet
