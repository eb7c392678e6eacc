#include "app/ai/ModelListing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "app/chat/AIChatError.h"
#include "core/config/AIModelConfig.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::ModelListing {

namespace {

constexpr std::string_view invalidBaseURLText = "AI 模型 Base URL 格式无效，请检查「设置 → AI 模型接口」。";
constexpr std::string_view completionsSuffix = "/chat/completions";

std::string_view withoutTrailingSlashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// A member that must be absent, null or a string; false when it is something else.
bool readOptionalText(const nlohmann::json& entry, const char* key, std::optional<std::string>& out) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

// The identifiers of one list member in order; false when the body does not have the shape.
bool collectEntries(const nlohmann::json& body, const char* key, std::vector<std::string>& out) {
    const auto list = body.find(key);
    if (list == body.end() || list->is_null()) {
        return true;
    }
    if (!list->is_array()) {
        return false;
    }
    for (const auto& entry : *list) {
        if (!entry.is_object()) {
            return false;
        }
        std::optional<std::string> id;
        std::optional<std::string> name;
        if (!readOptionalText(entry, "id", id) || !readOptionalText(entry, "name", name)) {
            return false;
        }
        out.push_back(id ? *id : name.value_or(std::string()));
    }
    return true;
}

}  // namespace

URLComponents modelsEndpoint(std::string_view baseURL) {
    std::string_view text = unicode::trimWhitespaceAndNewlines(baseURL);
    if (text.empty()) {
        text = AIModelConfig::defaultBaseURL;
    }
    text = withoutTrailingSlashes(text);
    auto url = URLComponents::parse(text);
    if (!url || !url->scheme || !url->host || url->host->empty()) {
        throw AIChatError::invalidResponse(std::string(invalidBaseURLText));
    }
    const std::string scheme = unicode::toLower(*url->scheme);
    if (scheme != "http" && scheme != "https") {
        throw AIChatError::invalidResponse(std::string(invalidBaseURLText));
    }
    const std::string path(withoutTrailingSlashes(url->path));
    const std::string lowered = unicode::toLower(path);
    if (lowered.ends_with(completionsSuffix)) {
        url->path = path.substr(0, path.size() - completionsSuffix.size()) + "/models";
    } else if (lowered.ends_with("/models")) {
        url->path = path;
    } else if (path.empty()) {
        url->path = "/v1/models";
    } else {
        url->path = path + "/models";
    }
    if (!URLComponents::parse(url->string())) {
        throw AIChatError::invalidResponse(std::string(invalidBaseURLText));
    }
    return *url;
}

std::optional<URLComponents> ollamaTagsURL(std::string_view modelsURL) {
    auto url = URLComponents::parse(modelsURL);
    if (!url) {
        return std::nullopt;
    }
    url->path = "/api/tags";
    url->query.reset();
    url->fragment.reset();
    return url;
}

std::vector<std::string> modelIDs(std::string_view body) {
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return {};
    }
    std::vector<std::string> raw;
    if (!collectEntries(parsed, "data", raw) || !collectEntries(parsed, "models", raw)) {
        return {};
    }
    std::set<std::string> seen;
    std::vector<std::string> ids;
    for (const std::string& entry : raw) {
        const std::string id(unicode::trimWhitespaceAndNewlines(entry));
        if (id.empty() || !seen.insert(unicode::toLower(id)).second) {
            continue;
        }
        ids.push_back(id);
    }
    std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return unicode::toLower(a) < unicode::toLower(b);
    });
    return ids;
}

}  // namespace glimmet::ModelListing
