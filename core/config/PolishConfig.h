#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// Text polishing.
struct PolishConfig {
    PolishStyle defaultStyle = PolishStyle::natural;
    std::string customPrompt;          // the instruction of the custom style
    bool showInlineBubble = true;      // off: the polished text is copied at once
    bool autoReplaceEditable = false;  // Option at the click inverts it
    bool onlyShowForLongText = true;
    std::int64_t minCharacterCount = 20;
    bool preserveLanguage = true;

    bool operator==(const PolishConfig&) const = default;
};

// Lenient: a missing key or null keeps the default.
bool decodeJson(const nlohmann::json& j, PolishConfig& out);
nlohmann::json encodeJson(const PolishConfig& value);

}  // namespace glimmet
