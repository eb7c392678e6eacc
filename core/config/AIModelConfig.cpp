/*
 * Reads and writes the model endpoint settings as one JSON object, with the same five keys in both
 * directions.
 */
#include "core/config/AIModelConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, AIModelConfig& out) {
    AIModelConfig value;
    json::ObjectReader reader(j);
    reader.lenient("baseURL", value.baseURL)
        .lenient("model", value.model)
        .lenient("useTranslateOpenAIConfig", value.useTranslateOpenAIConfig)
        .lenient("temperature", value.temperature)
        .lenient("timeoutSeconds", value.timeoutSeconds);
    if (!reader.ok()) {
        return false;
    }
    // Reached only when no field failed: a timeoutSeconds of the wrong type also discards a good
    // baseURL, and the caller's record stays as it was.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const AIModelConfig& value) {
    return json::ObjectWriter()
        .set("baseURL", value.baseURL)
        .set("model", value.model)
        .set("useTranslateOpenAIConfig", value.useTranslateOpenAIConfig)
        .set("temperature", value.temperature)
        .set("timeoutSeconds", value.timeoutSeconds)
        .take();
}

}  // namespace glimmet
