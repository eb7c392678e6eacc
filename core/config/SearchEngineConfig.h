#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace glimmet {

// One web search engine.
struct SearchEngineConfig {
    std::string id;
    std::string name;
    std::string urlTemplate;  // "***" (or "{{text}}") receives the encoded query
    bool enabled = true;

    // The seven built-in engines, built once on first use.
    static const std::vector<SearchEngineConfig>& defaultPresets();

    // The name a person reads: the built-in "百度" reads "Baidu" in English; any other as stored.
    std::string displayName(bool isChineseUI) const;

    bool operator==(const SearchEngineConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, SearchEngineConfig& out);
nlohmann::json encodeJson(const SearchEngineConfig& value);

}  // namespace glimmet
