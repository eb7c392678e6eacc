#pragma once

#include <optional>
#include <string>

#include "core/config/TranslateConfig.h"

namespace glimmet {

// One engine call. `text` is already trimmed and, when the executor calls, never empty.
struct TranslationRequest {
    std::string text;
    // Absent when detection recognised nothing ("auto" never appears here); the engine or its
    // service then detects.
    std::optional<std::string> sourceLanguageCode;
    std::string targetLanguageCode;
    // The whole translation settings: each engine reads its own (base URL, model, DeepL plan).
    TranslateConfig config;

    bool operator==(const TranslationRequest&) const = default;
};

}  // namespace glimmet
