#pragma once

#include <string>
#include <string_view>

namespace glimmet {

// Appends `text` with the characters that open markup or end an attribute (& < > ") as entities,
// for HTML and XML alike.
inline void appendMarkupEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace glimmet
