/*
 * Reads and writes one custom action as a JSON object; both functions must use the same keys.
 */
#include "core/config/CustomActionConfig.h"

#include "core/support/JsonFields.h"
#include "core/support/Uuid.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, CustomActionConfig& out) {
    CustomActionConfig value;
    json::ObjectReader reader(j);
    std::optional<std::string> id;
    reader.optional("id", id)
        .lenient("name", value.name)
        .lenient("iconName", value.iconName)
        .lenient("matchKind", value.matchKind)
        .lenient("executionKind", value.executionKind)
        .lenient("outputMode", value.outputMode)
        .lenient("template", value.template_)
        .lenient("enabled", value.enabled);
    // Fields are read into a local value, so a failed read leaves `out` as it was.
    if (!reader.ok()) {
        return false;
    }
    // Generated only when no id was read. An id that is present is kept as it stands, even if
    // empty, and nothing here checks that it is unique.
    value.id = id ? std::move(*id) : Uuid::random().toString();
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const CustomActionConfig& value) {
    return json::ObjectWriter()
        .set("id", value.id)
        .set("name", value.name)
        .set("iconName", value.iconName)
        .set("matchKind", value.matchKind)
        .set("executionKind", value.executionKind)
        .set("outputMode", value.outputMode)
        .set("template", value.template_)
        .set("enabled", value.enabled)
        .take();
}

}  // namespace glimmet
