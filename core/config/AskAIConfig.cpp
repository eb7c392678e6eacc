/*
 * Converts the ask-AI settings to and from JSON, reading into a default-built value first.
 */
#include "core/config/AskAIConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, AskAIConfig& out) {
    AskAIConfig value;
    json::ObjectReader reader(j);
    reader.lenient("targets", value.targets)
        .lenient("activeTargetID", value.activeTargetID)
        .lenient("inlineSystemPrompt", value.inlineSystemPrompt);
    // One bad field rejects the whole record, so the caller never ends up with a mix of old and
    // new settings.
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const AskAIConfig& value) {
    return json::ObjectWriter()
        .set("targets", value.targets)
        .set("activeTargetID", value.activeTargetID)
        .set("inlineSystemPrompt", value.inlineSystemPrompt)
        .take();
}

}  // namespace glimmet
