#pragma once

#include <string>
#include <vector>

namespace glimmet {

// The desktop's spell checker. Its first question may load dictionaries for a noticeable time: the
// program asks it on one queue of its own (the enrichment queue), never on the main thread. One
// thread at a time.
class SpellChecker {
  public:
    virtual ~SpellChecker() = default;
    // True when the text is one word on the word boundaries of Unicode text segmentation and that
    // whole word is misspelt; false for a correct word, for several words, and for a text whose
    // first misspelt word is only part of it.
    virtual bool isMisspelledWord(const std::string& text) = 0;
    // Guesses for a text that isMisspelledWord, best first; nothing otherwise.
    virtual std::vector<std::string> suggestions(const std::string& word) = 0;
};

}  // namespace glimmet
