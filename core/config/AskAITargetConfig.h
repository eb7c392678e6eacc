#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// One destination of the ask-AI action.
struct AskAITargetConfig {
    std::string id;  // a stored target without one gets a fresh UUID text on every read
    std::string name = "AI";
    AskAILaunchMode launchMode = AskAILaunchMode::webURL;
    std::string bundleIdentifier;  // the desktop application (desktopApp)
    std::string appPath;           // preferred over the bundle identifier when set and present
    // The web page (webURL); "***" or "{{text}}" receives the encoded text. Without a placeholder
    // the page opens unchanged and the text goes to the clipboard.
    std::string urlTemplate;
    std::string promptPrefix;
    bool sendNewChatShortcut = false;  // ⌘N before pasting into the desktop application
    bool autoSubmit = false;           // Return after pasting
    bool enabled = true;

    // The eleven built-in targets, built once on first use. The desktop programs that have no
    // Linux build are off.
    static const std::vector<AskAITargetConfig>& defaultPresets();
    // Whether the built-in target of this identifier hands off to a program without a Linux build.
    static bool presetHasNoLinuxProgram(std::string_view id);

    // The name a person reads: a built-in target under its preset name reads in the interface's
    // language ("ChatGPT 网页" is "ChatGPT Web" in English); any other name as stored.
    std::string displayName(bool isChineseUI) const;

    bool operator==(const AskAITargetConfig&) const = default;
};

// Lenient: a missing key or null keeps the default; a present value must have the right type.
bool decodeJson(const nlohmann::json& j, AskAITargetConfig& out);
nlohmann::json encodeJson(const AskAITargetConfig& value);

}  // namespace glimmet
