#include "core/actions/ActionModifierHint.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& j, ActionModifierHint& out) {
    ActionModifierHint hint;
    json::ObjectReader reader(j);
    reader.required("symbol", hint.symbol).required("label", hint.label);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(hint);
    return true;
}

nlohmann::json encodeJson(const ActionModifierHint& hint) {
    return json::ObjectWriter().set("symbol", hint.symbol).set("label", hint.label).take();
}

}  // namespace glimmet
