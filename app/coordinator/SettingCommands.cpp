/*
 * Carries out commands that each change one setting, by handing a small function to the edit hook.
 * Where the user or the log is told, that comes after the edit, so the wording can follow what the
 * edit led to, such as a refused hotkey or the new exclusion state. The timed pause works in two
 * halves: one command starts it and sets the mode to paused, and its callback later puts back the
 * mode it returns.
 */
#include "app/coordinator/SettingCommands.h"

#include <string_view>
#include <utility>

#include "app/localization/Localization.h"
#include "core/actions/AppRulePolicy.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

// The callback reaches the hooks through `this`. timedPause_ is declared last, so hooks_ is built
// before it and destroyed after it.
SettingCommands::SettingCommands(Scheduler& scheduler, const FrontmostApp& frontmost, Hooks hooks)
    : frontmost_(frontmost), hooks_(std::move(hooks)), timedPause_(scheduler, [this] { endTimedPause(); }) {}

bool SettingCommands::isChineseUI() const {
    return isChineseLanguage(config().language);
}

void SettingCommands::setTriggerMode(TriggerMode mode) {
    // Choosing paused during a timed pause makes it a pause without end.
    if (mode != TriggerMode::paused || timedPause_.resumeDate()) {
        // Without this, the running pause could end later and put the earlier mode back over the
        // one chosen here.
        cancelTimedPause();
    }
    hooks_.edit([mode](AppConfig& c) { c.triggerMode = mode; });
}

void SettingCommands::pauseTemporarily(std::int64_t minutes) {
    // The mode has to be read before the edit below, which overwrites it with paused. The log and
    // the notice give the returned number, not the requested one, because a pause lasts at least
    // one minute.
    const std::int64_t effective = timedPause_.begin(minutes, config().triggerMode);
    hooks_.edit([](AppConfig& c) { c.triggerMode = TriggerMode::paused; });
    const std::string count = std::to_string(effective);
    hooks_.log(LogLevel::info, LogCategory::lifecycle,
               "Temporarily paused Glimmet for " + count + " minute(s)");
    hooks_.showNotice(isChineseUI() ? "已临时暂停 " + count + " 分钟" : "Paused for " + count + " min");
}

void SettingCommands::endTimedPause() {
    // An empty result means there is no mode to put back, so the settings stay as they are and
    // nothing is logged or shown.
    const std::optional<TriggerMode> ended = timedPause_.end(config().triggerMode);
    if (!ended) {
        return;
    }
    const TriggerMode restored = *ended;
    hooks_.edit([restored](AppConfig& c) { c.triggerMode = restored; });
    hooks_.log(LogLevel::info, LogCategory::lifecycle,
               "Timed pause expired — resumed " + std::string(rawValue(restored)) + " mode");
    hooks_.showNotice(isChineseUI() ? "临时暂停结束，已自动恢复" : "Timed pause ended — resumed");
}

void SettingCommands::setAutoPopup(bool enabled) {
    // Both fields change in one edit, so pop-up is not applied as enabled while the mode is still
    // paused. Switching it off leaves the mode alone.
    hooks_.edit([enabled](AppConfig& c) {
        c.autoPopupEnabled = enabled;
        // Switching automatic pop-up on ends a pause; hotkey-only stays.
        if (enabled && c.triggerMode == TriggerMode::paused) {
            c.triggerMode = TriggerMode::auto_;
        }
    });
}

void SettingCommands::setClipboardProtection(bool enabled) {
    hooks_.edit([enabled](AppConfig& c) { c.clipboardProtectionEnabled = enabled; });
}

void SettingCommands::setShowInlineBubble(bool enabled) {
    hooks_.edit([enabled](AppConfig& c) { c.translate.showInlineBubble = enabled; });
}

void SettingCommands::updateHotkey(const HotkeyConfig& hotkey) {
    // The function holds a reference to the argument, so this relies on edit running it before
    // returning. The refusal is asked for only afterwards, since it concerns the hotkey just
    // applied.
    hooks_.edit([&hotkey](AppConfig& c) { c.hotkey = hotkey; });
    const std::string label = hotkeyLinuxLabel(hotkey);
    // Stored either way; the notice must not claim a hotkey the desktop refused.
    if (hooks_.hotkeyRefused()) {
        hooks_.showWarningNotice(isChineseUI()
                                     ? "全局快捷键已保存，但无法注册：" + label + "（可能已被其他程序占用）"
                                     : "Global shortcut saved, but it could not be registered: " + label +
                                           " (another program may be using it)");
        return;
    }
    hooks_.showNotice(L("全局快捷键已更新", config().language) + (isChineseUI() ? "：" : ": ") + label);
}

void SettingCommands::updatePaletteHotkey(const HotkeyConfig& hotkey) {
    hooks_.edit([&hotkey](AppConfig& c) { c.paletteHotkey = hotkey; });
    const std::string label = hotkeyLinuxLabel(hotkey);
    if (hooks_.paletteHotkeyRefused()) {
        hooks_.showWarningNotice(
            isChineseUI() ? "命令面板快捷键已保存，但无法注册：" + label + "（可能已被其他程序占用）"
                          : "Command Palette shortcut saved, but it could not be registered: " + label +
                                " (another program may be using it)");
        return;
    }
    hooks_.showNotice(isChineseUI() ? "命令面板快捷键已更新：" + label
                                    : "Command Palette shortcut updated: " + label);
}

void SettingCommands::toggleFrontmostAppExclusion() {
    const auto bundleID = frontmost_.bundleForRules();
    if (!bundleID) {
        return;
    }
    // Protected applications are turned away before the edit, so this command does not change the
    // rules for them; the user gets a notice instead.
    if (AppRulePolicy::isProtectedApp(std::string_view(*bundleID))) {
        hooks_.showNotice(L("系统密码管理与安全应用始终受内置保护", config().language));
        return;
    }
    hooks_.edit([&](AppConfig& c) { c.rules = AppRulePolicy::togglingExclusion(*bundleID, c.rules); });
    const std::string name = frontmost_.displayName(*bundleID);
    // Toggling can go either way, so the result is read back from the edited rules, and both the
    // log line and the notice are worded from it.
    const bool excluded = frontmost_.isExcluded(config().rules);
    hooks_.log(LogLevel::info, LogCategory::rules,
               (excluded ? "Excluded app: " : "Resumed app: ") + *bundleID);
    hooks_.showNotice(name + " " + L(excluded ? "已暂停自动弹出" : "已恢复自动弹出", config().language));
}

}  // namespace glimmet
