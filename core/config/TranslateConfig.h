#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/config/AIModelConfig.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// Translation settings. API keys never live here.
struct TranslateConfig {
    TranslationEngine engine = TranslationEngine::apertium;
    std::string targetLanguage = "zh-Hans";
    // Used instead when the text is already in the target language.
    std::string secondaryLanguage = "en";
    bool showInlineBubble = true;  // off: the translation goes to the clipboard
    std::string openAIBaseURL{AIModelConfig::defaultBaseURL};
    std::string openAIModel{AIModelConfig::defaultModel};
    bool deepLUseFreeAPI = true;

    bool operator==(const TranslateConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, TranslateConfig& out);
nlohmann::json encodeJson(const TranslateConfig& value);

}  // namespace glimmet
