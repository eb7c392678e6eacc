/*
 * Supplies the choices, wording and edits of the ask-AI drawer as free functions that keep no
 * state of their own. Reading starts from the active target as the configuration resolves it:
 * selectableTargets builds the choices, and entryText and description turn a target into text.
 * Whether an application is installed is the caller's finding and is passed in. The edits change
 * the AppConfig they are given in place; saving or announcing the change is left to the caller.
 */
#include "app/models/AskAIDrawerModel.h"

#include <algorithm>

#include "app/models/DesktopApplications.h"

namespace glimmet::AskAIDrawerModel {
namespace {

// Returns an owning string, so the result can be joined with + or stored in the returned structs.
std::string askPick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

// Matches by id because the resolved active target may not be among the stored ones; the result is
// null in that case. The pointer leads into the targets vector of the given config, so use it
// before anything adds or removes targets.
AskAITargetConfig* firstStoredActive(AppConfig& config) {
    const std::string id = config.ai.activeAskAITarget().id;
    auto& targets = config.ai.askAI.targets;
    const auto found = std::ranges::find(targets, id, &AskAITargetConfig::id);
    return found == targets.end() ? nullptr : &*found;
}

}  // namespace

std::string kindLabel(AskAILaunchMode mode, bool isChineseUI) {
    switch (mode) {
        case AskAILaunchMode::desktopApp:
            return askPick(isChineseUI, "桌面应用", "Desktop App");
        case AskAILaunchMode::webURL:
            return askPick(isChineseUI, "网页", "Web");
        case AskAILaunchMode::inlineAPI:
            return askPick(isChineseUI, "内置 API", "Built-in API");
    }
    return {};
}

// Keeps a disabled target if it is the active one, so the picker can show the current choice. With
// A disabled but active, B enabled and C disabled, the result is A, B.
std::vector<AskAITargetConfig> selectableTargets(const AIConfig& ai) {
    const AskAITargetConfig active = ai.activeAskAITarget();
    std::vector<AskAITargetConfig> kept;
    std::ranges::copy_if(
        ai.askAI.targets, std::back_inserter(kept),
        [&active](const AskAITargetConfig& target) { return target.enabled || target.id == active.id; });
    // Reached with no match when the active target is not stored at all; without this insertion
    // the current choice would be absent from the list.
    if (std::ranges::find(kept, active.id, &AskAITargetConfig::id) == kept.end()) {
        kept.insert(kept.begin(), active);
    }
    return kept;
}

std::string entryText(const AskAITargetConfig& target, bool isChineseUI) {
    return target.displayName(isChineseUI) + " · " + kindLabel(target.launchMode, isChineseUI);
}

// The installed flag matters only for desktop applications and the model name only for the inline
// API; other modes ignore them. The false or true that closes each result is the warning flag.
Description description(const AskAITargetConfig& target, bool installed, const std::string& modelName,
                        bool isChineseUI) {
    const std::string name = target.displayName(isChineseUI);
    switch (target.launchMode) {
        case AskAILaunchMode::desktopApp:
            if (installed) {
                return {isChineseUI ? "已检测到 " + name + "，点击胶囊将唤醒应用并带入选中文本"
                                    : name + " detected — wakes the app and pastes selected text",
                        false};
            }
            // Asked only after the installed test, so a detected application gets the normal text
            // whatever this lookup says. It separates a target that installing cannot help from
            // one that is merely missing, since the advice differs.
            if (DesktopApplications::hasNoLinuxBuild(target)) {
                return {isChineseUI ? name + " 没有 Linux 版应用：请在 AI 助手页面改用网页或内置 API 目标"
                                    : name +
                                          " has no Linux app — choose a web or inline API target in AI "
                                          "Assistant",
                        true};
            }
            return {isChineseUI
                        ? "未检测到 " + name + "，请确认已安装或在 AI 助手页面指定应用路径"
                        : name + " not detected — verify installation or set app path in AI Assistant",
                    true};
        case AskAILaunchMode::webURL:
            return {isChineseUI ? "在默认浏览器打开 " + name + " 并自动带入选中内容"
                                : "Opens " + name + " in your browser with the selected text",
                    false};
        case AskAILaunchMode::inlineAPI:
            return {isChineseUI
                        ? "直接调用已配置的大模型接口（" + modelName + "），在选区下方就地流式回答"
                        : "Queries your configured model (" + modelName + ") and streams answers inline",
                    false};
    }
    return {};
}

// The wording for a missing application comes from DesktopApplications, which also tells
// description whether a Linux build exists.
std::string installedBadge(const AskAITargetConfig& target, bool installed, bool isChineseUI) {
    return installed ? askPick(isChineseUI, "已安装", "Installed")
                     : DesktopApplications::missingTargetText(target, isChineseUI);
}

// The id becomes active even when no stored target has it; then no enabled flag changes. A stored
// target stays enabled after another is chosen, so it remains in selectableTargets.
void chooseTarget(AppConfig& config, const std::string& id) {
    config.ai.askAI.activeTargetID = id;
    auto& targets = config.ai.askAI.targets;
    if (const auto found = std::ranges::find(targets, id, &AskAITargetConfig::id); found != targets.end()) {
        found->enabled = true;
    }
}

// Writes to the stored entry, since the target resolved as active may be a separate object. If the
// active target is not stored, the value is dropped and the config stays as it was.
void setAutoSubmit(AppConfig& config, bool value) {
    if (AskAITargetConfig* target = firstStoredActive(config)) {
        target->autoSubmit = value;
    }
}

// Finds its target the same way as setAutoSubmit, so both switches act on one entry and the
// setting belongs to that target, not to the drawer as a whole.
void setSendNewChatShortcut(AppConfig& config, bool value) {
    if (AskAITargetConfig* target = firstStoredActive(config)) {
        target->sendNewChatShortcut = value;
    }
}

// The braces fill SwitchTexts by position, title first and then description. Both are strings, so
// a swap would compile unnoticed.
SwitchTexts autoSubmitTexts(bool isChineseUI) {
    return {askPick(isChineseUI, "粘贴后自动回车发送", "Auto-Submit After Paste"),
            askPick(isChineseUI, "粘贴选中文本后自动模拟回车发送（按住 Alt 点击可临时反转行为）",
                    "Automatically press Return after pasting (hold Alt while clicking to invert)")};
}

SwitchTexts newChatTexts(bool isChineseUI) {
    return {askPick(isChineseUI, "粘贴前新建对话 (Ctrl+N)", "Start New Chat Before Paste (Ctrl+N)"),
            askPick(isChineseUI, "唤醒应用后先发送 Ctrl+N 开启新对话，避免与上一轮上下文混在一起",
                    "Send Ctrl+N to start a fresh conversation before pasting selected text")};
}

}  // namespace glimmet::AskAIDrawerModel
