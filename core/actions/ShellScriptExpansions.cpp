#include <algorithm>

#include "core/actions/ShellScriptCharacters.h"
#include "core/actions/ShellScriptReader.h"

namespace glimmet::ShellScriptReading {

using ShellScriptCharacters::isDigit;
using ShellScriptCharacters::isNameChar;
using ShellScriptCharacters::isNameStart;
using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Refusal;

void addName(Sources& sources, std::string_view name) {
    if (name == ShellScriptTemplate::textVariable || name == "@" || name == "*" || name == "_" ||
        name == "argv" || (!name.empty() && std::all_of(name.begin(), name.end(), isDigit) && name != "0")) {
        sources.text = true;
        return;
    }
    if (!name.empty() && isNameStart(name.front())) {
        sources.names.emplace_back(name);
    }
}

// What follows a "$" (or "$" itself); its sources go to `sources`.
void ShellScriptReader::dollar(bool inBackquotes, bool quoted, Sources& sources, CommandState& state) {
    if (peek(1) == '(' && peek(2) == '(') {
        state.wordDynamic = true;
        arithmetic(2, sources, "$((…))", state);
    } else if (peek(1) == '[') {
        state.wordDynamic = true;
        arithmeticBrackets(sources, state);
    } else if (peek(1) == '(') {
        state.wordDynamic = true;
        copy(2);
        const std::size_t id = substitution(inBackquotes, state);
        sources.substitutions.push_back(id);
    } else if (placeholderAfter(1)) {
        refuse(Refusal::variableName);
        copy();
    } else if (peek(1) == '{') {
        state.wordDynamic = true;
        parameter(!quoted, inBackquotes, sources, state);
    } else if (isNameStart(peek(1)) || peek(1) == '~' || peek(1) == '=' || peek(1) == '^' ||
               (peek(1) == '+' && isNameStart(peek(2))) || (peek(1) == '#' && isNameStart(peek(2)))) {
        state.wordDynamic = true;
        copy();
        // zsh: $~name globs the value again (its qualifiers run code), $=name splits it, $^name
        // spreads it, $+name and $#name are numbers.
        bool evaluated = false;
        bool number = false;
        while (peek() == '~' || peek() == '=' || peek() == '^' || peek() == '+' || peek() == '#') {
            evaluated = evaluated || peek() == '~';
            number = number || peek() == '+' || peek() == '#';
            copy();
        }
        const std::size_t start = pos_;
        while (isNameChar(peek())) {
            copy();
        }
        const std::string_view name = src_.substr(start, pos_ - start);
        Sources named;
        addName(named, name);
        if (evaluated) {
            reading_.evaluations.push_back({Evaluation::Kind::code, named, "$~…"});
        }
        if (!number) {
            sources.add(named);
        }
        if (!quoted && peek() == '[') {
            // zsh reads a subscript after a name without braces.
            subscript(sources, state);
        }
    } else if (isDigit(peek(1)) || peek(1) == '@' || peek(1) == '*' || peek(1) == '_' || peek(1) == '#' ||
               peek(1) == '?' || peek(1) == '$' || peek(1) == '!' || peek(1) == '-') {
        state.wordDynamic = true;
        addName(sources, src_.substr(pos_ + 1, 1));
        copy(2);
    } else {
        copy();
    }
}

std::size_t ShellScriptReader::substitution(bool inBackquotes, CommandState& state) {
    const std::size_t id = readSubstitution(')', inBackquotes, state);
    copy();
    return id;
}

std::size_t ShellScriptReader::backquoted(CommandState& state) {
    copy();
    const std::size_t id = readSubstitution('`', true, state);
    if (peek() != '`') {
        unreadable_ = true;
    }
    copy();
    return id;
}

// The commands of a substitution up to `close`, read as a script of their own.
std::size_t ShellScriptReader::readSubstitution(char close, bool inBackquotes, CommandState& state) {
    const std::size_t id = reading_.substitutions.size();
    reading_.substitutions.emplace_back();
    state.substitutions.push_back(id);
    const std::optional<std::size_t> outer = substitution_;
    const int outerDepth = compoundDepth_;
    const int outerSubshells = subshellDepth_;
    substitution_ = id;
    compoundDepth_ = 0;
    subshellDepth_ = 0;
    command(close, inBackquotes, false);
    substitution_ = outer;
    compoundDepth_ = outerDepth;
    subshellDepth_ = outerSubshells;
    return id;
}

// ${…}: the part up to the operator names the variable (and in zsh its flags); a subscript
// and a substring's offset and length are arithmetic; ${!x} reads the name in x; ${x:=word}
// assigns. The word after the operator takes the reference form, in double quotes where the
// braces stand unquoted.
void ShellScriptReader::parameter(bool unquoted, bool inBackquotes, Sources& sources, CommandState& state) {
    copy(2);
    std::string flags;
    if (peek() == '(') {
        const std::size_t start = pos_;
        Sources inFlags;
        while (pos_ < src_.size() && !problem_ && peek() != ')') {
            if (at(placeholder)) {
                refuse(Refusal::rereadAsCode, "${(…)}");
                return;
            }
            if (peek() == '$') {
                dollar(inBackquotes, true, inFlags, state);
                continue;
            }
            copy();
        }
        copy();
        flags = std::string(src_.substr(start, pos_ - start));
        if (!inFlags.empty()) {
            // (l:…:), (r:…:) and their kin take arithmetic.
            reading_.evaluations.push_back({Evaluation::Kind::arithmetic, inFlags, "${(…)}"});
        }
    }
    bool length = false;
    bool indirect = false;
    bool globbed = false;
    while (peek() == '#' || peek() == '!' || peek() == '^' || peek() == '=' || peek() == '~' ||
           peek() == '+') {
        if (peek() == '#' && (peek(1) == '}' || peek(1) == ':')) {
            break;  // ${#}: the number of parameters
        }
        length = length || peek() == '#' || peek() == '+';
        indirect = indirect || peek() == '!';
        globbed = globbed || peek() == '~';
        copy();
    }
    if (at(placeholder)) {
        refuse(Refusal::variableName);
        return;
    }
    Sources named;
    if (at("${")) {
        parameter(false, inBackquotes, named, state);  // zsh nests the name
    } else if (isNameStart(peek())) {
        const std::size_t start = pos_;
        while (isNameChar(peek())) {
            copy();
        }
        addName(named, src_.substr(start, pos_ - start));
    } else if (peek() != '}') {
        const std::size_t start = pos_;
        copy();  // a special parameter: $@, $*, $#, $?, $-, $$, $!, a digit
        while (isDigit(peek())) {
            copy();
        }
        addName(named, src_.substr(start, pos_ - start));
    }
    const std::string name = named.names.empty() ? std::string() : named.names.front();
    if (peek() == '[') {
        subscript(sources, state);
    }
    if (indirect) {
        reading_.evaluations.push_back({Evaluation::Kind::name, named, "${!…}"});
    }
    if (peek() == '@' && peek(1) == 'P' && peek(2) == '}') {
        // bash expands the value as a prompt: its command substitutions run.
        reading_.evaluations.push_back({Evaluation::Kind::prompt, named, "${…@P}"});
    }
    if (!length) {
        sources.add(named);
    }
    // ${s:1:2} but not ${s:-…}, ${s:=…}, ${s:+…}, ${s:?…}.
    const bool offset = peek() == ':' && peek(1) != '-' && peek(1) != '=' && peek(1) != '+' && peek(1) != '?';
    const bool assigns = at(":=") || at("::=") || (peek() == '=' && !offset);
    Sources operand;
    const std::size_t operandStart = pos_;
    int depth = 0;
    while (pos_ < src_.size() && !problem_) {
        const char c = src_[pos_];
        if (at(placeholder)) {
            if (offset) {
                refuse(Refusal::arithmetic);
                return;
            }
            notePlaceholder(state);
            putReference(unquoted ? quotedReference : reference, operand);
        } else if (c == '\\') {
            if (placeholderAfter(1)) {
                refuse(Refusal::afterBackslash);
                return;
            }
            copy(2);
        } else if (c == '\'' && unquoted) {
            singleQuoted(false, state);
            operand.add(state.wordSources);
        } else if (c == '"') {
            Sources quoted;
            std::swap(quoted, state.wordSources);
            doubleQuoted(inBackquotes, state);
            std::swap(quoted, state.wordSources);
            operand.add(quoted);
        } else if (c == '`') {
            if (inBackquotes) {
                unreadable_ = true;
                return;
            }
            operand.substitutions.push_back(backquoted(state));
        } else if (c == '$') {
            dollar(inBackquotes, !unquoted, operand, state);
        } else if (c == '{') {
            ++depth;
            copy();
        } else if (c == '}') {
            if (depth-- == 0) {
                break;
            }
            copy();
        } else {
            copy();
        }
    }
    if (peek() != '}') {
        unreadable_ = true;
        return;
    }
    if (offset) {
        addBareNames(operand, src_.substr(operandStart + 1, pos_ - operandStart - 1));
        reading_.evaluations.push_back({Evaluation::Kind::arithmetic, operand, "${…:…}"});
    } else {
        sources.add(operand);
    }
    if (assigns && !name.empty()) {
        reading_.parameterAssignments.push_back({name, operand});
    }
    // zsh's (e) evaluates the value, (P) reads it as a name, ~ makes it a pattern whose
    // qualifiers run code: the value is the variable's or the word's.
    Sources value = named;
    value.add(operand);
    if (flags.find_first_of("eP") != std::string::npos) {
        reading_.evaluations.push_back(
            {flags.find('P') != std::string::npos ? Evaluation::Kind::name : Evaluation::Kind::code, value,
             "${(…)}"});
    }
    if (globbed || flags.find('~') != std::string::npos) {
        reading_.evaluations.push_back({Evaluation::Kind::code, value, "${~…}"});
    }
    copy();  // }
}

// name=( … ): values, and [key]=value pairs whose keys are subscripts.
void ShellScriptReader::arrayValues(bool inBackquotes, Sources& values) {
    const std::size_t before = reading_.commands.size();
    command(')', inBackquotes, true);
    // Its "commands" are lists of values: their sources are the array's.
    for (std::size_t i = before; i < reading_.commands.size(); ++i) {
        for (const Word& word : reading_.commands[i].words) {
            values.add(word.sources);
        }
    }
    reading_.commands.resize(before);
    copy();
}

}  // namespace glimmet::ShellScriptReading
