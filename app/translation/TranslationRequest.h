#pragma once

#include <optional>
#include <string>

namespace glimmet {

// One engine call. `text` is already trimmed and, when the executor calls, never empty.
struct TranslationRequest {
    std::string text;
    // Absent when detection recognised nothing ("auto" never appears here); the engine or its
    // service then detects.
    std::optional<std::string> sourceLanguageCode;
    std::string targetLanguageCode;

    bool operator==(const TranslationRequest&) const = default;
};

}  // namespace glimmet
