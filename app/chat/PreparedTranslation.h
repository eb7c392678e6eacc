#pragma once

#include <optional>
#include <string>

#include "core/support/URLComponents.h"

namespace glimmet {

// One translation request of the OpenAI-compatible engine, ready to send.
struct PreparedTranslation {
    std::string trimmedText;  // the user message
    std::string detectedSource;
    std::string effectiveTarget;
    std::string targetEnglishName;
    URLComponents endpointURL;
    bool isDirectLocal = false;
    bool isPlainHTTP = false;
    std::string model;
    std::optional<std::string> apiKey;
    std::string systemPrompt;

    bool operator==(const PreparedTranslation&) const = default;
};

}  // namespace glimmet
