#pragma once

#include <optional>
#include <string>

#include "core/actions/ActionAvailability.h"
#include "core/config/CustomActionConfig.h"
#include "core/model/SettingsEnums.h"

// The bilingual labels of the custom actions page and its editor: each a Chinese and an English
// text picked by the interface language, never the string tables.
namespace glimmet::CustomActionTexts {

std::string matchKindLabel(CustomActionMatchKind kind, bool isChineseUI);
std::string executionKindLabel(CustomActionExecutionKind kind, bool isChineseUI);
// The names "URL", "Shell" and "AppleScript" read the same in both languages; the Shortcuts kind
// reads "快捷指令" in Chinese, "Shortcut" in English.
std::string executionKindTag(CustomActionExecutionKind kind, bool isChineseUI);
// The editor's long form ("Show Bubble") and the list's short one ("Bubble").
std::string outputModeLabel(CustomActionOutputMode mode, bool isChineseUI);
std::string outputModeListLabel(CustomActionOutputMode mode, bool isChineseUI);

// The editor's template section: its title, the sample shown in the empty editor and the hint
// that describes how the executor fills the template on this system.
std::string templateTitle(CustomActionExecutionKind kind, bool isChineseUI);
std::string templateSample(CustomActionExecutionKind kind, bool isChineseUI);
std::string templateHint(CustomActionExecutionKind kind, bool isChineseUI);
// Why the capsule and the palette leave the action out, and what does its job instead; none when
// this session can run it.
std::optional<std::string> unavailableNote(const CustomActionConfig& action,
                                           const ActionAvailability& availability, bool isChineseUI);

}  // namespace glimmet::CustomActionTexts
