#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace glimmet {

// Replaces every occurrence of `from` (not empty), scanning left to right without overlaps.
inline void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start != 0) {
        out.append(text, start);
        text = std::move(out);
    }
}

}  // namespace glimmet
