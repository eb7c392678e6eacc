/*
 * Takes single shell words apart by scanning their raw spelling, quotes included, from left to
 * right. Nothing is kept between calls and nothing is expanded. The variable collectors pair
 * assignmentNameLength, which finds where the value starts, with leadingName, which drops a
 * subscript and "+" from the name.
 */
#include "core/actions/ShellCommandWords.h"

#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellCommandWords {

using ShellScriptCharacters::isNameChar;
using ShellScriptCharacters::isNameStart;

std::optional<std::size_t> assignmentNameLength(std::string_view raw) {
    if (raw.empty() || !isNameStart(raw[0])) {
        return std::nullopt;
    }
    std::size_t i = 1;
    while (i < raw.size() && isNameChar(raw[i])) {
        ++i;
    }
    // Subscripts may nest, as in "a[b[0]]=1", so brackets are counted and the matching one ends
    // the name part; a subscript that never closes makes the word no assignment. For "x[1]+=y" the
    // scan passes "]" at 3 and "+" at 4 and returns 5, the index of "=".
    if (i < raw.size() && raw[i] == '[') {
        int depth = 0;
        for (; i < raw.size(); ++i) {
            if (raw[i] == '[') {
                ++depth;
            } else if (raw[i] == ']' && --depth == 0) {
                break;
            }
        }
        if (i == raw.size()) {
            return std::nullopt;
        }
        ++i;
    }
    if (i < raw.size() && raw[i] == '+') {
        ++i;
    }
    return i < raw.size() && raw[i] == '=' ? std::optional<std::size_t>(i) : std::nullopt;
}

std::string leadingName(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && isNameChar(raw[i])) {
        ++i;
    }
    return std::string(raw.substr(0, i));
}

// Returns a view into path, usable only while those characters live. A path ending in "/" gives an
// empty name.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> staticValue(const Word& word) {
    if (word.dynamic && word.raw.find('$') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view raw = word.raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            out.append(raw.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '$' || raw[i] == '`') {
                    return std::nullopt;
                }
                // Inside double quotes a backslash escapes only these characters and otherwise
                // stays in the value: "a\"b" gives a"b, while "a\nb" keeps its backslash.
                if (raw[i] == '\\' && i + 1 < raw.size() &&
                    std::string_view("$`\"\\\n").find(raw[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                out += raw[i];
            }
        } else if (c == '\\') {
            if (i + 1 < raw.size()) {
                out += raw[++i];
            }
        } else if (c == '$' || c == '`') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// Tracks the open quote, so $a within double quotes does not count but a bare $a does. $'…' is a
// form of quoting, not an expansion, so its dollar is passed over.
bool splitsValue(const Word& word) {
    char quote = '\0';
    const std::string_view raw = word.raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\0' && c == '\\') {
            ++i;
        } else if ((quote == '\0' && (c == '\'' || c == '"')) || c == quote) {
            quote = quote == '\0' ? c : '\0';
        } else if (quote == '\0' && (c == '$' || c == '`') && !raw.substr(i).starts_with("$'")) {
            return true;
        }
    }
    return false;
}

}  // namespace glimmet::ShellCommandWords
