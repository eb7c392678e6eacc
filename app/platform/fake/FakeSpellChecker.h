#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/platform/SpellChecker.h"

namespace glimmet {

// A word is misspelt when the table holds guesses for it (an empty list: misspelt without any).
class FakeSpellChecker final : public SpellChecker {
  public:
    bool isMisspelledWord(const std::string& text) override { return guesses.contains(text); }
    std::vector<std::string> suggestions(const std::string& word) override {
        checked.push_back(word);
        if (onSuggestions) {
            onSuggestions();
        }
        const auto found = guesses.find(word);
        return found == guesses.end() ? std::vector<std::string>{} : found->second;
    }
    std::map<std::string, std::vector<std::string>> guesses;
    std::vector<std::string> checked;
    // Runs as guesses are asked, on the thread that asks.
    std::function<void()> onSuggestions;
};

}  // namespace glimmet
