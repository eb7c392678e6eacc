#pragma once

#include <algorithm>
#include <string_view>

// The character classes of the shell's grammar, as the script's reading and the command rules
// both take them.
namespace glimmet::ShellScriptCharacters {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Ends an unquoted word.
inline bool isWordBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

inline bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

inline bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A here-document's end word this reading takes exactly as the shells do.
inline bool isPlainDelimiter(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return isNameChar(c) || c == '-' || c == '.' || c == '+' || c == ',' || c == ':' || c == '@';
    });
}

}  // namespace glimmet::ShellScriptCharacters
