/*
 * Converts the hand-off settings to and from a JSON object whose three keys must all be there when
 * it is read.
 */
#include "core/config/EcosystemConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, EcosystemConfig& out) {
    EcosystemConfig value;
    json::ObjectReader reader(j);
    reader.required("enableRuvoAction", value.enableRuvoAction)
        .required("enablePallidoAction", value.enablePallidoAction)
        .required("pallidoBaseURL", value.pallidoBaseURL);
    if (!reader.ok()) {
        return false;
    }
    // Assigned only after every field has been read, so a refused object does not leave `out` half
    // changed.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const EcosystemConfig& value) {
    return json::ObjectWriter()
        .set("enableRuvoAction", value.enableRuvoAction)
        .set("enablePallidoAction", value.enablePallidoAction)
        .set("pallidoBaseURL", value.pallidoBaseURL)
        .take();
}

}  // namespace glimmet
