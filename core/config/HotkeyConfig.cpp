#include "core/config/HotkeyConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, HotkeyConfig& out) {
    HotkeyConfig value;
    json::ObjectReader reader(j);
    reader.required("keyCode", value.keyCode)
        .required("modifiers", value.modifiers)
        .required("displayLabel", value.displayLabel);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const HotkeyConfig& value) {
    return json::ObjectWriter()
        .set("keyCode", value.keyCode)
        .set("modifiers", value.modifiers)
        .set("displayLabel", value.displayLabel)
        .take();
}

}  // namespace glimmet
