#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace glimmet {

// What an action does instead while a modifier key is held, shown on its button.
struct ActionModifierHint {
    std::string symbol;  // the key's glyph, "⌥" or "⇧"
    std::string label;   // e.g. "Copy Link List"

    bool operator==(const ActionModifierHint&) const = default;
};

// The name a person on Linux reads for a hint's key glyph: "⇧" Shift, "⌥" Alt, "⌘" Ctrl, "⌃" Super;
// any other text as it stands.
std::string_view modifierKeyDisplayName(std::string_view symbol);

// Both keys are required strings.
bool decodeJson(const nlohmann::json& j, ActionModifierHint& out);
nlohmann::json encodeJson(const ActionModifierHint& hint);

}  // namespace glimmet
