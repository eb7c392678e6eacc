/*
 * Reads and writes a modifier hint as a JSON object and names its key glyph for display.
 */
#include "core/actions/ActionModifierHint.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, ActionModifierHint& out) {
    // Filled apart from out, so a failed read leaves the caller's hint untouched.
    ActionModifierHint hint;
    json::ObjectReader reader(j);
    reader.required("symbol", hint.symbol).required("label", hint.label);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(hint);
    return true;
}

std::string_view modifierKeyDisplayName(std::string_view symbol) {
    if (symbol == "⇧") {
        return "Shift";
    }
    if (symbol == "⌥") {
        return "Alt";
    }
    if (symbol == "⌘") {
        return "Ctrl";
    }
    if (symbol == "⌃") {
        return "Super";
    }
    // The caller's own view comes back, so its text must outlive the result.
    return symbol;
}

nlohmann::json encodeJson(const ActionModifierHint& hint) {
    return json::ObjectWriter().set("symbol", hint.symbol).set("label", hint.label).take();
}

}  // namespace glimmet
