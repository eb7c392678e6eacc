#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/config/AIConfig.h"
#include "core/config/ActionPreference.h"
#include "core/config/AppRuleConfig.h"
#include "core/config/CustomActionConfig.h"
#include "core/config/EcosystemConfig.h"
#include "core/config/HotkeyConfig.h"
#include "core/config/RemindersConfig.h"
#include "core/config/SearchEngineConfig.h"
#include "core/config/TerminalConfig.h"
#include "core/config/TranslateConfig.h"
#include "core/model/ActionKind.h"
#include "core/model/SettingsEnums.h"
#include "core/support/Date.h"

namespace glimmet {

// The whole persisted settings record. API keys never live here.
struct AppConfig {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string language = "zh-Hans";  // a code starting with "zh" means Chinese
    AppearanceScheme appearanceScheme = AppearanceScheme::system;
    TriggerMode triggerMode = TriggerMode::auto_;
    bool autoPopupEnabled = true;
    bool clipboardProtectionEnabled = true;
    double dragThresholdPoints = 4.0;
    std::int64_t debounceMilliseconds = 20;
    bool showPasteInEmptyEditable = true;
    bool hapticFeedbackEnabled = true;
    bool launchAtLogin = false;
    HotkeyConfig hotkey = HotkeyConfig::defaultTriggerHotkey();
    HotkeyConfig paletteHotkey = HotkeyConfig::defaultPaletteHotkey();
    CapsuleSkin capsuleSkin = CapsuleSkin::deepNavy;
    CapsuleSize capsuleSize = CapsuleSize::standard;
    CapsulePosition capsulePosition = CapsulePosition::above;
    CapsuleDisplayMode capsuleDisplayMode = CapsuleDisplayMode::iconAndText;
    std::int64_t maxVisibleActions = 5;
    std::vector<ActionPreference> actionOrder = ActionPreference::defaultOrder();
    std::vector<SearchEngineConfig> searchEngines = SearchEngineConfig::defaultPresets();
    std::string activeSearchEngineID = "google";
    TerminalConfig terminal;
    RemindersConfig reminders;
    TranslateConfig translate;
    AIConfig ai;
    AppRuleConfig rules;
    std::vector<CustomActionConfig> customActions;
    EcosystemConfig ecosystem;
    bool autoCheckUpdates = true;
    std::int64_t updateCheckIntervalHours = 24;
    std::optional<std::string> skippedUpdateVersion;
    std::optional<Date> lastUpdateCheckAt;

    // Every default above; built once and handed out as a copy.
    static AppConfig defaultConfig();

    // The first entry for the kind decides; a kind without an entry is off.
    bool isActionEnabled(ActionKind kind) const;

    // The engine named by the active identifier (enabled or not), else the first enabled engine,
    // else the first built-in preset.
    SearchEngineConfig activeSearchEngine() const;

    bool operator==(const AppConfig&) const = default;
};

// Lenient about missing keys and nulls, strict about present values; `lastUpdateCheckAt` never fails
// (a number is seconds since 2001-01-01Z, a text goes through the lenient ISO-8601 parser, anything
// else is absent). On failure `out` is untouched.
bool decodeJson(const nlohmann::json& j, AppConfig& out);
// Absent optionals are left out.
nlohmann::json encodeJson(const AppConfig& value);

}  // namespace glimmet
