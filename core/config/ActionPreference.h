#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "core/model/ActionKind.h"

namespace glimmet {

// One entry of the user's order of the built-in capsule actions.
struct ActionPreference {
    ActionKind id = ActionKind::spelling;
    bool enabled = true;

    // The nineteen built-in kinds in their default order; `custom` has no entry.
    static const std::vector<ActionPreference>& defaultOrder();

    bool operator==(const ActionPreference&) const = default;
};

// Whether the capsule shows a kind: the first entry's flag, and true for a kind with no entry
// (the settings pages' switches read it this way).
bool isActionShownInCapsule(const std::vector<ActionPreference>& order, ActionKind kind);
// Sets the first entry's flag, or appends an entry for a kind that has none.
void setActionShownInCapsule(std::vector<ActionPreference>& order, ActionKind kind, bool shown);

// Strict: every key required; a kind this version does not know fails.
bool decodeJson(const nlohmann::json& j, ActionPreference& out);
nlohmann::json encodeJson(const ActionPreference& value);

}  // namespace glimmet
