/*
 * Builds the list of built-in ask-AI targets, translates their names for display and converts
 * targets to and from JSON. Two small builders fill in the fields that differ between desktop and
 * web targets; the rest keep the struct's defaults. A preset's identifier ties the parts together:
 * it decides whether the preset starts enabled and which pair of names it can show, so changing
 * one means changing it everywhere here.
 */
#include "core/config/AskAITargetConfig.h"

#include "core/support/JsonFields.h"
#include "core/support/Uuid.h"

namespace glimmet {

namespace {

AskAITargetConfig desktopPreset(std::string id, std::string name, std::string bundleIdentifier) {
    AskAITargetConfig target;
    // Offered only where it can run; a stored choice of the person is read as stored.
    target.enabled = !AskAITargetConfig::presetHasNoLinuxProgram(id);
    // The identifier is moved only now because the check above still had to read it.
    target.id = std::move(id);
    target.name = std::move(name);
    target.launchMode = AskAILaunchMode::desktopApp;
    target.bundleIdentifier = std::move(bundleIdentifier);
    return target;
}

AskAITargetConfig webPreset(std::string id, std::string name, std::string urlTemplate) {
    AskAITargetConfig target;
    target.id = std::move(id);
    target.name = std::move(name);
    target.launchMode = AskAILaunchMode::webURL;
    target.urlTemplate = std::move(urlTemplate);
    return target;
}

}  // namespace

// Matches exact identifiers, not the launch mode: cherry-studio is a desktop target too, but is
// not listed and so starts enabled.
bool AskAITargetConfig::presetHasNoLinuxProgram(std::string_view id) {
    return id == "chatgpt-desktop" || id == "claude-desktop" || id == "doubao-desktop";
}

const std::vector<AskAITargetConfig>& AskAITargetConfig::defaultPresets() {
    // The lambda runs once, on the first call, and the list lives until the program ends, so the
    // returned reference stays valid.
    static const std::vector<AskAITargetConfig> presets = [] {
        AskAITargetConfig inlineAPI;
        inlineAPI.id = "inline-api";
        inlineAPI.name = "内置 API 问答";
        inlineAPI.launchMode = AskAILaunchMode::inlineAPI;
        // Positions matter: AIConfig::activeAskAITarget takes index 4, chatgpt-web, as its last
        // resort. Add new presets after that one or adjust the index.
        return std::vector<AskAITargetConfig>{
            desktopPreset("chatgpt-desktop", "ChatGPT 桌面版", "com.openai.chat"),
            desktopPreset("claude-desktop", "Claude 桌面版", "com.anthropic.claudefordesktop"),
            desktopPreset("doubao-desktop", "豆包桌面版", "com.bytedance.doubao"),
            desktopPreset("cherry-studio", "Cherry Studio", "com.kangfenmao.CherryStudio"),
            webPreset("chatgpt-web", "ChatGPT 网页", "https://chatgpt.com/?q=***"),
            webPreset("claude-web", "Claude 网页", "https://claude.ai/new?q=***"),
            webPreset("perplexity-web", "Perplexity", "https://www.perplexity.ai/search?q=***"),
            webPreset("grok-web", "Grok", "https://grok.com/?q=***"),
            // These two pages take no query: the text is pasted from the clipboard.
            webPreset("deepseek-web", "DeepSeek 网页", "https://chat.deepseek.com/"),
            webPreset("gemini-web", "Gemini 网页", "https://gemini.google.com/app"),
            inlineAPI,
        };
    }();
    return presets;
}

std::string AskAITargetConfig::displayName(bool isChineseUI) const {
    struct PresetName {
        std::string_view id;
        std::string_view chinese;
        std::string_view english;
    };
    // Only presets whose name differs between the languages need a row. Cherry Studio, Perplexity
    // and Grok read the same in both and fall through to the stored name.
    static constexpr PresetName presetNames[] = {
        {"chatgpt-desktop", "ChatGPT 桌面版", "ChatGPT Desktop"},
        {"claude-desktop", "Claude 桌面版", "Claude Desktop"},
        {"doubao-desktop", "豆包桌面版", "Doubao Desktop"},
        {"chatgpt-web", "ChatGPT 网页", "ChatGPT Web"},
        {"claude-web", "Claude 网页", "Claude Web"},
        {"deepseek-web", "DeepSeek 网页", "DeepSeek Web"},
        {"gemini-web", "Gemini 网页", "Gemini Web"},
        {"inline-api", "内置 API 问答", "Inline AI"},
    };
    for (const PresetName& preset : presetNames) {
        // The name must match as well as the identifier, so a renamed preset keeps the user's
        // wording. Either language is accepted: chatgpt-web stored as "ChatGPT Web" shows as
        // "ChatGPT 网页" in a Chinese interface, while "My GPT" stays "My GPT".
        if (preset.id == id && (name == preset.chinese || name == preset.english)) {
            return std::string(isChineseUI ? preset.chinese : preset.english);
        }
    }
    return name;
}

bool decodeJson(const nlohmann::json& j, AskAITargetConfig& out) {
    AskAITargetConfig value;
    json::ObjectReader reader(j);
    // Held as an optional to tell a missing identifier from an empty one; an empty text that is
    // present is kept as it is.
    std::optional<std::string> id;
    reader.optional("id", id)
        .lenient("name", value.name)
        .lenient("launchMode", value.launchMode)
        .lenient("bundleIdentifier", value.bundleIdentifier)
        .lenient("appPath", value.appPath)
        .lenient("urlTemplate", value.urlTemplate)
        .lenient("promptPrefix", value.promptPrefix)
        .lenient("sendNewChatShortcut", value.sendNewChatShortcut)
        .lenient("autoSubmit", value.autoSubmit)
        .lenient("enabled", value.enabled);
    if (!reader.ok()) {
        return false;
    }
    // Generated after the check, so a failed read makes no UUID. The new identifier lasts only if
    // the record is encoded and stored again; until then each read yields a different one, and a
    // stored activeTargetID cannot point at it.
    value.id = id ? std::move(*id) : Uuid::random().toString();
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const AskAITargetConfig& value) {
    return json::ObjectWriter()
        .set("id", value.id)
        .set("name", value.name)
        .set("launchMode", value.launchMode)
        .set("bundleIdentifier", value.bundleIdentifier)
        .set("appPath", value.appPath)
        .set("urlTemplate", value.urlTemplate)
        .set("promptPrefix", value.promptPrefix)
        .set("sendNewChatShortcut", value.sendNewChatShortcut)
        .set("autoSubmit", value.autoSubmit)
        .set("enabled", value.enabled)
        .take();
}

}  // namespace glimmet
