#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/config/AskAITargetConfig.h"

namespace glimmet {

// The ask-AI feature.
struct AskAIConfig {
    std::vector<AskAITargetConfig> targets = AskAITargetConfig::defaultPresets();
    std::string activeTargetID = "chatgpt-web";
    // Empty after trimming: the inline answer uses its built-in prompt.
    std::string inlineSystemPrompt;

    bool operator==(const AskAIConfig&) const = default;
};

// Lenient: a missing key or null keeps the default; a present target list is taken as it is, even empty.
bool decodeJson(const nlohmann::json& j, AskAIConfig& out);
nlohmann::json encodeJson(const AskAIConfig& value);

}  // namespace glimmet
