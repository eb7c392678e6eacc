#include "app/models/SearchEngineDrawerModel.h"

#include <algorithm>

#include "core/actions/SearchTemplate.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::SearchEngineDrawerModel {
namespace {

auto firstWithID(std::vector<SearchEngineConfig>& engines, std::string_view id) {
    return std::ranges::find(engines, id, &SearchEngineConfig::id);
}

std::string enginePick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

}  // namespace

const std::set<std::string>& builtInSearchEngineIDs() {
    static const std::set<std::string> ids = [] {
        std::set<std::string> collected;
        for (const SearchEngineConfig& engine : SearchEngineConfig::defaultPresets()) {
            collected.insert(engine.id);
        }
        return collected;
    }();
    return ids;
}

bool isBuiltIn(std::string_view id) {
    return builtInSearchEngineIDs().contains(std::string(id));
}

std::vector<SearchEngineConfig> selectableSearchEngines(const AppConfig& config) {
    const SearchEngineConfig active = config.activeSearchEngine();
    std::vector<SearchEngineConfig> options;
    std::ranges::copy_if(config.searchEngines, std::back_inserter(options),
                         [&active](const auto& engine) { return engine.enabled || engine.id == active.id; });
    if (std::ranges::find(options, active.id, &SearchEngineConfig::id) == options.end()) {
        options.insert(options.begin(), active);
    }
    return options;
}

std::vector<Row> rows(const AppConfig& config) {
    const std::string activeID = config.activeSearchEngine().id;
    const auto enabledCount = std::ranges::count_if(config.searchEngines, &SearchEngineConfig::enabled);
    std::vector<Row> result;
    for (const SearchEngineConfig& engine : config.searchEngines) {
        result.push_back(Row{.engine = engine,
                             .isActive = engine.id == activeID,
                             .isCustom = !isBuiltIn(engine.id),
                             .isLastEnabled = engine.enabled && enabledCount < 2});
    }
    return result;
}

bool isEngineEnabled(const AppConfig& config, std::string_view id) {
    const auto found = std::ranges::find(config.searchEngines, id, &SearchEngineConfig::id);
    return found != config.searchEngines.end() && found->enabled;
}

void setActiveSearchEngine(AppConfig& config, const std::string& id) {
    config.activeSearchEngineID = id;
    if (const auto found = firstWithID(config.searchEngines, id); found != config.searchEngines.end()) {
        found->enabled = true;
    }
}

void setSearchEngineEnabled(AppConfig& config, const std::string& id, bool enabled) {
    const auto found = firstWithID(config.searchEngines, id);
    if (found == config.searchEngines.end()) {
        return;
    }
    const auto enabledCount = std::ranges::count_if(config.searchEngines, &SearchEngineConfig::enabled);
    if (!enabled && enabledCount < 2 && found->enabled) {
        return;
    }
    found->enabled = enabled;
    if (!enabled && config.activeSearchEngineID == id) {
        if (const auto next = std::ranges::find_if(config.searchEngines, &SearchEngineConfig::enabled);
            next != config.searchEngines.end()) {
            config.activeSearchEngineID = next->id;
        }
    }
}

void removeSearchEngine(AppConfig& config, const std::string& id) {
    if (isBuiltIn(id)) {
        return;
    }
    std::erase_if(config.searchEngines, [&id](const SearchEngineConfig& engine) { return engine.id == id; });
    if (config.activeSearchEngineID != id) {
        return;
    }
    if (const auto next = std::ranges::find_if(config.searchEngines, &SearchEngineConfig::enabled);
        next != config.searchEngines.end()) {
        config.activeSearchEngineID = next->id;
    } else if (!config.searchEngines.empty()) {
        config.activeSearchEngineID = config.searchEngines.front().id;
    } else {
        config.activeSearchEngineID = SearchEngineConfig::defaultPresets().front().id;
    }
}

std::string customEngineID(const Uuid& uuid) {
    return "custom." + unicode::toLower(uuid.toString());
}

bool canAdd(std::string_view name, std::string_view urlTemplate) {
    return !unicode::trimWhitespaceAndNewlines(name).empty() &&
           SearchTemplate::isValidTemplate(unicode::trimWhitespaceAndNewlines(urlTemplate));
}

std::optional<SearchEngineConfig> newEngine(std::string_view name, std::string_view urlTemplate,
                                            const Uuid& uuid) {
    if (!canAdd(name, urlTemplate)) {
        return std::nullopt;
    }
    return SearchEngineConfig{.id = customEngineID(uuid),
                              .name = std::string(unicode::trimWhitespaceAndNewlines(name)),
                              .urlTemplate = std::string(unicode::trimWhitespaceAndNewlines(urlTemplate)),
                              .enabled = true};
}

std::optional<TemplateState> templateState(std::string_view urlTemplate) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(urlTemplate);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (!SearchTemplate::isValidTemplate(trimmed)) {
        return TemplateState::invalid;
    }
    const bool hasPlaceholder = trimmed.find(SearchTemplate::placeholder) != std::string_view::npos ||
                                trimmed.find(SearchTemplate::mustachePlaceholder) != std::string_view::npos;
    return hasPlaceholder ? TemplateState::placeholder : TemplateState::prefix;
}

std::string templateStateText(TemplateState state, bool isChineseUI) {
    switch (state) {
        case TemplateState::placeholder:
            return enginePick(isChineseUI, "URL 模板校验通过，选中词将按 RFC 3986 编码替换 ***",
                              "Valid URL template — selected text replaces *** with RFC 3986 encoding");
        case TemplateState::prefix:
            return enginePick(isChineseUI, "URL 模板有效（建议加入 *** 指定关键词位置）",
                              "Valid URL prefix (adding *** is recommended to place the query)");
        case TemplateState::invalid:
            return enginePick(isChineseUI, "URL 模板格式无效，示例：", "Invalid URL template. Example: ") +
                   std::string(exampleTemplate);
    }
    return {};
}

std::string addedNotice(std::string_view name, bool isChineseUI) {
    return isChineseUI ? "已添加搜索引擎「" + std::string(name) + "」"
                       : "Added search engine \"" + std::string(name) + "\"";
}

std::string deletedNotice(std::string_view name, bool isChineseUI) {
    return isChineseUI ? "已删除搜索引擎「" + std::string(name) + "」"
                       : "Deleted search engine \"" + std::string(name) + "\"";
}

}  // namespace glimmet::SearchEngineDrawerModel
