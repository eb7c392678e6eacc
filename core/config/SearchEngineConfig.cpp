/*
 * Supplies the built-in search engines, picks the name shown for an engine and converts engines to
 * and from JSON. Decoding fills a local object and hands it over only if the reader reports
 * success. Encoding writes the same four keys, so a key renamed on one side must be renamed on the
 * other.
 */
#include "core/config/SearchEngineConfig.h"

#include "core/support/JsonFields.h"

namespace glimmet {

const std::vector<SearchEngineConfig>& SearchEngineConfig::defaultPresets() {
    static const std::vector<SearchEngineConfig> presets{
        {"google", "Google", "https://www.google.com/search?q=***", true},
        {"bing", "Bing", "https://www.bing.com/search?q=***", true},
        {"duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q=***", true},
        {"baidu", "百度", "https://www.baidu.com/s?wd=***", true},
        {"kagi", "Kagi", "https://kagi.com/search?q=***", true},
        {"github", "GitHub", "https://github.com/search?q=***", false},
        {"mdn", "MDN", "https://developer.mozilla.org/search?q=***", false},
    };
    return presets;
}

std::string SearchEngineConfig::displayName(bool isChineseUI) const {
    // Both the id and the stored name must match, so an engine with id baidu that was renamed to
    // "Work" shows "Work" in either language.
    if (id == "baidu" && (name == "百度" || name == "Baidu")) {
        return isChineseUI ? "百度" : "Baidu";
    }
    return name;
}

bool decodeJson(const nlohmann::json& j, SearchEngineConfig& out) {
    SearchEngineConfig value;
    json::ObjectReader reader(j);
    reader.essential("id", value.id)
        .required("name", value.name)
        .required("urlTemplate", value.urlTemplate)
        .required("enabled", value.enabled);
    if (!reader.ok()) {
        return false;
    }
    // Assigned only after the check, so a failed decode leaves the caller's value untouched.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const SearchEngineConfig& value) {
    return json::ObjectWriter()
        .set("id", value.id)
        .set("name", value.name)
        .set("urlTemplate", value.urlTemplate)
        .set("enabled", value.enabled)
        .take();
}

}  // namespace glimmet
