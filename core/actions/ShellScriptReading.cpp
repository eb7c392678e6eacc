#include "core/actions/ShellScriptReading.h"

#include <algorithm>

namespace glimmet::ShellScriptReading {

namespace {

using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;

constexpr std::string_view reference = "${GLIMMET_TEXT}";
constexpr std::string_view quotedReference = "\"${GLIMMET_TEXT}\"";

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A here-document's end word this reading takes exactly as the shells do.
bool isPlainDelimiter(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return isNameChar(c) || c == '-' || c == '.' || c == '+' || c == ',' || c == ':' || c == '@';
    });
}

// The variables a name stands for: the text's own variable and the parameters that may carry it
// count as the text.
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

// Bare names inside arithmetic are variables: their values are evaluated in turn.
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

struct PendingHereDocument {
    std::string delimiter;
    bool quoted = false;
    bool stripTabs = false;
    bool plain = false;
    // Its command and its place among the command's redirections.
    std::optional<std::size_t> command;
    std::size_t redirection = 0;
};

// A recursive reading of the shell's quoting and its simple commands.
class Reader {
  public:
    explicit Reader(std::string_view script) : src_(script) {}

    Reading run() {
        command('\0', false, false);
        if (unreadable_ && !reading_.problem) {
            reading_.problem = Problem{Refusal::unreadable, {}};
        }
        reading_.rendered = std::move(out_);
        return std::move(reading_);
    }

  private:
    // The words of the simple command being read, and how a word ends.
    struct CommandState {
        Command command;
        std::optional<std::size_t> wordStart;
        Sources wordSources;
        bool wordDynamic = false;
        std::optional<std::size_t> wordPlaceholder;
        std::optional<Redirection::Kind> redirectionTarget;
        std::vector<std::size_t> substitutions;
        std::vector<std::size_t> hereDocuments;  // indices into `pending`
        bool afterPipe = false;
    };

    bool at(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    void copy(std::size_t count = 1) {
        count = std::min(count, src_.size() - pos_);
        out_.append(src_.substr(pos_, count));
        pos_ += count;
    }
    void refuse(Refusal refusal, std::string command = {}) {
        if (!reading_.problem) {
            reading_.problem = Problem{refusal, std::move(command)};
        }
    }
    bool placeholderAfter(std::size_t offset) const {
        return src_.substr(pos_ + offset, placeholder.size()) == placeholder;
    }

    // A placeholder read at pos_ becomes `form`; the text is its source.
    void putReference(std::string_view form, Sources& sources) {
        out_ += form;
        pos_ += placeholder.size();
        sources.text = true;
        reading_.usesText = true;
    }

    void openWord(CommandState& state) {
        if (!state.wordStart) {
            state.wordStart = pos_;
            state.wordSources = {};
            state.wordDynamic = false;
            state.wordPlaceholder.reset();
        }
    }

    void notePlaceholder(CommandState& state) {
        if (!state.wordPlaceholder && state.wordStart) {
            state.wordPlaceholder = pos_ - *state.wordStart;
        }
    }

    void closeWord(CommandState& state) {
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
    void followCompounds(const std::vector<Word>& words) {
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

    void closeCommand(CommandState& state, std::vector<PendingHereDocument>& pending,
                      bool beforePipe = false) {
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
    void followCase(CommandState& state, std::vector<PendingHereDocument>& pending, int& caseDepth,
                    bool& casePattern) {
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
    void command(char closer, bool inBackquotes, bool compound) {
        CommandState state;
        std::vector<PendingHereDocument> pending;
        int caseDepth = 0;
        bool casePattern = false;
        const auto inDoubleBrackets = [&state] {
            return !state.command.words.empty() && state.command.words.front().raw == "[[" &&
                   std::none_of(state.command.words.begin() + 1, state.command.words.end(),
                                [](const Word& w) { return w.raw == "]]"; });
        };
        while (pos_ < src_.size() && !reading_.problem) {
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
                pending.push_back(hereDocumentOperator(inBackquotes));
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
    void closeWordBeforeOperator(CommandState& state) {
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

    // NAME[ at the start of a word that goes on to "=" or "+=" after the bracket: a subscript.
    bool isAssignmentSubscript(std::size_t wordStart, bool compound) const {
        const std::string_view before = src_.substr(wordStart, pos_ - wordStart);
        if (compound && before.empty()) {
            return true;  // ([key]=value)
        }
        if (before.empty() || !isNameStart(before.front()) ||
            !std::all_of(before.begin(), before.end(), isNameChar)) {
            return false;
        }
        int depth = 0;
        for (std::size_t i = pos_; i < src_.size(); ++i) {
            const char c = src_[i];
            if (c == '\n') {
                return false;
            }
            if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                return src_.substr(i + 1, 1) == "=" || src_.substr(i + 1, 2) == "+=";
            }
        }
        return false;
    }

    void singleQuoted(bool ansi, CommandState& state) {
        copy();  // the opening quote
        while (pos_ < src_.size() && !reading_.problem) {
            if (at(placeholder)) {
                // Close the string, expand the variable in double quotes, open it again.
                notePlaceholder(state);
                putReference(std::string("'") + std::string(quotedReference) + (ansi ? "$'" : "'"),
                             state.wordSources);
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
        unreadable_ = true;
    }

    void doubleQuoted(bool inBackquotes, CommandState& state) {
        copy();
        while (pos_ < src_.size() && !reading_.problem) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                notePlaceholder(state);
                putReference(reference, state.wordSources);
            } else if (c == '\\') {
                if (placeholderAfter(1)) {
                    refuse(Refusal::afterBackslash);
                    return;
                }
                copy(2);
            } else if (c == '"') {
                copy();
                return;
            } else if (c == '`') {
                if (inBackquotes) {
                    unreadable_ = true;
                    return;
                }
                state.wordDynamic = true;
                state.wordSources.substitutions.push_back(backquoted(state));
            } else if (c == '$') {
                dollar(inBackquotes, true, state.wordSources, state);
            } else {
                copy();
            }
        }
        unreadable_ = true;
    }

    // What follows a "$" (or "$" itself); its sources go to `sources`.
    void dollar(bool inBackquotes, bool quoted, Sources& sources, CommandState& state) {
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

    std::size_t substitution(bool inBackquotes, CommandState& state) {
        const std::size_t id = readSubstitution(')', inBackquotes, state);
        copy();
        return id;
    }

    std::size_t backquoted(CommandState& state) {
        copy();
        const std::size_t id = readSubstitution('`', true, state);
        if (peek() != '`') {
            unreadable_ = true;
        }
        copy();
        return id;
    }

    // The commands of a substitution up to `close`, read as a script of their own.
    std::size_t readSubstitution(char close, bool inBackquotes, CommandState& state) {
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
    void parameter(bool unquoted, bool inBackquotes, Sources& sources, CommandState& state) {
        copy(2);
        std::string flags;
        if (peek() == '(') {
            const std::size_t start = pos_;
            Sources inFlags;
            while (pos_ < src_.size() && !reading_.problem && peek() != ')') {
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
        const bool offset =
            peek() == ':' && peek(1) != '-' && peek(1) != '=' && peek(1) != '+' && peek(1) != '?';
        const bool assigns = at(":=") || at("::=") || (peek() == '=' && !offset);
        Sources operand;
        const std::size_t operandStart = pos_;
        int depth = 0;
        while (pos_ < src_.size() && !reading_.problem) {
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
                {flags.find('P') != std::string::npos ? Evaluation::Kind::name : Evaluation::Kind::code,
                 value, "${(…)}"});
        }
        if (globbed || flags.find('~') != std::string::npos) {
            reading_.evaluations.push_back({Evaluation::Kind::code, value, "${~…}"});
        }
        copy();  // }
    }

    // [ … ]: arithmetic for indexed arrays (and a key for associative ones; either way refused).
    void subscript(Sources& sources, CommandState& state) {
        const std::size_t start = pos_;
        copy();  // [
        Sources inside;
        int depth = 0;
        while (pos_ < src_.size() && !reading_.problem) {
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
            if (c == '[') {
                ++depth;
            } else if (c == ']' && depth-- == 0) {
                break;
            }
        }
        addBareNames(inside, src_.substr(start + 1, pos_ - start - 1));
        reading_.evaluations.push_back({Evaluation::Kind::arithmetic, inside, "[…]"});
        (void)sources;  // an element's value is the array's, not the subscript's
    }

    // Arithmetic evaluates whatever reaches it, and names in it are variables evaluated in turn.
    void arithmetic(std::size_t openers, Sources& sources, std::string label, CommandState& state) {
        const std::size_t start = pos_ + openers + 1;
        copy(openers + 1);
        Sources inside;
        int depth = 0;
        bool closed = false;
        while (pos_ < src_.size() && !reading_.problem) {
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
    void arithmeticBrackets(Sources& sources, CommandState& state) {
        copy(1);
        Sources inside;
        const std::size_t before = reading_.evaluations.size();
        subscript(inside, state);
        if (reading_.evaluations.size() > before) {
            reading_.evaluations.back().label = "$[…]";
            sources.add(reading_.evaluations.back().sources);
        }
    }

    // name=( … ): values, and [key]=value pairs whose keys are subscripts.
    void arrayValues(bool inBackquotes, Sources& values) {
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

    // (…) glued to a word, up to its closing parenthesis; quotes inside are skipped whole.
    void gluedGroup() {
        copy();
        int depth = 0;
        while (pos_ < src_.size() && !reading_.problem) {
            if (at(placeholder)) {
                refuse(Refusal::rereadAsCode, "(…)");
                return;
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
                        return;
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
        unreadable_ = true;
    }

    void comment() {
        while (pos_ < src_.size() && src_[pos_] != '\n') {
            if (at(placeholder)) {
                out_ += reference;
                pos_ += placeholder.size();
            } else {
                copy();
            }
        }
    }

    // <<WORD or <<-WORD. A quoted end word keeps the lines from expanding; such a document is
    // written unquoted with its lines escaped, so that a placeholder in it can expand.
    PendingHereDocument hereDocumentOperator(bool inBackquotes) {
        PendingHereDocument document;
        copy(2);
        if (peek() == '-') {
            document.stripTabs = true;
            copy();
        }
        while (peek() == ' ' || peek() == '\t') {
            copy();
        }
        const std::size_t wordStart = pos_;
        const std::size_t outStart = out_.size();
        while (pos_ < src_.size() && !isWordBreak(src_[pos_])) {
            const char c = src_[pos_];
            if (c == '\'' || c == '"') {
                document.quoted = true;
                copy();
                while (pos_ < src_.size() && src_[pos_] != c) {
                    document.delimiter += src_[pos_];
                    copy();
                }
                copy();
            } else if (c == '\\') {
                document.quoted = true;
                copy();
                if (pos_ < src_.size()) {
                    document.delimiter += src_[pos_];
                    copy();
                }
            } else {
                if (c == '$' || c == '`') {
                    document.delimiter += '\0';  // an end word with an expansion: not plain
                }
                document.delimiter += c;
                copy();
            }
        }
        document.plain = isPlainDelimiter(document.delimiter) && !inBackquotes;
        if (document.quoted && document.plain) {
            out_.resize(outStart);
            out_ += document.delimiter;
        }
        if (pos_ == wordStart) {
            document.plain = false;
        }
        return document;
    }

    bool endsHereDocument(std::string_view line, const PendingHereDocument& document) const {
        if (document.stripTabs) {
            while (!line.empty() && line.front() == '\t') {
                line.remove_prefix(1);
            }
        }
        return line == document.delimiter;
    }

    std::string_view currentLine() const {
        const std::size_t end = src_.find('\n', pos_);
        return src_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    }

    void hereDocumentBody(const PendingHereDocument& document, bool inBackquotes) {
        Sources body;
        CommandState scratch;
        while (pos_ < src_.size() && !reading_.problem) {
            const std::string_view line = currentLine();
            if (endsHereDocument(line, document)) {
                copy(line.size() + 1);
                break;
            }
            if (!document.plain) {
                // This reading might not end it where the shell does.
                if (line.find(placeholder) != std::string_view::npos) {
                    unreadable_ = true;
                }
                copy(line.size() + 1);
                continue;
            }
            if (document.quoted) {
                quotedHereDocumentLine(line, body);
            } else {
                unquotedHereDocumentLine(inBackquotes, body, scratch);
            }
        }
        if (document.command) {
            Command& owner = reading_.commands[*document.command];
            body.substitutions.insert(body.substitutions.end(), scratch.substitutions.begin(),
                                      scratch.substitutions.end());
            for (const std::size_t id : scratch.substitutions) {
                reading_.substitutions[id].enclosingCommand = *document.command;
            }
            owner.redirections[document.redirection].body.add(body);
        }
    }

    // Written unquoted now: backslashes, dollars and backquotes are escaped, so the line stays as
    // it was, and a placeholder becomes the reference.
    void quotedHereDocumentLine(std::string_view line, Sources& body) {
        for (std::size_t i = 0; i < line.size();) {
            if (line.substr(i, placeholder.size()) == placeholder) {
                out_ += reference;
                body.text = true;
                reading_.usesText = true;
                i += placeholder.size();
                continue;
            }
            const char c = line[i++];
            if (c == '\\' || c == '$' || c == '`') {
                out_ += '\\';
            }
            out_ += c;
        }
        pos_ += line.size();
        copy();  // the line break
    }

    void unquotedHereDocumentLine(bool inBackquotes, Sources& body, CommandState& scratch) {
        while (pos_ < src_.size() && !reading_.problem) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                putReference(reference, body);
            } else if (c == '\\') {
                if (placeholderAfter(1)) {
                    refuse(Refusal::afterBackslash);
                    return;
                }
                copy(2);
            } else if (c == '`' && !inBackquotes) {
                body.substitutions.push_back(backquoted(scratch));
            } else if (c == '$') {
                dollar(inBackquotes, true, body, scratch);
            } else if (c == '\n') {
                copy();
                return;
            } else {
                copy();
            }
        }
    }

    std::string_view src_;
    std::size_t pos_ = 0;
    std::string out_;
    Reading reading_;
    bool unreadable_ = false;
    std::optional<std::size_t> substitution_;
    int compoundDepth_ = 0;
    int subshellDepth_ = 0;
};

}  // namespace

void Sources::add(const Sources& other) {
    text = text || other.text;
    names.insert(names.end(), other.names.begin(), other.names.end());
    substitutions.insert(substitutions.end(), other.substitutions.begin(), other.substitutions.end());
}

std::string Word::literal() const {
    std::string out;
    for (const char c : raw) {
        if (c != '\'' && c != '"' && c != '\\') {
            out += c;
        }
    }
    return out;
}

Reading read(std::string_view script) {
    return Reader(script).run();
}

}  // namespace glimmet::ShellScriptReading
