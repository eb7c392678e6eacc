/*
 * Stores the polishing settings as a JSON object and reads them back. The struct's own defaults
 * stand in for whatever an object leaves out, so an empty object yields the default settings.
 */
#include "core/config/PolishConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, PolishConfig& out) {
    PolishConfig value;
    json::ObjectReader reader(j);
    reader.lenient("defaultStyle", value.defaultStyle)
        .lenient("customPrompt", value.customPrompt)
        .lenient("showInlineBubble", value.showInlineBubble)
        .lenient("autoReplaceEditable", value.autoReplaceEditable)
        .lenient("onlyShowForLongText", value.onlyShowForLongText)
        .lenient("minCharacterCount", value.minCharacterCount)
        .lenient("preserveLanguage", value.preserveLanguage);
    // One value of the wrong type refuses the whole object, and `out` keeps its earlier contents.
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

// Writes every field, also those still at their default, so a later change of a default does not
// alter settings already stored.
nlohmann::json encodeJson(const PolishConfig& value) {
    return json::ObjectWriter()
        .set("defaultStyle", value.defaultStyle)
        .set("customPrompt", value.customPrompt)
        .set("showInlineBubble", value.showInlineBubble)
        .set("autoReplaceEditable", value.autoReplaceEditable)
        .set("onlyShowForLongText", value.onlyShowForLongText)
        .set("minCharacterCount", value.minCharacterCount)
        .set("preserveLanguage", value.preserveLanguage)
        .take();
}

}  // namespace glimmet
