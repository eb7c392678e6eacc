/*
 * Reads the shell's arithmetic contexts, $((…)), $[…] and subscripts, copying them through while
 * gathering which variables and substitutions feed them. Expansions are taken by dollar() during
 * the scan, and addBareNames() then goes over the finished source text for names written without a
 * dollar. A completed context is recorded in reading_.evaluations, while a placeholder inside one
 * refuses the script.
 */
#include <algorithm>

#include "core/actions/ShellScriptCharacters.h"
#include "core/actions/ShellScriptReader.h"

namespace glimmet::ShellScriptReading {

using ShellScriptCharacters::isDigit;
using ShellScriptCharacters::isNameChar;
using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Refusal;

// A run that starts with a digit is skipped whole, and so is a name right after $ or #: dollar()
// has already recorded the first, and the second can be the digits of a based number. In
// 16#ff+$n+k only k is added.
void addBareNames(Sources& sources, std::string_view expression) {
    for (std::size_t i = 0; i < expression.size();) {
        const char c = expression[i];
        if (isNameChar(c)) {
            std::size_t end = i;
            while (end < expression.size() && isNameChar(expression[end])) {
                ++end;
            }
            const bool afterSign = i > 0 && (expression[i - 1] == '$' || expression[i - 1] == '#');
            if (!isDigit(c) && !afterSign) {
                addName(sources, expression.substr(i, end - i));
            }
            i = end;
        } else {
            ++i;
        }
    }
}

// [ … ]: arithmetic for indexed arrays (and a key for associative ones; either way refused).
void ShellScriptReader::subscript(Sources& sources, CommandState& state) {
    const std::size_t start = pos_;
    copy();  // [
    Sources inside;
    int depth = 0;
    while (pos_ < src_.size() && !problem_) {
        if (at(placeholder)) {
            refuse(Refusal::arithmetic);
            return;
        }
        const char c = src_[pos_];
        if (c == '$') {
            dollar(false, true, inside, state);
            continue;
        }
        if (c == '\\') {
            copy(2);
            continue;
        }
        copy();
        // In a[b[1]] the inner bracket raises depth to 1, the first ] brings it back to 0 and the
        // second ends the loop.
        if (c == '[') {
            ++depth;
        } else if (c == ']' && depth-- == 0) {
            break;
        }
    }
    // The slice still holds the closing bracket, which is no name character and so adds nothing.
    addBareNames(inside, src_.substr(start + 1, pos_ - start - 1));
    reading_.evaluations.push_back({Evaluation::Kind::arithmetic, inside, "[…]"});
    (void)sources;  // an element's value is the array's, not the subscript's
}

// Arithmetic evaluates whatever reaches it, and names in it are variables evaluated in turn.
void ShellScriptReader::arithmetic(std::size_t openers, Sources& sources, std::string label,
                                   CommandState& state) {
    const std::size_t start = pos_ + openers + 1;
    copy(openers + 1);
    Sources inside;
    int depth = 0;
    bool closed = false;
    while (pos_ < src_.size() && !problem_) {
        if (at(placeholder)) {
            refuse(Refusal::arithmetic);
            return;
        }
        const char c = src_[pos_];
        if (c == '$') {
            dollar(false, true, inside, state);
            continue;
        }
        if (c == '`') {
            inside.substitutions.push_back(backquoted(state));
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Only two parentheses at depth 0 close the expression: in $(((a))) the first ) lowers
            // depth from 1 to 0, and the next two end it.
            if (depth == 0 && peek(1) == ')') {
                copy(2);
                closed = true;
                break;
            }
            depth = std::max(0, depth - 1);
        }
        copy();
    }
    if (!closed) {
        unreadable_ = true;
        return;
    }
    addBareNames(inside, src_.substr(start, pos_ - 2 - start));
    reading_.evaluations.push_back({Evaluation::Kind::arithmetic, inside, std::move(label)});
    sources.add(inside);
}

// $[…], the old form of $((…)).
void ShellScriptReader::arithmeticBrackets(Sources& sources, CommandState& state) {
    copy(1);
    Sources inside;
    const std::size_t before = reading_.evaluations.size();
    subscript(inside, state);
    // subscript() returns without recording its evaluation when it meets a placeholder, so the
    // size is compared before back() is touched.
    if (reading_.evaluations.size() > before) {
        reading_.evaluations.back().label = "$[…]";
        sources.add(reading_.evaluations.back().sources);
    }
}

}  // namespace glimmet::ShellScriptReading
