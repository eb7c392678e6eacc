#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/SpellChecker.h"

namespace glimmet {

// Spelling through enchant 2 and whichever of its back ends (aspell first, for speed, then
// hunspell) holds dictionaries for the given
// languages (each one that is installed, in order; the user's language and then en_US). A word
// counts as misspelt when no dictionary knows it; guesses come from each dictionary in turn.
// Without any dictionary every word counts as correct.
class EnchantSpellChecker final : public SpellChecker {
  public:
    explicit EnchantSpellChecker(std::vector<std::string> languages = {"en_US"});
    ~EnchantSpellChecker() override;
    EnchantSpellChecker(const EnchantSpellChecker&) = delete;
    EnchantSpellChecker& operator=(const EnchantSpellChecker&) = delete;

    bool isMisspelledWord(const std::string& text) override;
    std::vector<std::string> suggestions(const std::string& word) override;

    bool hasDictionary() const;
    // The languages whose dictionaries were found, in the order asked.
    std::vector<std::string> languages() const;

  private:
    struct State;
    State& state() const;

    const std::vector<std::string> languages_;
    mutable std::once_flag loaded_;
    mutable std::unique_ptr<State> state_;
};

}  // namespace glimmet
