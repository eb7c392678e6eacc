/*
 * Supplies the default action order, looks up and changes a kind's flag in such a list, and
 * converts single entries to and from JSON. Lookup and change both work on the first entry of a
 * kind, so they agree even when a list holds duplicates.
 */
#include "core/config/ActionPreference.h"

#include <algorithm>

#include "core/support/JsonFields.h"

namespace glimmet {

const std::vector<ActionPreference>& ActionPreference::defaultOrder() {
    // Search stands before translate here, unlike the kinds' declaration order.
    static const std::vector<ActionPreference> order{
        {ActionKind::spelling, true},
        {ActionKind::math, true},
        {ActionKind::colorPreview, true},
        {ActionKind::openLink, true},
        {ActionKind::revealInFileManager, true},
        {ActionKind::cut, true},
        {ActionKind::copy, true},
        {ActionKind::paste, true},
        {ActionKind::search, true},
        {ActionKind::translate, true},
        {ActionKind::askAI, true},
        {ActionKind::polish, true},
        {ActionKind::terminal, true},
        {ActionKind::reminders, true},
        {ActionKind::dictionary, true},
        {ActionKind::qrCode, true},
        {ActionKind::textTransform, true},
        {ActionKind::ruvoRule, false},
        {ActionKind::pallidoSearch, false},
    };
    return order;
}

bool isActionShownInCapsule(const std::vector<ActionPreference>& order, ActionKind kind) {
    const auto entry = std::ranges::find(order, kind, &ActionPreference::id);
    // A missing entry counts as shown here, while AppConfig::isActionEnabled treats it as off.
    // With the entries {copy, false}, {copy, true} the answer for copy is false, because the
    // search stops at the first.
    return entry == order.end() || entry->enabled;
}

void setActionShownInCapsule(std::vector<ActionPreference>& order, ActionKind kind, bool shown) {
    if (const auto entry = std::ranges::find(order, kind, &ActionPreference::id); entry != order.end()) {
        entry->enabled = shown;
    } else {
        // A new entry goes to the end, so the order of the existing entries is kept.
        order.push_back(ActionPreference{kind, shown});
    }
}

bool decodeJson(const nlohmann::json& j, ActionPreference& out) {
    ActionPreference value;
    json::ObjectReader reader(j);
    reader.essential("id", value.id).required("enabled", value.enabled);
    // On failure the caller's entry keeps its old id and flag.
    if (!reader.ok()) {
        return false;
    }
    out = value;
    return true;
}

nlohmann::json encodeJson(const ActionPreference& value) {
    return json::ObjectWriter().set("id", value.id).set("enabled", value.enabled).take();
}

}  // namespace glimmet
