#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/LanguageRecognizer.h"

namespace glimmet {

// Answers what the test set and records what it was asked.
class FakeLanguageRecognizer final : public LanguageRecognizer {
  public:
    std::optional<std::string> dominantLanguage(std::string_view text) override {
        asked.emplace_back(text);
        return answer;
    }

    std::optional<std::string> answer;
    std::vector<std::string> asked;
};

}  // namespace glimmet
