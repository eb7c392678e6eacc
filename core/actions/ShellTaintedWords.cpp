/*
 * Answers, for one command word at a time, whether the selected text could reach it and in what
 * form. Taint lookups go through the callbacks in `taint_`, and words made from xargs input are
 * recognised by pointer identity in `inputWords_`. Some answers hold for whatever the text may be,
 * while others substitute or scan the actual text and need `taint_.text` set. Where a word's shape
 * leaves doubt, the answer leans towards tainted.
 */
#include "core/actions/ShellTaintedWords.h"

#include <algorithm>

#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellCommandWords {

bool TaintedWords::anyTainted(const std::vector<const Word*>& words, std::size_t from) const {
    return std::any_of(words.begin() + static_cast<std::ptrdiff_t>(std::min(from, words.size())), words.end(),
                       [this](const Word* w) { return tainted(w); });
}

bool TaintedWords::numberTainted(const Word* word) const {
    using ShellScriptCharacters::isNameChar;
    using ShellScriptCharacters::isNameStart;
    if (tainted(word)) {
        return true;
    }
    // Arithmetic resolves bare names too: with `n` tainted, `n+1` counts although the word expands
    // nothing.
    const std::string value = word->literal();
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '$') {
            // An expansion: its sources are the word's, counted above.
            const char open = i + 1 < value.size() ? value[i + 1] : '\0';
            const char close = open == '{' ? '}' : (open == '(' ? ')' : '\0');
            if (close != '\0') {
                int depth = 0;
                // Starts on the opening bracket, so depth is 1 at once and nested pairs such as
                // `$((a))` are skipped whole; an unclosed one runs to the end.
                for (i += 1; i < value.size(); ++i) {
                    depth += value[i] == open ? 1 : (value[i] == close ? -1 : 0);
                    if (depth == 0) {
                        break;
                    }
                }
                ++i;
            } else {
                ++i;
                while (i < value.size() && isNameChar(value[i])) {
                    ++i;
                }
            }
            continue;
        }
        // A letter after a digit starts no name, so `0x1f` looks up nothing.
        if (isNameStart(value[i]) && (i == 0 || !isNameChar(value[i - 1]))) {
            std::size_t end = i;
            while (end < value.size() && isNameChar(value[end])) {
                ++end;
            }
            if (taint_.variable(std::string_view(value).substr(i, end - i))) {
                return true;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return false;
}

std::optional<std::string> TaintedWords::withText(const Word* word) const {
    if (word == nullptr || !taint_.text || !word->firstPlaceholder) {
        return std::nullopt;
    }
    const std::optional<std::string> value = staticValue(*word);
    if (!value) {
        return std::nullopt;
    }
    constexpr std::string_view placeholder = ShellScriptTemplate::placeholder;
    std::string out;
    std::size_t at = 0;
    // The search resumes in `value`, not `out`, so a text that itself contains the placeholder is
    // not expanded again.
    for (std::size_t next = value->find(placeholder); next != std::string::npos;
         next = value->find(placeholder, at)) {
        out.append(*value, at, next - at);
        out.append(*taint_.text);
        at = next + placeholder.size();
    }
    out.append(*value, at);
    return out;
}

std::string TaintedWords::optionWord(const Word* word) const {
    std::optional<std::string> value = withText(word);
    return value ? std::move(*value) : word->literal();
}

bool TaintedWords::sourcesWritten(const Word* word) const {
    const std::string path = word->literal();
    if (path.starts_with("/dev/fd/") || path.starts_with("/proc/")) {
        return true;
    }
    // The argument naming the file to run counts once itself, hence more than one: `tee run.sh`
    // and `sh run.sh` make two.
    return taint_.namings && taint_.namings(path) > 1;
}

bool TaintedWords::mayStartWithText(const Word* word) const {
    if (std::find(inputWords_.begin(), inputWords_.end(), word) != inputWords_.end()) {
        return true;
    }
    if (!tainted(word)) {
        return false;
    }
    if (splitsValue(*word)) {
        return true;
    }
    // Past quotes, a placeholder or an expansion first: its value leads.
    const std::string_view raw = word->raw;
    // The first character past the quotes decides: `"$x"` may lead with the text, `-o$x` cannot.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\'' && raw[i] != '"') {
            return raw[i] == '$' || raw[i] == '`' ||
                   raw.substr(i).starts_with(ShellScriptTemplate::placeholder);
        }
    }
    return true;
}

// Requires `taint_.text` to be set; it is dereferenced unchecked.
bool TaintedWords::textLeadsWithDash(const Word* word) const {
    const std::string_view text = *taint_.text;
    if (std::find(inputWords_.begin(), inputWords_.end(), word) == inputWords_.end() && !splitsValue(*word)) {
        return text.starts_with('-');
    }
    // xargs and an unquoted expansion split the value at blanks and lines (xargs takes quotes away
    // too): any piece counts.
    bool pieceStart = true;
    for (const char c : text) {
        if (c == '-' && pieceStart) {
            return true;
        }
        // A backslash keeps a piece start but makes none: `a -x` and `\-x` count, `a\-x` does not.
        pieceStart = c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || (pieceStart && c == '\\');
    }
    return false;
}

}  // namespace glimmet::ShellCommandWords
