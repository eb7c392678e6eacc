#pragma once

#include <string>
#include <vector>

#include "core/config/AppConfig.h"

// The ask-AI quick settings drawer: the targets the picker offers, how they read, the line under
// the title and the three edits it makes. Shortcut names are the Linux keys (Ctrl, Alt).
namespace glimmet::AskAIDrawerModel {

std::string kindLabel(AskAILaunchMode mode, bool isChineseUI);
// The enabled targets and the active one, in stored order; an active target not stored comes first.
std::vector<AskAITargetConfig> selectableTargets(const AIConfig& ai);
// "Name · Kind".
std::string entryText(const AskAITargetConfig& target, bool isChineseUI);

struct Description {
    std::string text;
    // Drawn in the warning colour: a desktop application that was not found.
    bool warning = false;
    bool operator==(const Description&) const = default;
};
Description description(const AskAITargetConfig& target, bool installed, const std::string& modelName,
                        bool isChineseUI);
std::string installedBadge(const AskAITargetConfig& target, bool installed, bool isChineseUI);

// Makes the target active and enables the first stored one with its id.
void chooseTarget(AppConfig& config, const std::string& id);
// Edit the first stored target with the active target's id; nothing when none is stored.
void setAutoSubmit(AppConfig& config, bool value);
void setSendNewChatShortcut(AppConfig& config, bool value);

struct SwitchTexts {
    std::string title;
    std::string description;
};
SwitchTexts autoSubmitTexts(bool isChineseUI);
SwitchTexts newChatTexts(bool isChineseUI);

}  // namespace glimmet::AskAIDrawerModel
