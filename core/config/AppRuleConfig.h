#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// The user's application and browser-domain rules for the automatic pop-up.
struct AppRuleConfig {
    AppRuleMode mode = AppRuleMode::exclude;
    std::vector<std::string> excludedBundleIDs = defaultExcludedBundleIDs();
    std::vector<std::string> includedBundleIDs;
    std::vector<std::string> excludedBrowserDomains = defaultExcludedBrowserDomains();
    bool enableBrowserDomainRules = true;

    // Remote desktops, virtual machines and design tools, where a pop-up on every drag hurts.
    static std::vector<std::string> defaultExcludedBundleIDs();
    static std::vector<std::string> defaultExcludedBrowserDomains();

    bool operator==(const AppRuleConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, AppRuleConfig& out);
nlohmann::json encodeJson(const AppRuleConfig& value);

}  // namespace glimmet
