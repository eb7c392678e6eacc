#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions/ShellScriptRefusal.h"

namespace glimmet::ShellScriptReading {

// What a placeholder becomes: a reference to the variable that carries the text, bare or quoted.
inline constexpr std::string_view reference = "${GLIMMET_TEXT}";
inline constexpr std::string_view quotedReference = "\"${GLIMMET_TEXT}\"";

// A here-document's end word as its operator wrote it.
struct HereDocumentEnd {
    std::string delimiter;
    bool quoted = false;
    bool stripTabs = false;
    // This reading ends the document exactly where the shells do.
    bool plain = false;
};

// The cursor over a user's shell script and the script's rendered copy: it moves over the
// characters, copies them, writes a placeholder's reference in its place, and reads the forms that
// carry no value of their own (comments, glued groups, a here-document's end word and quoted
// lines, the look-ahead for a subscript). What a word takes its value from is the reader's
// (ShellScriptReader), which reads the script through it.
class ShellScriptLexer {
  public:
    explicit ShellScriptLexer(std::string_view script) : src_(script) {}

  protected:
    bool at(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    void copy(std::size_t count = 1);
    void refuse(ShellScriptTemplate::Refusal refusal, std::string command = {});
    bool placeholderAfter(std::size_t offset) const;
    // A placeholder read at the cursor becomes `form` in the copy.
    void writeReference(std::string_view form);
    std::string_view currentLine() const;

    // (…) glued to a word, up to its closing parenthesis; quotes inside are skipped whole.
    void gluedGroup();
    void comment();
    // NAME[ at the start of a word that goes on to "=" or "+=" after the bracket: a subscript.
    bool isAssignmentSubscript(std::size_t wordStart, bool compound) const;

    // <<WORD or <<-WORD.
    HereDocumentEnd hereDocumentOperator(bool inBackquotes);
    bool endsHereDocument(std::string_view line, const HereDocumentEnd& end) const;
    // One line of a document whose end word was quoted; true when it held a placeholder.
    bool quotedHereDocumentLine(std::string_view line);

    std::string_view src_;
    std::size_t pos_ = 0;
    std::string out_;
    std::optional<ShellScriptTemplate::Problem> problem_;
    bool unreadable_ = false;
    // A placeholder was read.
    bool usesText_ = false;
};

}  // namespace glimmet::ShellScriptReading
