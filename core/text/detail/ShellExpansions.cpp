#include "core/text/detail/ShellExpansions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/support/FindBytes.h"
#include "core/support/Utf8.h"

namespace glimmet::TextContextDetector {

namespace {

using utf8::isAsciiAlphanumeric;

constexpr std::size_t maxExpansionNames = 8;

bool isNameByte(char c) {
    return isAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '_';
}

// Where an expansion starting at `i` ("$x", "${…}", "$(…)", "`…`") ends; none when none starts.
std::optional<std::size_t> expansionEnd(std::string_view text, std::size_t i) {
    const auto closing = [&](char open, char close, std::size_t from) -> std::optional<std::size_t> {
        int depth = 0;
        for (std::size_t k = from; k < text.size(); ++k) {
            if (text[k] == open) {
                ++depth;
            } else if (text[k] == close && --depth == 0) {
                return k + 1;
            }
        }
        return std::nullopt;
    };
    if (text[i] == '`') {
        const std::size_t close = text.find('`', i + 1);
        return close == std::string_view::npos ? std::nullopt : std::optional(close + 1);
    }
    if (text[i] != '$' || i + 1 >= text.size()) {
        return std::nullopt;
    }
    if (text[i + 1] == '(') {
        return closing('(', ')', i + 1);
    }
    if (text[i + 1] == '{') {
        return closing('{', '}', i + 1);
    }
    std::size_t end = i + 1;
    while (end < text.size() && isNameByte(text[end])) {
        ++end;
    }
    return end > i + 1 ? std::optional(end) : std::nullopt;
}

// At most this many names are remembered, each value this long; what the values make stops growing
// this far past the text.
constexpr std::size_t maxAssignedNames = 32;
constexpr std::size_t maxAssignedValue = 1024;
constexpr std::size_t maxAssignedGrowth = 64 * 1024;

using AssignedValues = std::vector<std::pair<std::string, std::string>>;

const std::string* assignedValue(const AssignedValues& values, std::string_view name) {
    for (const auto& [known, value] : values) {
        if (known == name) {
            return &value;
        }
    }
    return nullptr;
}

void assignValue(AssignedValues& values, std::string_view name, std::string value, bool append) {
    for (auto& [known, old] : values) {
        if (known == name) {
            old = append ? old + value : std::move(value);
            old.resize(std::min(old.size(), maxAssignedValue));
            return;
        }
    }
    if (values.size() < maxAssignedNames) {
        value.resize(std::min(value.size(), maxAssignedValue));
        values.emplace_back(std::string(name), std::move(value));
    }
}

// The length of the name a word assigns to ("x=", "x+="), and whether it appends; none when the word
// assigns nothing.
std::optional<std::pair<std::size_t, bool>> assignedName(std::string_view word) {
    if (word.empty() || !isNameByte(word[0]) || (word[0] >= '0' && word[0] <= '9')) {
        return std::nullopt;
    }
    std::size_t end = 0;
    while (end < word.size() && isNameByte(word[end])) {
        ++end;
    }
    if (end < word.size() && word[end] == '=') {
        return std::pair{end, false};
    }
    if (end + 1 < word.size() && word[end] == '+' && word[end + 1] == '=') {
        return std::pair{end, true};
    }
    return std::nullopt;
}

}  // namespace

// The command names that an expansion makes, whole or in part ("$x", "${x}m", "r$(echo m)", but
// not "$HOME/bin/tool", whose name is written): at the start of a command (after a separator,
// assignments, or a word such as sudo that runs what follows).
std::vector<ExpansionName> expansionCommandNames(std::string_view text) {
    static constexpr std::array<std::string_view, 10> runners{"sudo", "doas", "exec", "command", "nohup",
                                                              "env",  "time", "then", "do",      "else"};
    const auto endsWord = [](char c) {
        return c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '\n' || c == ')';
    };
    std::vector<ExpansionName> found;
    bool atCommand = true;
    std::size_t i = 0;
    while (i < text.size() && found.size() < maxExpansionNames) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == ';' || c == '&' || c == '|' || c == '(' || c == '{' || c == '\n' || c == '!') {
            atCommand = true;
            ++i;
            continue;
        }
        // One word, its expansions whole; whether one stands in its last path component.
        std::size_t end = i;
        bool expandedName = false;
        while (end < text.size() && !endsWord(text[end])) {
            if (const auto expanded = expansionEnd(text, end); expanded) {
                end = *expanded;
                expandedName = true;
            } else {
                expandedName = expandedName && text[end] != '/';
                ++end;
            }
        }
        const std::string_view word = text.substr(i, end - i);
        const std::size_t equals = word.find('=');
        const bool assignment =
            equals != std::string_view::npos && equals > 0 &&
            std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), isNameByte);
        if (atCommand && !assignment && expandedName) {
            found.push_back({i, end});
        }
        if (!(atCommand && assignment)) {
            atCommand = std::find(runners.begin(), runners.end(), word) != runners.end();
        }
        i = std::max(end, i + 1);
    }
    return found;
}

// The values the text assigns to variables and the aliases it defines, put where it uses them as the
// shell would run it: "x=rm; y=-rf; $x $y ~" reads "x=rm; y=-rf; rm -rf ~", "c='rm -rf'; $c ~"
// reads "c='rm -rf'; rm -rf ~" and "alias r='rm -rf'; r ~" reads "alias r='rm -rf'; rm -rf ~". A
// value may be made of values assigned before. Absent when nothing was put in.
std::optional<std::string> assignedValuesExpanded(std::string_view text) {
    if (text.find('=') == std::string_view::npos ||
        (text.find('$') == std::string_view::npos && findBytes(text, "alias") == std::string_view::npos)) {
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 13> runners{"sudo", "doas",  "exec", "command", "nohup",
                                                              "env",  "time",  "then", "do",      "else",
                                                              "if",   "while", "until"};
    static constexpr std::array<std::string_view, 5> declarers{"export", "readonly", "declare", "typeset",
                                                               "local"};
    const auto endsWord = [](char c) {
        return c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\n';
    };
    AssignedValues variables;
    AssignedValues aliases;
    bool changed = false;
    // "$name" or "${name}" at k with a value the text assigned: the value goes into both texts.
    const auto putValue = [&](std::size_t& k, std::string& raw, std::string& value) {
        const bool braced = k + 1 < text.size() && text[k + 1] == '{';
        const std::size_t start = k + (braced ? 2 : 1);
        std::size_t end = start;
        while (end < text.size() && isNameByte(text[end])) {
            ++end;
        }
        if (end == start || (braced && (end >= text.size() || text[end] != '}'))) {
            return false;
        }
        const std::string* assigned = assignedValue(variables, text.substr(start, end - start));
        if (assigned == nullptr) {
            return false;
        }
        raw += *assigned;
        value += *assigned;
        k = end + (braced ? 1 : 0);
        changed = true;
        return true;
    };
    std::string out;
    bool atCommand = true;
    enum class Mode { command, declaring, aliasing } mode = Mode::command;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (out.size() > n + maxAssignedGrowth) {
            out.append(text.substr(i));
            break;
        }
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            out += c;
            ++i;
            continue;
        }
        if (endsWord(c) || c == '{' || c == '}') {
            out += c;
            ++i;
            atCommand = true;
            mode = Mode::command;
            continue;
        }
        // One word: as written with the known values put in, and the value it gives (quotes dropped).
        std::string raw;
        std::string value;
        bool plain = true;
        std::size_t k = i;
        while (k < n && !endsWord(text[k])) {
            const char d = text[k];
            if (d == '\'') {
                const std::size_t close = std::min(text.find('\'', k + 1), n);
                raw.append(text.substr(k, std::min(close + 1, n) - k));
                value.append(text.substr(k + 1, close - k - 1));
                k = std::min(close + 1, n);
                plain = false;
            } else if (d == '"') {
                plain = false;
                raw += d;
                ++k;
                while (k < n && text[k] != '"') {
                    if (text[k] == '\\' && k + 1 < n) {
                        raw.append(text.substr(k, 2));
                        value += text[k + 1];
                        k += 2;
                    } else if (text[k] != '$' || !putValue(k, raw, value)) {
                        raw += text[k];
                        value += text[k];
                        ++k;
                    }
                }
                if (k < n) {
                    raw += '"';
                    ++k;
                }
            } else if (d == '\\') {
                plain = false;
                raw.append(text.substr(k, 2));
                value.append(text.substr(k + 1, 1));
                k = std::min(k + 2, n);
            } else if (d == '$' || d == '`') {
                plain = false;
                if (d == '$' && putValue(k, raw, value)) {
                    continue;
                }
                // Any other expansion stays as written, whole.
                const std::size_t end = expansionEnd(text, k).value_or(k + 1);
                raw.append(text.substr(k, end - k));
                value.append(text.substr(k, end - k));
                k = end;
            } else {
                raw += d;
                value += d;
                ++k;
            }
        }
        const std::string_view word = text.substr(i, k - i);
        const auto assigned = assignedName(word);
        if (assigned && (atCommand || mode != Mode::command)) {
            const auto [length, append] = *assigned;
            assignValue(mode == Mode::aliasing ? aliases : variables, word.substr(0, length),
                        value.substr(std::min(value.size(), length + (append ? 2 : 1))), append);
        } else if (atCommand) {
            if (const std::string* alias = plain ? assignedValue(aliases, word) : nullptr) {
                raw = *alias;
                changed = true;
            }
            if (std::find(declarers.begin(), declarers.end(), word) != declarers.end()) {
                mode = Mode::declaring;
            } else if (word == "alias") {
                mode = Mode::aliasing;
            }
            atCommand = std::find(runners.begin(), runners.end(), word) != runners.end();
        }
        out += raw;
        i = std::max(k, i + 1);
    }
    return changed ? std::optional(std::move(out)) : std::nullopt;
}

}  // namespace glimmet::TextContextDetector
