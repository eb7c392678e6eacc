#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/actions/ShellCommandWords.h"

namespace glimmet::ShellCommandWords {

// The questions every rule of the judge asks of a command's words: may this word hold the text,
// as a value, as a number, at its start, as the program reads it once the text is known. Reads the
// script's Taint and the words xargs makes from its input, which the judge owns; owns neither.
class TaintedWords {
  public:
    TaintedWords(const Taint& taint, const std::vector<const Word*>& inputWords)
        : taint_(taint), inputWords_(inputWords) {}

    const Taint& taint() const { return taint_; }

    bool tainted(const Word* word) const { return word != nullptr && taint_.word(*word); }
    bool anyTainted(const std::vector<const Word*>& words, std::size_t from = 0) const;
    // A word read as a number: its value, and the names in it, which arithmetic evaluates too.
    bool numberTainted(const Word* word) const;
    // The word with the text in place, when the text is known and the word holds it among fixed
    // characters only; none otherwise.
    std::optional<std::string> withText(const Word* word) const;
    // The word as the program reads it.
    std::string optionWord(const Word* word) const;
    // A file the script may have written, sourced or run as a script.
    bool sourcesWritten(const Word* word) const;
    // Where the program reads options, a word whose value may begin with the text; with the text
    // known and beginning with "-", the program would take it as its own option.
    bool mayStartWithText(const Word* word) const;
    bool textLeadsWithDash(const Word* word) const;

  private:
    const Taint& taint_;
    // Words xargs makes whose value starts with what it reads.
    const std::vector<const Word*>& inputWords_;
};

}  // namespace glimmet::ShellCommandWords
