/*
 * Holds the low-level steps of reading a script: pos_ walks through src_ while the rewritten
 * script grows in out_, and the two drift apart wherever a placeholder becomes a reference or a
 * quoted here-document is escaped. Failures are kept as state, a refusal in problem_ or the flag
 * unreadable_, for the reading loops to act on. hereDocumentOperator() settles how a document
 * ends, and endsHereDocument() and quotedHereDocumentLine() then handle its lines under that
 * decision.
 */
#include "core/actions/ShellScriptLexer.h"

#include <algorithm>

#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellScriptReading {

using ShellScriptCharacters::isNameChar;
using ShellScriptCharacters::isNameStart;
using ShellScriptCharacters::isPlainDelimiter;
using ShellScriptCharacters::isWordBreak;
using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;

// Clamped, so copy(2) on a backslash that ends the source takes just that one character.
void ShellScriptLexer::copy(std::size_t count) {
    count = std::min(count, src_.size() - pos_);
    out_.append(src_.substr(pos_, count));
    pos_ += count;
}

// Keeps the first problem and drops later ones. It does not move pos_, so the caller has to return
// or test problem_ itself.
void ShellScriptLexer::refuse(Refusal refusal, std::string command) {
    if (!problem_) {
        problem_ = Problem{refusal, std::move(command)};
    }
}

// pos_ + offset may equal src_.size() but not exceed it, as substr throws beyond that.
bool ShellScriptLexer::placeholderAfter(std::size_t offset) const {
    return src_.substr(pos_ + offset, placeholder.size()) == placeholder;
}

void ShellScriptLexer::writeReference(std::string_view form) {
    out_ += form;
    pos_ += placeholder.size();
    usesText_ = true;
}

std::string_view ShellScriptLexer::currentLine() const {
    const std::size_t end = src_.find('\n', pos_);
    return src_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
}

// (…) glued to a word, up to its closing parenthesis; quotes inside are skipped whole.
void ShellScriptLexer::gluedGroup() {
    copy();
    int depth = 0;
    while (pos_ < src_.size() && !problem_) {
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
                // Only double quotes know an escape, so \" does not end them; in single quotes a
                // backslash is an ordinary character.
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

void ShellScriptLexer::comment() {
    while (pos_ < src_.size() && src_[pos_] != '\n') {
        if (at(placeholder)) {
            // usesText_ is left alone here, unlike in writeReference(): a comment expands nothing.
            out_ += reference;
            pos_ += placeholder.size();
        } else {
            copy();
        }
    }
}

// NAME[ at the start of a word that goes on to "=" or "+=" after the bracket: a subscript.
bool ShellScriptLexer::isAssignmentSubscript(std::size_t wordStart, bool compound) const {
    const std::string_view before = src_.substr(wordStart, pos_ - wordStart);
    if (compound && before.empty()) {
        return true;  // ([key]=value)
    }
    if (before.empty() || !isNameStart(before.front()) ||
        !std::all_of(before.begin(), before.end(), isNameChar)) {
        return false;
    }
    // pos_ is on the opening bracket, so depth is 1 after the first step. a[b[0]]+=1 goes 1, 2, 1,
    // 0 and then finds +=, while file[ab].txt fails on the dot.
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

// <<WORD or <<-WORD. A quoted end word keeps the lines from expanding; such a document is
// written unquoted with its lines escaped, so that a placeholder in it can expand.
HereDocumentEnd ShellScriptLexer::hereDocumentOperator(bool inBackquotes) {
    HereDocumentEnd document;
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
        // Quotes and backslashes are left out of the delimiter, since the shell compares lines
        // with the word after quote removal: E\OF and 'EOF' both give EOF.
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
    // <<'EOF' is written as <<EOF, which makes the shell expand the body, so this must go together
    // with the escaping in quotedHereDocumentLine(). For a word that is not plain the quotes stay,
    // and hereDocumentBody() copies the lines unescaped.
    if (document.quoted && document.plain) {
        out_.resize(outStart);
        out_ += document.delimiter;
    }
    if (pos_ == wordStart) {
        document.plain = false;
    }
    return document;
}

bool ShellScriptLexer::endsHereDocument(std::string_view line, const HereDocumentEnd& end) const {
    // Only tabs go, and only for <<-; EOF with a space before or after it does not end the
    // document.
    if (end.stripTabs) {
        while (!line.empty() && line.front() == '\t') {
            line.remove_prefix(1);
        }
    }
    return line == end.delimiter;
}

// Written unquoted now: backslashes, dollars and backquotes are escaped, so the line stays as
// it was, and a placeholder becomes the reference.
bool ShellScriptLexer::quotedHereDocumentLine(std::string_view line) {
    bool heldPlaceholder = false;
    for (std::size_t i = 0; i < line.size();) {
        // Tested before the escaping, so the reference itself stays unescaped. A backslash in
        // front of a placeholder is written as two, and the reference after them still expands.
        if (line.substr(i, placeholder.size()) == placeholder) {
            out_ += reference;
            heldPlaceholder = true;
            usesText_ = true;
            i += placeholder.size();
            continue;
        }
        const char c = line[i++];
        if (c == '\\' || c == '$' || c == '`') {
            out_ += '\\';
        }
        out_ += c;
    }
    // Advances by the source's length, not by what was written: a$b is three characters here but
    // four in out_.
    pos_ += line.size();
    copy();  // the line break
    return heldPlaceholder;
}

}  // namespace glimmet::ShellScriptReading
