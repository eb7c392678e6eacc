#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/models/DesktopServiceStates.h"
#include "core/config/AppConfig.h"
#include "core/model/ActionKind.h"
#include "core/model/SettingsEnums.h"

// The bilingual names and one-line summaries of the actions page. Every text is a Chinese and an
// English pair picked by the configured language, never the string tables.
namespace glimmet::ActionsPageTexts {

// True when the language code, lower-cased, begins with "zh".
bool isChineseUI(std::string_view language);

std::string skinTitle(CapsuleSkin skin, bool isChineseUI);
std::string displayModeTitle(CapsuleDisplayMode mode, bool isChineseUI);
std::string sizeTitle(CapsuleSize size, bool isChineseUI);
std::string actionTitle(ActionKind kind, bool isChineseUI);
std::string runModeTitle(TerminalRunMode mode, bool isChineseUI);

// The model the AI summaries show: the translation model when shared, else the AI model; blank
// means the default.
std::string effectiveModelName(const AppConfig& config);

// The summary tag of a row, from the current settings; the reminders and dictionary rows say what
// their desktop service answered, as every other surface does.
std::string actionSummary(ActionKind kind, const AppConfig& config, bool isChineseUI,
                          RemindersServiceState reminders = RemindersServiceState::available,
                          DictionaryServiceState dictionary = DictionaryServiceState::running);

// Why the Dictionary button does not appear and what brings it: none while dictd runs or is asked.
std::optional<std::string> dictionaryServiceNote(DictionaryServiceState state, bool isChineseUI);

}  // namespace glimmet::ActionsPageTexts
