/*
 * Converts the terminal settings to and from a JSON object; the reader and the writer must name
 * the same four keys, or encoded settings can't be read back.
 */
#include "core/config/TerminalConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, TerminalConfig& out) {
    TerminalConfig value;
    json::ObjectReader reader(j);
    reader.required("app", value.app)
        .required("runMode", value.runMode)
        .required("confirmDangerousCommands", value.confirmDangerousCommands)
        .required("showOnlyForCommands", value.showOnlyForCommands);
    if (!reader.ok()) {
        return false;
    }
    // Reached only when the reader is ok, so out is never left half filled. The members are enums
    // and bools, so a plain copy costs nothing.
    out = value;
    return true;
}

nlohmann::json encodeJson(const TerminalConfig& value) {
    return json::ObjectWriter()
        .set("app", value.app)
        .set("runMode", value.runMode)
        .set("confirmDangerousCommands", value.confirmDangerousCommands)
        .set("showOnlyForCommands", value.showOnlyForCommands)
        .take();
}

}  // namespace glimmet
