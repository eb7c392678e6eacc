#pragma once

#include "app/platform/LanguageRecognizer.h"

namespace glimmet {

// Language identification with CLD2's compact models. CLD2 keeps no state between calls.
class Cld2LanguageRecognizer final : public LanguageRecognizer {
  public:
    std::optional<std::string> dominantLanguage(std::string_view text) override;

    // CLD2's code of a language in the form the rest of the program uses: Chinese by script,
    // retired ISO 639 codes by their successors; none for CLD2's "unknown".
    static std::optional<std::string> programCode(std::string_view cld2Code);
};

}  // namespace glimmet
