#include "core/config/HotkeyConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, HotkeyConfig& out) {
    HotkeyConfig value;
    json::ObjectReader reader(j);
    // One key combination: a part that does not read leaves none of it.
    reader.essential("keyCode", value.keyCode)
        .essential("modifiers", value.modifiers)
        .essential("displayLabel", value.displayLabel);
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
