#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

// Hand-offs to the two sibling applications.
struct EcosystemConfig {
    bool enableRuvoAction = false;     // a selected domain or IP becomes a routing rule
    bool enablePallidoAction = false;  // search the self-hosted media library
    std::string pallidoBaseURL;        // the search is not offered while this is blank

    bool operator==(const EcosystemConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, EcosystemConfig& out);
nlohmann::json encodeJson(const EcosystemConfig& value);

}  // namespace glimmet
