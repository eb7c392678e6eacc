#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// One user-defined action.
struct CustomActionConfig {
    std::string id;  // a stored action without one gets a fresh UUID text on every read
    std::string name;
    std::string iconName = "bolt.fill";
    CustomActionMatchKind matchKind = CustomActionMatchKind::any;
    CustomActionExecutionKind executionKind = CustomActionExecutionKind::urlScheme;
    CustomActionOutputMode outputMode = CustomActionOutputMode::bubble;
    // A URL template with "{{text}}", a shell script, an AppleScript source or a shortcut's name.
    std::string template_;
    bool enabled = true;

    bool operator==(const CustomActionConfig&) const = default;
};

// Lenient: a missing key or null keeps the default; a present value must have the right type.
bool decodeJson(const nlohmann::json& j, CustomActionConfig& out);
nlohmann::json encodeJson(const CustomActionConfig& value);

}  // namespace glimmet
