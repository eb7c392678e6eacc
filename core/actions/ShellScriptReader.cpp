#include "core/actions/ShellScriptReader.h"

#include <algorithm>

#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellScriptReading {

using ShellScriptCharacters::isBlank;
using ShellScriptCharacters::isDigit;
using ShellScriptCharacters::isNameChar;
using ShellScriptCharacters::isWordBreak;
using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;

Reading ShellScriptReader::run() {
    command('\0', false, false);
    if (unreadable_ && !problem_) {
        problem_ = Problem{Refusal::unreadable, {}};
    }
    reading_.problem = std::move(problem_);
    reading_.usesText = usesText_;
    reading_.rendered = std::move(out_);
    return std::move(reading_);
}

// A placeholder read at the cursor becomes `form`; the text is its source.
void ShellScriptReader::putReference(std::string_view form, Sources& sources) {
    writeReference(form);
    sources.text = true;
}

void ShellScriptReader::openWord(CommandState& state) {
    if (!state.wordStart) {
        state.wordStart = pos_;
        state.wordSources = {};
        state.wordDynamic = false;
        state.wordPlaceholder.reset();
    }
}

void ShellScriptReader::notePlaceholder(CommandState& state) {
    if (!state.wordPlaceholder && state.wordStart) {
        state.wordPlaceholder = pos_ - *state.wordStart;
    }
}

void ShellScriptReader::closeWord(CommandState& state) {
    if (!state.wordStart) {
        return;
    }
    Word word;
    word.raw = src_.substr(*state.wordStart, pos_ - *state.wordStart);
    word.sources = std::move(state.wordSources);
    word.dynamic = state.wordDynamic;
    word.firstPlaceholder = state.wordPlaceholder;
    state.wordStart.reset();
    state.wordSources = {};
    if (state.redirectionTarget) {
        Redirection redirection;
        redirection.kind = *state.redirectionTarget;
        redirection.target = std::move(word);
        state.command.redirections.push_back(std::move(redirection));
        state.redirectionTarget.reset();
        return;
    }
    state.command.words.push_back(std::move(word));
}

// Compound commands and function bodies count as nested for what they hold.
void ShellScriptReader::followCompounds(const std::vector<Word>& words) {
    static constexpr std::string_view openers[] = {"{",    "while",  "until",  "for",    "if",
                                                   "case", "select", "repeat", "foreach"};
    static constexpr std::string_view closers[] = {"}", "done", "fi", "esac", "end"};
    static constexpr std::string_view prefixes[] = {"!", "then", "do", "else", "elif", "time"};
    for (const Word& word : words) {
        const std::string value = word.literal();
        if (std::find(std::begin(closers), std::end(closers), value) != std::end(closers)) {
            compoundDepth_ = std::max(0, compoundDepth_ - 1);
            continue;
        }
        if (std::find(std::begin(openers), std::end(openers), value) != std::end(openers) ||
            value.ends_with("()")) {
            ++compoundDepth_;
            if (value != "{" && !value.ends_with("()")) {
                return;  // the rest is the condition or the loop's words
            }
            continue;
        }
        if (std::find(std::begin(prefixes), std::end(prefixes), value) == std::end(prefixes)) {
            return;
        }
    }
}

void ShellScriptReader::closeCommand(CommandState& state, std::vector<PendingHereDocument>& pending,
                                     bool beforePipe) {
    closeWord(state);
    const bool empty = state.command.words.empty() && state.command.redirections.empty();
    if (!empty) {
        const int depthBefore = compoundDepth_;
        followCompounds(state.command.words);
        state.command.nested = std::max(depthBefore, compoundDepth_) > 0 || subshellDepth_ > 0;
        state.command.substitution = substitution_;
        state.command.afterPipe = state.afterPipe;
        const std::size_t index = reading_.commands.size();
        reading_.commands.push_back(std::move(state.command));
        for (const std::size_t id : state.substitutions) {
            reading_.substitutions[id].enclosingCommand = index;
        }
        if (substitution_) {
            reading_.substitutions[*substitution_].commands.push_back(index);
        }
        for (const std::size_t document : state.hereDocuments) {
            pending[document].command = index;
        }
    }
    state = CommandState{};
    state.afterPipe = beforePipe;
}

// "case WORD in" just read: the patterns follow; "esac" ends the case.
void ShellScriptReader::followCase(CommandState& state, std::vector<PendingHereDocument>& pending,
                                   int& caseDepth, bool& casePattern) {
    const auto& words = state.command.words;
    if (state.wordStart || words.empty()) {
        return;
    }
    if (caseDepth > 0 && words.back().literal() == "esac") {
        --caseDepth;
        casePattern = false;
        return;
    }
    if (!casePattern && words.size() == 3 && words[0].literal() == "case" && words[2].literal() == "in") {
        ++caseDepth;
        closeCommand(state, pending);
        casePattern = true;
    }
}

// Unquoted command text until `closer` (')' of $( ), '`' or end), which is left unread.
// `compound` is the list of an array assignment, whose words are values, not commands.
void ShellScriptReader::command(char closer, bool inBackquotes, bool compound) {
    CommandState state;
    std::vector<PendingHereDocument> pending;
    int caseDepth = 0;
    bool casePattern = false;
    const auto inDoubleBrackets = [&state] {
        return !state.command.words.empty() && state.command.words.front().raw == "[[" &&
               std::none_of(state.command.words.begin() + 1, state.command.words.end(),
                            [](const Word& w) { return w.raw == "]]"; });
    };
    while (pos_ < src_.size() && !problem_) {
        if (!compound) {
            followCase(state, pending, caseDepth, casePattern);
        }
        const char c = src_[pos_];
        if (casePattern && !state.wordStart && (isBlank(c) || c == '\n' || c == '(' || c == '|')) {
            copy();  // between the patterns of a case
            continue;
        }
        if (casePattern && caseDepth > 0 && state.wordStart &&
            src_.substr(*state.wordStart, pos_ - *state.wordStart) == "esac" && isWordBreak(c)) {
            // "esac" where a pattern could start: the case ends here.
            closeWord(state);
            followCase(state, pending, caseDepth, casePattern);
            continue;
        }
        if (casePattern && c == ')') {
            // The patterns end; their words are no command.
            closeWord(state);
            state.command.words.clear();
            casePattern = false;
            copy();
            continue;
        }
        if (at(placeholder)) {
            openWord(state);
            notePlaceholder(state);
            putReference(quotedReference, state.wordSources);
            continue;
        }
        if (c == '\\') {
            if (placeholderAfter(1)) {
                refuse(Refusal::afterBackslash);
                return;
            }
            if (peek(1) == '\n') {
                copy(2);  // a continued line: the word and the command go on
                continue;
            }
            openWord(state);
            copy(2);
            continue;
        }
        if ((c == '\'' || c == '"') && placeholderAfter(1) && peek(1 + placeholder.size()) == c) {
            openWord(state);
            notePlaceholder(state);
            ++pos_;
            putReference(quotedReference, state.wordSources);
            ++pos_;
            continue;
        }
        if (c == '\'') {
            openWord(state);
            singleQuoted(false, state);
        } else if (c == '$' && peek(1) == '\'') {
            openWord(state);
            state.wordDynamic = true;
            copy(1);
            singleQuoted(true, state);
        } else if (c == '$' && peek(1) == '"') {
            // A translated string: a double-quoted one, never the form the $ would turn into
            // ANSI-C quoting.
            openWord(state);
            copy(1);
            doubleQuoted(inBackquotes, state);
        } else if (c == '"') {
            openWord(state);
            doubleQuoted(inBackquotes, state);
        } else if (c == '`') {
            if (closer == '`') {
                closeCommand(state, pending);
                return;
            }
            openWord(state);
            state.wordDynamic = true;
            state.wordSources.substitutions.push_back(backquoted(state));
        } else if ((c == '<' || c == '>') && peek(1) == '(') {
            // Process substitution: a command of its own inside a word.
            openWord(state);
            state.wordDynamic = true;
            copy(2);
            state.wordSources.substitutions.push_back(substitution(inBackquotes, state));
        } else if (c == '$') {
            openWord(state);
            dollar(inBackquotes, false, state.wordSources, state);
        } else if (c == '(' && peek(1) == '(' && !state.wordStart) {
            Sources ignored;
            arithmetic(1, ignored, "((…))", state);
        } else if (c == '(' && state.wordStart && pos_ > 0 && src_[pos_ - 1] == '=') {
            // name=( … ): the values of an array.
            copy();
            Sources values;
            arrayValues(inBackquotes, values);
            state.wordSources.add(values);
        } else if (c == '(' && state.wordStart) {
            // Glued to a word: an extended glob, or a zsh glob qualifier, whose (e:…:) and
            // (+…) run code.
            state.wordDynamic = true;
            gluedGroup();
        } else if (c == '(') {
            closeCommand(state, pending);
            copy();
            ++subshellDepth_;
            command(')', inBackquotes, false);
            --subshellDepth_;
            copy();
        } else if (c == ')') {
            closeCommand(state, pending);
            if (closer == ')') {
                if (std::any_of(pending.begin(), pending.end(),
                                [](const PendingHereDocument& p) { return p.command.has_value(); })) {
                    unreadable_ = true;  // a here-document whose lines come after the substitution
                }
                return;
            }
            copy();
        } else if (c == '#' && !state.wordStart) {
            comment();
        } else if (at("<<<")) {
            closeWordBeforeOperator(state);
            copy(3);
            state.redirectionTarget = Redirection::Kind::hereString;
        } else if (at("<<")) {
            closeWordBeforeOperator(state);
            pending.emplace_back();
            pending.back().end = hereDocumentOperator(inBackquotes);
            Redirection redirection;
            redirection.kind = Redirection::Kind::hereDocument;
            pending.back().redirection = state.command.redirections.size();
            state.command.redirections.push_back(std::move(redirection));
            state.hereDocuments.push_back(pending.size() - 1);
        } else if (c == '<' || c == '>') {
            closeWordBeforeOperator(state);
            const bool input = c == '<' && peek(1) != '>';
            while (peek() == '<' || peek() == '>' || peek() == '&' || peek() == '|') {
                copy();
            }
            state.redirectionTarget = input ? Redirection::Kind::input : Redirection::Kind::output;
        } else if (c == '\n') {
            closeWord(state);
            if (!compound) {
                followCase(state, pending, caseDepth, casePattern);
            }
            closeCommand(state, pending);
            copy();
            for (const PendingHereDocument& document : pending) {
                hereDocumentBody(document, inBackquotes);
            }
            pending.clear();
        } else if (c == '|' && inDoubleBrackets()) {
            openWord(state);
            copy();
        } else if ((c == '&' && peek(1) == '&') || (c == '|' && peek(1) == '|')) {
            if (inDoubleBrackets()) {
                closeWord(state);
            } else {
                closeCommand(state, pending);
            }
            copy(2);
        } else if (c == ';' || c == '&' || c == '|') {
            const bool pipe = c == '|';
            // ";;", ";&", ";;&" and zsh's ";|" end a case's branch.
            const bool branchEnd = c == ';' && (peek(1) == ';' || peek(1) == '&' || peek(1) == '|');
            closeCommand(state, pending, pipe);
            copy(branchEnd ? 2 : 1);
            if (branchEnd && peek() == '&') {
                copy();
            }
            if (branchEnd && caseDepth > 0) {
                casePattern = true;
            }
            if (pipe && peek() == '&') {
                copy();  // |&
            }
        } else if (isBlank(c)) {
            closeWord(state);
            copy();
        } else {
            openWord(state);
            if (c == '[' && isAssignmentSubscript(*state.wordStart, compound)) {
                subscript(state.wordSources, state);
                continue;
            }
            if (c == '*' || c == '?' || c == '[' || c == '{' || c == '~' ||
                (c == '=' && pos_ == *state.wordStart)) {
                state.wordDynamic = true;
            }
            copy();
        }
    }
    closeCommand(state, pending);
    if (closer != '\0') {
        unreadable_ = true;  // the script ends before the substitution or subshell does
    }
}

// "2>", "{fd}>": the number or name before the operator belongs to it.
void ShellScriptReader::closeWordBeforeOperator(CommandState& state) {
    if (state.wordStart) {
        const std::string_view raw = src_.substr(*state.wordStart, pos_ - *state.wordStart);
        const bool descriptor = (raw.size() > 2 && raw.front() == '{' && raw.back() == '}' &&
                                 std::all_of(raw.begin() + 1, raw.end() - 1, isNameChar)) ||
                                (!raw.empty() && std::all_of(raw.begin(), raw.end(), isDigit));
        if (descriptor) {
            state.wordStart.reset();
            state.wordSources = {};
            return;
        }
    }
    closeWord(state);
}

// The reading's public face (ShellScriptReading.h): the reader sits above it.
Reading read(std::string_view script) {
    return ShellScriptReader(script).run();
}

}  // namespace glimmet::ShellScriptReading
