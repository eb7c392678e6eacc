/*
 * Reads and writes the reminders settings as a JSON object with one required key; a failed read
 * leaves the target unchanged.
 */
#include "core/config/RemindersConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, RemindersConfig& out) {
    RemindersConfig value;
    json::ObjectReader reader(j);
    reader.required("defaultListName", value.defaultListName);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const RemindersConfig& value) {
    return json::ObjectWriter().set("defaultListName", value.defaultListName).take();
}

}  // namespace glimmet
