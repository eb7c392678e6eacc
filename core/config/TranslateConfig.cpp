/*
 * Converts the translation settings to and from a JSON object. Both directions list the same seven
 * keys, so a new setting has to be added to the struct, the reader and the writer together, or it
 * is lost between saving and loading.
 */
#include "core/config/TranslateConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, TranslateConfig& out) {
    TranslateConfig value;
    json::ObjectReader reader(j);
    reader.required("engine", value.engine)
        .required("targetLanguage", value.targetLanguage)
        .required("secondaryLanguage", value.secondaryLanguage)
        .required("showInlineBubble", value.showInlineBubble)
        .required("openAIBaseURL", value.openAIBaseURL)
        .required("openAIModel", value.openAIModel)
        .required("deepLUseFreeAPI", value.deepLUseFreeAPI);
    if (!reader.ok()) {
        return false;
    }
    // The decoded object replaces out as a whole, after the check; on failure the caller keeps its
    // earlier settings. Moving spares copying the strings.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const TranslateConfig& value) {
    return json::ObjectWriter()
        .set("engine", value.engine)
        .set("targetLanguage", value.targetLanguage)
        .set("secondaryLanguage", value.secondaryLanguage)
        .set("showInlineBubble", value.showInlineBubble)
        .set("openAIBaseURL", value.openAIBaseURL)
        .set("openAIModel", value.openAIModel)
        .set("deepLUseFreeAPI", value.deepLUseFreeAPI)
        .take();
}

}  // namespace glimmet
