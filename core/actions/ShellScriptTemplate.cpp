#include "core/actions/ShellScriptTemplate.h"

#include <vector>

namespace glimmet::ShellScriptTemplate {

namespace {

constexpr std::string_view expansion = "${GLIMMET_TEXT}";
constexpr std::string_view quotedExpansion = "\"${GLIMMET_TEXT}\"";

bool isWordBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

struct PendingHeredoc {
    std::string delimiter;
    bool quoted = false;
    bool stripTabs = false;
};

// A recursive reading of the shell's quoting, enough to know the context of each placeholder.
class ShellScriptSplicer {
  public:
    ShellScriptSplicer(std::string_view script, std::string_view text)
        : src_(script), text_(text), word_(singleQuoted(text)) {}

    std::optional<std::string> run() {
        command('\0', false);
        if (refused_) {
            return std::nullopt;
        }
        return std::move(out_);
    }

  private:
    bool at(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    void copy(std::size_t count = 1) {
        count = std::min(count, src_.size() - pos_);
        out_.append(src_.substr(pos_, count));
        pos_ += count;
    }
    // Bare placeholder in a command: one word, which inside backquotes must hold no backquote.
    void spliceWord(bool inBackquotes) { out_ += inBackquotes ? std::string(quotedExpansion) : word_; }

    // Unquoted command text until `closer` (')' of $( ), '`' or end), which is left unread.
    void command(char closer, bool inBackquotes) {
        int parens = 0;
        bool wordStart = true;
        std::vector<PendingHeredoc> pending;
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                spliceWord(inBackquotes);
                pos_ += placeholder.size();
                wordStart = false;
                continue;
            }
            if (c == '\\') {
                if (src_.substr(pos_ + 1, placeholder.size()) == placeholder) {
                    // The backslash escapes the first quote of what follows: give it its own.
                    out_ += "\\''";
                    ++pos_;
                } else {
                    copy(2);
                }
                wordStart = false;
                continue;
            }
            if ((c == '\'' || c == '"') && src_.substr(pos_ + 1, placeholder.size()) == placeholder &&
                peek(1 + placeholder.size()) == c) {
                spliceWord(inBackquotes);
                pos_ += placeholder.size() + 2;
                wordStart = false;
                continue;
            }
            if (c == '\'') {
                singleQuotedString(false);
            } else if (c == '$' && peek(1) == '\'') {
                copy(1);
                singleQuotedString(true);
            } else if (c == '"') {
                doubleQuotedString(inBackquotes);
            } else if (c == '`') {
                if (closer == '`') {
                    return;
                }
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                arithmetic(2);
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
            } else if (c == '$' && peek(1) == '{') {
                parameter(true, inBackquotes);
            } else if (c == '(' && peek(1) == '(' && wordStart) {
                arithmetic(1);
            } else if (c == '(') {
                ++parens;
                copy();
            } else if (c == ')') {
                if (parens == 0 && closer == ')') {
                    return;
                }
                parens = std::max(0, parens - 1);
                copy();
            } else if (c == '#' && wordStart) {
                comment();
            } else if (at("<<<")) {
                copy(3);
            } else if (at("<<")) {
                pending.push_back(heredocOperator());
            } else if (c == '\n') {
                copy();
                for (const PendingHeredoc& heredoc : pending) {
                    heredocBody(heredoc, inBackquotes);
                }
                pending.clear();
            } else {
                copy();
            }
            wordStart = pos_ > 0 && isWordBreak(src_[pos_ - 1]);
        }
    }

    void singleQuotedString(bool ansi) {
        copy();  // the opening quote
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                // Close the string, expand the variable in double quotes, open it again.
                out_ += "'\"${GLIMMET_TEXT}\"";
                out_ += ansi ? "$'" : "'";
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
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                out_ += expansion;
                pos_ += placeholder.size();
            } else if (c == '\\') {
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
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
            } else if (c == '$' && peek(1) == '{') {
                parameter(false, inBackquotes);
            } else {
                copy();
            }
        }
    }

    void commandSubstitution(bool inBackquotes) {
        copy(2);
        command(')', inBackquotes);
        copy();
    }

    void backquoted() {
        copy();
        command('`', true);
        copy();
    }

    // ${…}: the variable form in double quotes where the braces stand unquoted.
    void parameter(bool unquoted, bool inBackquotes) {
        copy(2);
        int depth = 0;
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                out_ += unquoted ? quotedExpansion : expansion;
                pos_ += placeholder.size();
            } else if (c == '\\') {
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

    // Arithmetic evaluates whatever text reaches it, expanded or not: no safe form exists.
    void arithmetic(std::size_t openers) {
        copy(openers + 1);
        int depth = 0;
        while (pos_ < src_.size()) {
            if (at(placeholder)) {
                refused_ = true;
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

    void comment() {
        while (pos_ < src_.size() && src_[pos_] != '\n') {
            if (at(placeholder)) {
                out_ += expansion;  // a line break of the text would end the comment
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
        while (pos_ < src_.size()) {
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
                refused_ = refused_ || inBackquotes;
                i += placeholder.size();
            } else {
                filled += line[i++];
            }
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t end = filled.find('\n', start);
            if (endsHeredoc(std::string_view(filled).substr(start, end - start), heredoc)) {
                refused_ = true;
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
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (at(placeholder)) {
                out_ += expansion;
                pos_ += placeholder.size();
            } else if (c == '\\') {
                copy(2);
            } else if (c == '`' && !inBackquotes) {
                backquoted();
            } else if (c == '$' && peek(1) == '(' && peek(2) == '(') {
                arithmetic(2);
            } else if (c == '$' && peek(1) == '(') {
                commandSubstitution(inBackquotes);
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
    bool refused_ = false;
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

}  // namespace glimmet::ShellScriptTemplate
