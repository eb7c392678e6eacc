// The settings' edits as the coordinator wires them: the record (SettingsRecord) replaced and
// published, what the capture, the hotkeys, the login item and the notices take from an edit, an
// import or a reset, and the commands that switch single settings.
#include <exception>

#include "app/coordinator/AppCoordinator.h"
#include "app/localization/Localization.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

using SettingsLogLevel = MemoryLogRing::LogLevel;
using SettingsLogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::updateConfig(const std::function<void(AppConfig&)>& edit) {
    const AppConfig old = config_;
    AppConfig updated = config_;
    edit(updated);
    if (updated == old) {
        return;
    }
    publish(old, std::move(updated));
    settings_.scheduleSave();
    if (started_) {
        warmupConnections(&old);
    }
    if (captureSettingsChanged(old, config_) && selectionCapture_) {
        selectionCapture_->applyConfig(config_);
        noteLogsChanged();
        syncHotkeyRegistration();
    }
    if (config_.triggerMode == TriggerMode::paused &&
        (old.triggerMode != TriggerMode::paused || (floatingPanel_ && floatingPanel_->isVisible()) ||
         isBubbleShowing())) {
        dismissFloatingUI(true);
    }
    refreshEngineActive();
}

void AppCoordinator::publish(const AppConfig& old, AppConfig updated) {
    settings_.replace(std::move(updated));
    emit configChanged();
    // The stored language first: the titles rebuilt on the language signal read it.
    applyLanguageChange(old);
    appearanceState_.sync(config_.language, config_.appearanceScheme);
}

void AppCoordinator::importConfigData(std::string_view bytes) {
    const AppConfig old = config_;
    AppConfig imported = settings_.readImport(bytes).config;

    publish(old, std::move(imported));
    // On the settings queue, as every write: the main thread never waits for the disk. The waiting
    // write is superseded, and a write already running lands first.
    settings_.saveSoon("Failed to save config: ");
    if (selectionCapture_) {
        selectionCapture_->applyConfig(config_);
    }
    refreshEngineActive();
    syncHotkeyRegistration();
    log(SettingsLogLevel::info, SettingsLogCategory::lifecycle, "Configuration imported successfully");
    if (const bool applied = applyImportedLaunchAtLogin(); !applied) {
        const bool wanted = !config_.launchAtLogin;
        showWarningNotice(
            isChineseUI()
                ? (wanted ? "配置已导入，但未能开启登录时自动启动" : "配置已导入，但未能关闭登录时自动启动")
                : (wanted ? "Configuration imported, but launch at login could not be "
                            "turned on"
                          : "Configuration imported, but launch at login could not be "
                            "turned off"));
        return;
    }
    showNotice(L("配置已导入", config_.language));
}

bool AppCoordinator::applyImportedLaunchAtLogin() {
    if (!permissionManager_) {
        return true;
    }
    const bool wanted = config_.launchAtLogin;
    try {
        permissionManager_->setLaunchAtLogin(wanted);
    } catch (const std::exception&) {
        reportLaunchAtLoginFailure(std::current_exception());
    }
    // The setting says what the desktop has, so the switch, the setting and the autostart entry agree.
    const bool actual = permissionManager_->launchAtLoginEnabled();
    if (actual != wanted) {
        updateConfig([actual](AppConfig& c) { c.launchAtLogin = actual; });
    }
    return actual == wanted;
}

void AppCoordinator::resetConfigToDefaults() {
    const AppConfig old = config_;

    AppConfig defaults = AppConfig::defaultConfig();
    // The login item takes its default too; where the desktop refuses, the setting says what the
    // desktop has, so the switch, the setting and the autostart entry agree.
    if (permissionManager_) {
        try {
            permissionManager_->setLaunchAtLogin(defaults.launchAtLogin);
        } catch (const std::exception&) {
            reportLaunchAtLoginFailure(std::current_exception());
        }
        defaults.launchAtLogin = permissionManager_->launchAtLoginEnabled();
    }
    publish(old, std::move(defaults));
    settings_.saveSoon("Failed to save default config: ");
    if (selectionCapture_) {
        selectionCapture_->applyConfig(config_);
    }
    refreshEngineActive();
    syncHotkeyRegistration();
    log(SettingsLogLevel::info, SettingsLogCategory::lifecycle, "Configuration reset to defaults");
    showNotice(L("已恢复默认配置", config_.language));
}

void AppCoordinator::applyLanguageChange(const AppConfig& old) {
    if (config_.language != old.language) {
        services_.userDefaults->setString(glimmetLanguageDefaultsKey, config_.language);
        // The palette was drawn ahead in the old language's fonts. A drawing still to come reads
        // the new language itself, and replacing it would drop the rest of what it prepares.
        const bool drawingPending = palettePrewarmCall_ && palettePrewarmCall_->isPending();
        if (started_ && prewarmed_ && !drawingPending && paletteRoad_.palette() &&
            isChineseLanguage(old.language) != isChineseUI()) {
            palettePrewarmCall_ =
                services_.scheduler->schedule(Scheduler::Duration::zero(), [self = weakSelf()] {
                    if (AppCoordinator* coordinator = self(); coordinator && coordinator->started_) {
                        coordinator->paletteRoad_.palette()->prewarm(coordinator->config_,
                                                                     coordinator->isChineseUI());
                    }
                });
        }
    }
}

// MARK: - Commands that switch single settings

void AppCoordinator::setClipboardProtection(bool enabled) {
    updateConfig([enabled](AppConfig& c) { c.clipboardProtectionEnabled = enabled; });
}

void AppCoordinator::setShowInlineBubble(bool enabled) {
    updateConfig([enabled](AppConfig& c) { c.translate.showInlineBubble = enabled; });
}

void AppCoordinator::updateHotkey(const HotkeyConfig& hotkey) {
    updateConfig([&hotkey](AppConfig& c) { c.hotkey = hotkey; });
    const std::string label = hotkeyLinuxLabel(hotkey);
    // Stored either way; the notice must not claim a hotkey the desktop refused.
    if (selectionCapture_ && selectionCapture_->hotkeyRefused()) {
        showWarningNotice(isChineseUI()
                              ? "全局快捷键已保存，但无法注册：" + label + "（可能已被其他程序占用）"
                              : "Global shortcut saved, but it could not be registered: " + label +
                                    " (another program may be using it)");
        return;
    }
    showNotice(L("全局快捷键已更新", config_.language) + (isChineseUI() ? "：" : ": ") + label);
}

void AppCoordinator::updatePaletteHotkey(const HotkeyConfig& hotkey) {
    updateConfig([&hotkey](AppConfig& c) { c.paletteHotkey = hotkey; });
    const std::string label = hotkeyLinuxLabel(hotkey);
    if (selectionCapture_ && selectionCapture_->paletteHotkeyRefused()) {
        showWarningNotice(isChineseUI()
                              ? "命令面板快捷键已保存，但无法注册：" + label + "（可能已被其他程序占用）"
                              : "Command Palette shortcut saved, but it could not be registered: " + label +
                                    " (another program may be using it)");
        return;
    }
    showNotice(isChineseUI() ? "命令面板快捷键已更新：" + label
                             : "Command Palette shortcut updated: " + label);
}

// MARK: - Life

}  // namespace glimmet
