#pragma once

#include <string>
#include <vector>

namespace glimmet {

// The desktop's spell checker. Main thread.
class SpellChecker {
  public:
    virtual ~SpellChecker() = default;
    // Guesses for a misspelt word, best first; nothing for a correct word or one without guesses.
    virtual std::vector<std::string> suggestions(const std::string& word) = 0;
};

}  // namespace glimmet
