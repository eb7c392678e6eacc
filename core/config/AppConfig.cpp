/*
 * Builds, queries and converts the complete settings record. Decoding starts from a copy of the
 * defaults, lays the stored values over it in one chain of reads, checks the outcome once, and
 * only then replaces the caller's record. The last update check is read apart from that chain
 * because a malformed date must not cost the user all other settings. The queries scan the lists
 * in stored order, so the first match decides.
 */
#include "core/config/AppConfig.h"

#include "core/config/UpdateDateParser.h"
#include "core/support/JsonFields.h"

namespace glimmet {

namespace {

// Turns whatever is stored into a date or nothing, without reporting an error. A stored 86400
// gives 2001-01-02T00:00Z; a JSON null, a boolean or an object falls through both type checks and
// gives an absent date.
std::optional<Date> readLastUpdateCheckAt(const json::Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number()) {
        // Covers integers as well as fractions, since is_number accepts both.
        return Date{value->get<double>()};
    }
    if (value->is_string()) {
        return UpdateDateParser::parseISO8601(value->get_ref<const std::string&>());
    }
    return std::nullopt;
}

}  // namespace

AppConfig AppConfig::defaultConfig() {
    static const AppConfig defaults{};
    return defaults;
}

// Differs from isActionShownInCapsule for a kind that is not in the list: this returns false, that
// one true. Swapping one for the other changes what happens to kinds missing from a stored order.
bool AppConfig::isActionEnabled(ActionKind kind) const {
    for (const auto& preference : actionOrder) {
        if (preference.id == kind) {
            return preference.enabled;
        }
    }
    return false;
}

SearchEngineConfig AppConfig::activeSearchEngine() const {
    for (const auto& engine : searchEngines) {
        if (engine.id == activeSearchEngineID) {
            return engine;
        }
    }
    // Reached only when no engine has the active identifier. With active "x" and the engines a
    // (off) and b (on), the result is b.
    for (const auto& engine : searchEngines) {
        if (engine.enabled) {
            return engine;
        }
    }
    // An empty list, or one with every engine off and no matching identifier, ends here. front()
    // needs the preset list to hold at least one engine.
    return SearchEngineConfig::defaultPresets().front();
}

bool decodeJson(const nlohmann::json& j, AppConfig& out) {
    // Keys absent from an older stored record keep these values, so a newly added setting starts
    // at its default.
    AppConfig value = AppConfig::defaultConfig();
    json::ObjectReader reader(j);
    reader.lenient("schemaVersion", value.schemaVersion)
        .lenient("language", value.language)
        .lenient("appearanceScheme", value.appearanceScheme)
        .lenient("triggerMode", value.triggerMode)
        .lenient("autoPopupEnabled", value.autoPopupEnabled)
        .lenient("clipboardProtectionEnabled", value.clipboardProtectionEnabled)
        .lenient("dragThresholdPoints", value.dragThresholdPoints)
        .lenient("debounceMilliseconds", value.debounceMilliseconds)
        .lenient("showPasteInEmptyEditable", value.showPasteInEmptyEditable)
        .lenient("hapticFeedbackEnabled", value.hapticFeedbackEnabled)
        .lenient("launchAtLogin", value.launchAtLogin)
        .lenient("hotkey", value.hotkey)
        .lenient("paletteHotkey", value.paletteHotkey)
        .lenient("capsuleSkin", value.capsuleSkin)
        .lenient("capsuleSize", value.capsuleSize)
        .lenient("capsulePosition", value.capsulePosition)
        .lenient("capsuleDisplayMode", value.capsuleDisplayMode)
        .lenient("maxVisibleActions", value.maxVisibleActions)
        .lenient("actionOrder", value.actionOrder)
        .lenient("searchEngines", value.searchEngines)
        .lenient("activeSearchEngineID", value.activeSearchEngineID)
        .lenient("terminal", value.terminal)
        .lenient("reminders", value.reminders)
        .lenient("translate", value.translate)
        .lenient("ai", value.ai)
        .lenient("rules", value.rules)
        .lenient("customActions", value.customActions)
        .lenient("ecosystem", value.ecosystem)
        .lenient("autoCheckUpdates", value.autoCheckUpdates)
        .lenient("updateCheckIntervalHours", value.updateCheckIntervalHours)
        .optional("skippedUpdateVersion", value.skippedUpdateVersion);
    // A single check covers the whole chain above. One present value of the wrong type rejects the
    // entire record, and out has not been touched yet.
    if (!reader.ok()) {
        return false;
    }
    // Uses find instead of a chained read, so an unusable value becomes an absent date and leaves
    // the success of the decode unaffected.
    value.lastUpdateCheckAt = readLastUpdateCheckAt(reader.find("lastUpdateCheckAt"));
    out = std::move(value);
    return true;
}

// The key names must match those in decodeJson exactly. Because reading is lenient about missing
// keys, a mismatch would raise no error: the setting would just return to its default on the next
// load. A new field therefore needs a line in both functions.
nlohmann::json encodeJson(const AppConfig& value) {
    return json::ObjectWriter()
        .set("schemaVersion", value.schemaVersion)
        .set("language", value.language)
        .set("appearanceScheme", value.appearanceScheme)
        .set("triggerMode", value.triggerMode)
        .set("autoPopupEnabled", value.autoPopupEnabled)
        .set("clipboardProtectionEnabled", value.clipboardProtectionEnabled)
        .set("dragThresholdPoints", value.dragThresholdPoints)
        .set("debounceMilliseconds", value.debounceMilliseconds)
        .set("showPasteInEmptyEditable", value.showPasteInEmptyEditable)
        .set("hapticFeedbackEnabled", value.hapticFeedbackEnabled)
        .set("launchAtLogin", value.launchAtLogin)
        .set("hotkey", value.hotkey)
        .set("paletteHotkey", value.paletteHotkey)
        .set("capsuleSkin", value.capsuleSkin)
        .set("capsuleSize", value.capsuleSize)
        .set("capsulePosition", value.capsulePosition)
        .set("capsuleDisplayMode", value.capsuleDisplayMode)
        .set("maxVisibleActions", value.maxVisibleActions)
        .set("actionOrder", value.actionOrder)
        .set("searchEngines", value.searchEngines)
        .set("activeSearchEngineID", value.activeSearchEngineID)
        .set("terminal", value.terminal)
        .set("reminders", value.reminders)
        .set("translate", value.translate)
        .set("ai", value.ai)
        .set("rules", value.rules)
        .set("customActions", value.customActions)
        .set("ecosystem", value.ecosystem)
        .set("autoCheckUpdates", value.autoCheckUpdates)
        .set("updateCheckIntervalHours", value.updateCheckIntervalHours)
        .set("skippedUpdateVersion", value.skippedUpdateVersion)
        .set("lastUpdateCheckAt", value.lastUpdateCheckAt)
        .take();
}

}  // namespace glimmet
