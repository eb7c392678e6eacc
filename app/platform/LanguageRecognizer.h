#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// The system's language identification. One call forgets everything of the previous one. Not
// safe for concurrent calls: the one user serialises them.
class LanguageRecognizer {
  public:
    virtual ~LanguageRecognizer() = default;

    // The dominant language of `text` as a code such as "en", "fr", "ja", "zh-Hans" or "zh-Hant";
    // none when the recogniser cannot tell.
    virtual std::optional<std::string> dominantLanguage(std::string_view text) = 0;
};

}  // namespace glimmet
