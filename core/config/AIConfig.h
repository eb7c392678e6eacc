#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/config/AIModelConfig.h"
#include "core/config/AskAIConfig.h"
#include "core/config/PolishConfig.h"

namespace glimmet {

// The settings of the AI features. API keys never live here.
struct AIConfig {
    AIModelConfig model;
    AskAIConfig askAI;
    PolishConfig polish;

    // The target named by the active identifier (enabled or not), else the first enabled target,
    // else the built-in "chatgpt-web" preset.
    AskAITargetConfig activeAskAITarget() const;

    bool operator==(const AIConfig&) const = default;
};

// Lenient: a missing or null sub-record takes all its defaults.
bool decodeJson(const nlohmann::json& j, AIConfig& out);
nlohmann::json encodeJson(const AIConfig& value);

}  // namespace glimmet
