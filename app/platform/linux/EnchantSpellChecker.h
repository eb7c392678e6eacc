#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/platform/SpellChecker.h"

namespace glimmet {

// Spelling through enchant 2 and whichever of its back ends holds a dictionary for the first
// available language. Without any dictionary every word counts as correct.
class EnchantSpellChecker final : public SpellChecker {
  public:
    explicit EnchantSpellChecker(std::vector<std::string> languages = {"en_US"});
    ~EnchantSpellChecker() override;
    EnchantSpellChecker(const EnchantSpellChecker&) = delete;
    EnchantSpellChecker& operator=(const EnchantSpellChecker&) = delete;

    std::vector<std::string> suggestions(const std::string& word) override;
    bool hasDictionary() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace glimmet
