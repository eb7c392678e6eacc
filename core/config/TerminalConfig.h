#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// How selected shell commands run.
struct TerminalConfig {
    TerminalApp app = TerminalApp::formerDefault;
    TerminalRunMode runMode = TerminalRunMode::newTab;
    bool confirmDangerousCommands = true;  // a flagged command needs a second click
    bool showOnlyForCommands = true;       // offer the action only for recognised commands

    bool operator==(const TerminalConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, TerminalConfig& out);
nlohmann::json encodeJson(const TerminalConfig& value);

}  // namespace glimmet
