#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/AppConfig.h"
#include "core/support/Uuid.h"

// The search-engine drawer: which engines the picker offers, how each row reads, and the edits of
// the engine list. Edits change a settings copy in place; the page hands them to the coordinator.
namespace glimmet::SearchEngineDrawerModel {

// The ids of the built-in engines, built once.
const std::set<std::string>& builtInSearchEngineIDs();
bool isBuiltIn(std::string_view id);

// The enabled engines and the active one, in stored order; an active engine that is not stored
// (or is stored disabled after another of its id) comes first.
std::vector<SearchEngineConfig> selectableSearchEngines(const AppConfig& config);

struct Row {
    SearchEngineConfig engine;
    bool isActive = false;
    bool isCustom = false;
    // Its switch is locked: the only enabled engine.
    bool isLastEnabled = false;
};
std::vector<Row> rows(const AppConfig& config);

// The row switch's state: the first engine with the id, off when none has it.
bool isEngineEnabled(const AppConfig& config, std::string_view id);

// Makes the engine active and enables it when stored.
void setActiveSearchEngine(AppConfig& config, const std::string& id);
// Refuses to turn off the last enabled engine; turning off the active one moves the active id to
// the first engine still enabled.
void setSearchEngineEnabled(AppConfig& config, const std::string& id, bool enabled);
// Removes every engine with the id and repairs the active id. Built-in engines stay.
void removeSearchEngine(AppConfig& config, const std::string& id);

// "custom." and the UUID in lower case.
std::string customEngineID(const Uuid& uuid);
// The engine the add form makes, or none when its name is blank or its template invalid.
std::optional<SearchEngineConfig> newEngine(std::string_view name, std::string_view urlTemplate,
                                            const Uuid& uuid);
bool canAdd(std::string_view name, std::string_view urlTemplate);

// The validation line under the add form; none while the template field is blank.
enum class TemplateState { placeholder, prefix, invalid };
std::optional<TemplateState> templateState(std::string_view urlTemplate);

inline constexpr std::string_view exampleTemplate = "https://www.google.com/search?q=***";
std::string templateStateText(TemplateState state, bool isChineseUI);

std::string addedNotice(std::string_view name, bool isChineseUI);
std::string deletedNotice(std::string_view name, bool isChineseUI);

}  // namespace glimmet::SearchEngineDrawerModel
