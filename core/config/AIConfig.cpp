/*
 * Picks the ask-AI target to use and converts the AI settings to and from JSON. Decoding fills a
 * fresh value and moves it into the output only when the whole read succeeded.
 */
#include "core/config/AIConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

AskAITargetConfig AIConfig::activeAskAITarget() const {
    for (const auto& target : askAI.targets) {
        if (target.id == askAI.activeTargetID) {
            return target;
        }
    }
    for (const auto& target : askAI.targets) {
        if (target.enabled) {
            return target;
        }
    }
    // Index 4 of the built-in list is chatgpt-web; inserting or reordering presets before it would
    // change this fallback.
    return AskAITargetConfig::defaultPresets().at(4);
}

bool decodeJson(const nlohmann::json& j, AIConfig& out) {
    AIConfig value;
    json::ObjectReader reader(j);
    reader.lenient("model", value.model).lenient("askAI", value.askAI).lenient("polish", value.polish);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const AIConfig& value) {
    return json::ObjectWriter()
        .set("model", value.model)
        .set("askAI", value.askAI)
        .set("polish", value.polish)
        .take();
}

}  // namespace glimmet
