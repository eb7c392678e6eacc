#include "core/actions/ShellScriptTemplate.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/actions/ShellCommandWords.h"

namespace glimmet::ShellScriptTemplate {

namespace {

constexpr std::string_view expansion = "${GLIMMET_TEXT}";
constexpr std::string_view quotedExpansion = "\"${GLIMMET_TEXT}\"";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isWordBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

struct PendingHeredoc {
    std::string delimiter;
    bool quoted = false;
    bool stripTabs = false;
};

// A recursive reading of the shell's quoting, enough to know the context of each placeholder,
// and of its simple commands, enough to know which command reads a word and how.
class ShellScriptSplicer {
  public:
    ShellScriptSplicer(std::string_view script, std::string_view text)
        : src_(script), text_(text), word_(singleQuoted(text)) {}

    std::optional<std::string> run() {
        command('\0', false, false);
        if (problem_) {
            return std::nullopt;
        }
        return std::move(out_);
    }

    const std::optional<Problem>& problem() const { return problem_; }

  private:
    using Word = ShellCommandWords::Word;

    bool at(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    void copy(std::size_t count = 1) {
        count = std::min(count, src_.size() - pos_);
        out_.append(src_.substr(pos_, count));
        pos_ += count;
    }
    void refuse(Refusal refusal, std::string command = {}) {
        if (!problem_) {
            problem_ = Problem{refusal, std::move(command)};
        }
    }
    // A placeholder is filled here: the word it stands in learns of it.
    void spliced() { splices_.push_back(pos_); }
    // Bare placeholder in a command: one word, which inside backquotes must hold no backquote.
    void spliceWord(bool inBackquotes) {
        spliced();
        out_ += inBackquotes ? std::string(quotedExpansion) : word_;
    }
    void spliceExpansion(std::string_view form) {
        spliced();
        out_ += form;
    }
    bool placeholderAfterBackslash() const {
        return src_.substr(pos_ + 1, placeholder.size()) == placeholder;
    }

    // The words of the simple command being read, and how a word ends.
    struct CommandState {
        std::vector<Word> words;
        std::optional<std::size_t> wordStart;
        bool compound = false;
        bool nextIsRedirectTarget = false;
        int bracketDepth = 0;  // unquoted [ of the current word (a subscript)
    };

    void openWord(CommandState& state) {
        if (!state.wordStart) {
            state.wordStart = pos_;
            state.bracketDepth = 0;
        }
    }

    void closeWord(CommandState& state) {
        if (!state.wordStart) {
            return;
        }
        Word word;
        word.raw = src_.substr(*state.wordStart, pos_ - *state.wordStart);
        // The first placeholder filled inside the word, at any depth.
        const auto first = std::lower_bound(splices_.begin(), splices_.end(), *state.wordStart);
        if (first != splices_.end() && *first < pos_) {
            word.firstPlaceholder = *first - *state.wordStart;
        }
        word.redirectTarget = state.nextIsRedirectTarget;
        state.nextIsRedirectTarget = false;
        state.wordStart.reset();
        state.words.push_back(std::move(word));
    }

    void closeCommand(CommandState& state) {
        closeWord(state);
        if (state.compound) {
            state.words.clear();  // the values of an array, no command
            return;
        }
        if (auto found = ShellCommandWords::judge(state.words, integerNames_)) {
            refuse(found->refusal, std::move(found->command));
        }
        state.words.clear();
    }

    // Unquoted command text until `closer` (')' of $( ), '`' or end), which is left unread.
    // `compound` is the list of an array assignment, whose words are values, not commands.
    void command(char closer, bool inBackquotes, bool compound) {
        CommandState state;
        state.compound = compound;
        std::vector<PendingHeredoc> pending;
        const auto inDoubleBrackets = [&state] {
            return !state.words.empty() && state.words.front().raw == "[[" &&
                   std::none_of(state.words.begin() + 1, state.words.end(),
                                [](const Word& w) { return w.raw == "]]"; });
        };
        while (pos_ < src_.size() && !problem_) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                openWord(state);
                if (compound && state.bracketDepth > 0) {
                    refuse(Refusal::arithmetic);
                }
                spliceWord(inBackquotes);
                pos_ += placeholder.size();
                continue;
            }
            if (c == '\\') {
                if (placeholderAfterBackslash()) {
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
            if ((c == '\'' || c == '"') && src_.substr(pos_ + 1, placeholder.size()) == placeholder &&
                peek(1 + placeholder.size()) == c) {
                openWord(state);
                spliceWord(inBackquotes);
                pos_ += placeholder.size() + 2;
                continue;
            }
            if (c == '\'') {
                openWord(state);
                singleQuotedString(false);
            } else if (c == '$' && peek(1) == '\'') {
                openWord(state);
                copy(1);
                singleQuotedString(true);
            } else if (c == '$' && peek(1) == '"') {
                // A translated string ($"…"): a double-quoted string, never the quoted-word form,
                // which the $ would turn into ANSI-C quoting.
                openWord(state);
                copy(1);
                doubleQuotedString(inBackquotes);
            } else if (c == '"') {
                openWord(state);
                doubleQuotedString(inBackquotes);
            } else if (c == '`') {
                if (closer == '`') {
                    closeCommand(state);
                    return;
                }
                openWord(state);
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                openWord(state);
                arithmetic(2);
            } else if (c == '$' && peek(1) == '[') {
                openWord(state);
                arithmeticBrackets();
            } else if (c == '$' && peek(1) == '(') {
                openWord(state);
                commandSubstitution(inBackquotes);
            } else if (c == '$' && src_.substr(pos_ + 1, placeholder.size()) == placeholder) {
                refuse(Refusal::variableName);
                return;
            } else if (c == '$' && peek(1) == '{') {
                openWord(state);
                parameter(true, inBackquotes);
            } else if (c == '(' && peek(1) == '(' && !state.wordStart) {
                arithmetic(1);
            } else if (c == '(' && state.wordStart && pos_ > 0 && src_[pos_ - 1] == '=') {
                // name=( … ): the values of an array.
                copy();
                command(')', inBackquotes, true);
                copy();
            } else if (c == '(' && state.wordStart) {
                // Glued to a word: an extended glob, or a zsh glob qualifier, whose (e:…:) and
                // (+…) run code.
                gluedGroup();
            } else if (c == '(') {
                closeCommand(state);
                copy();
                command(')', inBackquotes, false);
                copy();
            } else if (c == ')') {
                closeCommand(state);
                if (closer == ')') {
                    return;
                }
                copy();
            } else if (c == '#' && !state.wordStart) {
                comment();
            } else if (at("<<<")) {
                closeWord(state);
                copy(3);
                state.nextIsRedirectTarget = true;
            } else if (at("<<")) {
                closeWord(state);
                pending.push_back(heredocOperator());
            } else if ((c == '<' || c == '>') && peek(1) == '(') {
                // Process substitution: a command of its own inside a word.
                openWord(state);
                copy(2);
                command(')', inBackquotes, false);
                copy();
            } else if (c == '<' || c == '>') {
                // "2>", "{fd}>": the number or name before belongs to the operator.
                if (state.wordStart &&
                    ShellCommandWords::isDescriptor(src_.substr(*state.wordStart, pos_ - *state.wordStart))) {
                    state.wordStart.reset();
                } else {
                    closeWord(state);
                }
                while (peek() == '<' || peek() == '>' || peek() == '&' || peek() == '|') {
                    copy();
                }
                state.nextIsRedirectTarget = true;
            } else if (c == '\n') {
                closeCommand(state);
                copy();
                for (const PendingHeredoc& heredoc : pending) {
                    heredocBody(heredoc, inBackquotes);
                }
                pending.clear();
            } else if (c == ';' || ((c == '&' || c == '|') && !inDoubleBrackets())) {
                closeCommand(state);
                copy();
            } else if (isBlank(c) || c == '&' || c == '|') {
                closeWord(state);
                copy();
            } else {
                openWord(state);
                if (c == '[') {
                    ++state.bracketDepth;
                } else if (c == ']') {
                    state.bracketDepth = std::max(0, state.bracketDepth - 1);
                }
                copy();
            }
        }
        closeCommand(state);
    }

    void singleQuotedString(bool ansi) {
        copy();  // the opening quote
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                // Close the string, expand the variable in double quotes, open it again.
                spliceExpansion(std::string("'") + std::string(quotedExpansion) + (ansi ? "$'" : "'"));
                pos_ += placeholder.size();
                continue;
            }
            if (ansi && src_[pos_] == '\\') {
                copy(2);
                continue;
            }
            const bool end = src_[pos_] == '\'';
            copy();
            if (end) {
                return;
            }
        }
    }

    void doubleQuotedString(bool inBackquotes) {
        copy();
        while (pos_ < src_.size() && !problem_) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                spliceExpansion(expansion);
                pos_ += placeholder.size();
            } else if (c == '\\') {
                if (placeholderAfterBackslash()) {
                    refuse(Refusal::afterBackslash);
                    return;
                }
                copy(2);
            } else if (c == '"') {
                copy();
                return;
            } else if (c == '`') {
                if (inBackquotes) {
                    return;
                }
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                arithmetic(2);
            } else if (c == '$' && peek(1) == '[') {
                arithmeticBrackets();
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
            } else if (c == '$' && src_.substr(pos_ + 1, placeholder.size()) == placeholder) {
                refuse(Refusal::variableName);
                return;
            } else if (c == '$' && peek(1) == '{') {
                parameter(false, inBackquotes);
            } else {
                copy();
            }
        }
    }

    void commandSubstitution(bool inBackquotes) {
        copy(2);
        command(')', inBackquotes, false);
        copy();
    }

    void backquoted() {
        copy();
        command('`', true, false);
        copy();
    }

    // ${…}: the part up to the operator names the variable (and in zsh its flags); a subscript
    // and a substring's offset and length are arithmetic. The word after the operator takes the
    // variable form, in double quotes where the braces stand unquoted.
    void parameter(bool unquoted, bool inBackquotes) {
        copy(2);
        bool flags = false;
        if (peek() == '(') {
            // zsh flags such as (e) and (P) evaluate the value.
            flags = true;
            while (pos_ < src_.size() && peek() != ')') {
                if (at(placeholder)) {
                    refuse(Refusal::rereadAsCode, "${(…)}");
                    return;
                }
                copy();
            }
            copy();
        }
        while (peek() == '#' || peek() == '!' || peek() == '^' || peek() == '=' || peek() == '~') {
            copy();
        }
        if (at(placeholder)) {
            refuse(Refusal::variableName);
            return;
        }
        if (at("${")) {
            parameter(false, inBackquotes);  // zsh nests the name
        } else if (isNameStart(peek())) {
            while (isNameChar(peek())) {
                copy();
            }
        } else if (peek() != '}') {
            copy();  // a special parameter: $@, $*, $#, $?, $-, $$, $!, a digit
            while (peek() >= '0' && peek() <= '9') {
                copy();
            }
        }
        if (peek() == '[') {
            subscript();  // arithmetic for indexed arrays
        }
        // ${s:1:2} but not ${s:-…}, ${s:=…}, ${s:+…}, ${s:?…}.
        const bool arithmeticPart =
            peek() == ':' && peek(1) != '-' && peek(1) != '=' && peek(1) != '+' && peek(1) != '?';
        int depth = 0;
        while (pos_ < src_.size() && !problem_) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                if (flags) {
                    refuse(Refusal::rereadAsCode, "${(…)}");
                } else if (arithmeticPart) {
                    refuse(Refusal::arithmetic);
                }
                spliceExpansion(unquoted ? quotedExpansion : expansion);
                pos_ += placeholder.size();
            } else if (c == '\\') {
                if (placeholderAfterBackslash()) {
                    refuse(Refusal::afterBackslash);
                    return;
                }
                copy(2);
            } else if (c == '\'' && unquoted) {
                singleQuotedString(false);
            } else if (c == '"') {
                doubleQuotedString(inBackquotes);
            } else if (c == '`') {
                if (inBackquotes) {
                    return;
                }
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                arithmetic(2);
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
            } else if (c == '$' && peek(1) == '{') {
                parameter(unquoted, inBackquotes);
            } else if (c == '{') {
                ++depth;
                copy();
            } else if (c == '}') {
                copy();
                if (depth-- == 0) {
                    return;
                }
            } else {
                copy();
            }
        }
    }

    void subscript() {
        copy();  // [
        int depth = 0;
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                refuse(Refusal::arithmetic);
                return;
            }
            const char c = src_[pos_];
            copy();
            if (c == '[') {
                ++depth;
            } else if (c == ']' && depth-- == 0) {
                return;
            }
        }
    }

    // Arithmetic evaluates whatever text reaches it, expanded or not: no safe form exists.
    void arithmetic(std::size_t openers) {
        copy(openers + 1);
        int depth = 0;
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                refuse(Refusal::arithmetic);
                pos_ += placeholder.size();
                continue;
            }
            const char c = src_[pos_];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth == 0 && peek(1) == ')') {
                    copy(2);
                    return;
                }
                depth = std::max(0, depth - 1);
            }
            copy();
        }
    }

    // $[…], the old form of $((…)).
    void arithmeticBrackets() {
        copy(2);
        int depth = 0;
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                refuse(Refusal::arithmetic);
                pos_ += placeholder.size();
                continue;
            }
            const char c = src_[pos_];
            copy();
            if (c == '[') {
                ++depth;
            } else if (c == ']' && depth-- == 0) {
                return;
            }
        }
    }

    // (…) glued to a word, up to its closing parenthesis; quotes inside are skipped whole.
    void gluedGroup() {
        copy();
        int depth = 0;
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                refuse(Refusal::rereadAsCode, "(…)");
                pos_ += placeholder.size();
                continue;
            }
            const char c = src_[pos_];
            if (c == '\\') {
                copy(2);
                continue;
            }
            if (c == '\'' || c == '"') {
                copy();
                while (pos_ < src_.size() && src_[pos_] != c) {
                    if (at(placeholder)) {
                        refuse(Refusal::rereadAsCode, "(…)");
                        pos_ += placeholder.size();
                        continue;
                    }
                    copy(c == '"' && src_[pos_] == '\\' ? 2 : 1);
                }
                copy();
                continue;
            }
            copy();
            if (c == '(') {
                ++depth;
            } else if (c == ')' && depth-- == 0) {
                return;
            }
        }
    }

    void comment() {
        while (pos_ < src_.size() && src_[pos_] != '\n') {
            if (at(placeholder)) {
                spliceExpansion(expansion);  // a line break of the text would end the comment
                pos_ += placeholder.size();
            } else {
                copy();
            }
        }
    }

    PendingHeredoc heredocOperator() {
        PendingHeredoc heredoc;
        copy(2);
        if (peek() == '-') {
            heredoc.stripTabs = true;
            copy();
        }
        while (peek() == ' ' || peek() == '\t') {
            copy();
        }
        while (pos_ < src_.size() && !isWordBreak(src_[pos_])) {
            const char c = src_[pos_];
            if (c == '\'' || c == '"') {
                heredoc.quoted = true;
                copy();
                while (pos_ < src_.size() && src_[pos_] != c) {
                    heredoc.delimiter += src_[pos_];
                    copy();
                }
                copy();
            } else if (c == '\\') {
                heredoc.quoted = true;
                copy();
                if (pos_ < src_.size()) {
                    heredoc.delimiter += src_[pos_];
                    copy();
                }
            } else {
                heredoc.delimiter += c;
                copy();
            }
        }
        return heredoc;
    }

    bool endsHeredoc(std::string_view line, const PendingHeredoc& heredoc) const {
        if (heredoc.stripTabs) {
            while (!line.empty() && line.front() == '\t') {
                line.remove_prefix(1);
            }
        }
        return line == heredoc.delimiter;
    }

    std::string_view currentLine() const {
        const std::size_t end = src_.find('\n', pos_);
        return src_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    }

    void heredocBody(const PendingHeredoc& heredoc, bool inBackquotes) {
        while (pos_ < src_.size() && !problem_) {
            const std::string_view line = currentLine();
            if (endsHeredoc(line, heredoc)) {
                copy(line.size() + 1);
                return;
            }
            if (heredoc.quoted) {
                quotedHeredocLine(line, heredoc, inBackquotes);
            } else {
                unquotedHeredocLine(inBackquotes);
            }
        }
    }

    // Nothing expands here, so the text goes in as it is, unless one of its lines would end
    // the here-document (or a backquote would end the command around it).
    void quotedHeredocLine(std::string_view line, const PendingHeredoc& heredoc, bool inBackquotes) {
        std::string filled;
        for (std::size_t i = 0; i < line.size();) {
            if (line.substr(i, placeholder.size()) == placeholder) {
                filled += text_;
                if (inBackquotes) {
                    refuse(Refusal::hereDocumentLine);
                }
                i += placeholder.size();
            } else {
                filled += line[i++];
            }
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t end = filled.find('\n', start);
            if (endsHeredoc(std::string_view(filled).substr(start, end - start), heredoc)) {
                refuse(Refusal::hereDocumentLine);
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        out_ += filled;
        pos_ += line.size();
        copy();  // the line break
    }

    void unquotedHeredocLine(bool inBackquotes) {
        while (pos_ < src_.size() && !problem_) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                spliceExpansion(expansion);
                pos_ += placeholder.size();
            } else if (c == '\\') {
                if (placeholderAfterBackslash()) {
                    refuse(Refusal::afterBackslash);
                    return;
                }
                copy(2);
            } else if (c == '`' && !inBackquotes) {
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                arithmetic(2);
            } else if (c == '$' && peek(1) == '[') {
                arithmeticBrackets();
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
            } else if (c == '$' && src_.substr(pos_ + 1, placeholder.size()) == placeholder) {
                refuse(Refusal::variableName);
                return;
            } else if (c == '$' && peek(1) == '{') {
                parameter(false, inBackquotes);
            } else if (c == '\n') {
                copy();
                return;
            } else {
                copy();
            }
        }
    }

    std::string_view src_;
    std::string_view text_;
    const std::string word_;
    std::size_t pos_ = 0;
    std::string out_;
    std::optional<Problem> problem_;
    // Where placeholders were filled, in the order read.
    std::vector<std::size_t> splices_;
    // Variables declared integer so far: assigning the text to one evaluates it.
    std::set<std::string, std::less<>> integerNames_;
};

}  // namespace

std::string singleQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::optional<std::string> render(std::string_view script, std::string_view text) {
    return ShellScriptSplicer(script, text).run();
}

std::optional<Problem> refusal(std::string_view script, std::string_view text) {
    ShellScriptSplicer splicer(script, text);
    splicer.run();
    return splicer.problem();
}

std::optional<Problem> check(std::string_view script) {
    // A text that no here-document line can equal.
    return refusal(script, "\x01");
}

}  // namespace glimmet::ShellScriptTemplate
