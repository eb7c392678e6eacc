// The settings record: edits and their publication, the save a moment after a change, export,
// import and reset, and the settings the capture and the hotkeys take at once.
#include <exception>

#include "app/coordinator/AppCoordinator.h"
#include "app/localization/Localization.h"
#include "core/config/HotkeyKeyNames.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

using SettingsLogLevel = MemoryLogRing::LogLevel;
using SettingsLogCategory = MemoryLogRing::LogCategory;

std::string describe(const std::exception& error) {
    return error.what();
}

// The log form of an error: the user text may quote what a server sent.
std::string logDescription(const std::exception& error) {
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error)) {
        return userFacing->logDescription();
    }
    return error.what();
}

struct SaveFailure {
    std::string description;
    std::string logDescription;
};

}  // namespace

void AppCoordinator::updateConfig(const std::function<void(AppConfig&)>& edit) {
    const AppConfig old = config_;
    AppConfig updated = config_;
    edit(updated);
    if (updated == old) {
        return;
    }
    publish(old, std::move(updated));
    scheduleConfigSave(config_);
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
    config_ = std::move(updated);
    emit configChanged();
    // The stored language first: the titles rebuilt on the language signal read it.
    applyLanguageChange(old);
    appearanceState_.sync(config_.language, config_.appearanceScheme);
}

void AppCoordinator::scheduleConfigSave(const AppConfig& record) {
    cancelScheduledSave();
    const std::uint64_t generation = ++pendingConfigSaveGeneration_;
    pendingConfigToSave_ = record;
    const CancellationToken token;
    pendingConfigSaveToken_ = token;
    std::weak_ptr<AppCoordinator*> weak = alive_;
    pendingConfigSaveCall_ =
        services_.scheduler->schedule(configSaveDelay, [record, generation, token, weak] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->queueConfigWrite(record, generation, token, "Failed to save config: ");
            }
        });
}

void AppCoordinator::saveConfigSoon(const AppConfig& record, std::string failureLogPrefix) {
    cancelScheduledSave();
    const std::uint64_t generation = ++pendingConfigSaveGeneration_;
    pendingConfigToSave_ = record;
    const CancellationToken token;
    pendingConfigSaveToken_ = token;
    queueConfigWrite(record, generation, token, std::move(failureLogPrefix));
}

void AppCoordinator::queueConfigWrite(const AppConfig& record, std::uint64_t generation,
                                      const CancellationToken& token, std::string failureLogPrefix) {
    std::weak_ptr<AppCoordinator*> weak = alive_;
    services_.configIOQueue->async([store = services_.configStore, scheduler = services_.scheduler, record,
                                    generation, token, weak, prefix = std::move(failureLogPrefix)] {
        // Cancelled before it started: a newer record or a flush took over.
        if (token.isCancelled()) {
            return;
        }
        std::optional<SaveFailure> failure;
        try {
            store->save(record);
        } catch (const std::exception& error) {
            failure = SaveFailure{describe(error), prefix + logDescription(error)};
        }
        scheduler->post([weak, generation, failure] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->configSaveFinished(generation,
                                             failure ? std::optional(failure->description) : std::nullopt,
                                             failure ? failure->logDescription : std::string());
            }
        });
    });
}

void AppCoordinator::configSaveFinished(std::uint64_t generation, const std::optional<std::string>& failure,
                                        const std::string& failureLog) {
    // A report of a superseded write must not clear a newer pending record.
    if (generation == pendingConfigSaveGeneration_) {
        pendingConfigToSave_.reset();
        pendingConfigSaveCall_.reset();
        pendingConfigSaveToken_.reset();
    }
    if (failure) {
        log(SettingsLogLevel::error, SettingsLogCategory::lifecycle, failureLog);
        setErrorMessage(*failure);
    }
}

void AppCoordinator::cancelScheduledSave() {
    if (pendingConfigSaveCall_) {
        pendingConfigSaveCall_->cancel();
        pendingConfigSaveCall_.reset();
    }
    if (pendingConfigSaveToken_) {
        pendingConfigSaveToken_->cancel();
        pendingConfigSaveToken_.reset();
    }
}

void AppCoordinator::flushPendingConfigSave() {
    cancelScheduledSave();
    ++pendingConfigSaveGeneration_;
    const std::optional<AppConfig> record = std::exchange(pendingConfigToSave_, std::nullopt);
    std::optional<SaveFailure> failure;
    // On the queue, so that a write already running finishes first and cannot land after ours.
    services_.configIOQueue->sync([&] {
        if (!record) {
            return;
        }
        try {
            services_.configStore->save(*record);
        } catch (const std::exception& error) {
            failure = SaveFailure{describe(error), logDescription(error)};
        }
    });
    if (failure) {
        log(SettingsLogLevel::error, SettingsLogCategory::lifecycle,
            "Failed to save config: " + failure->logDescription);
        setErrorMessage(failure->description);
    }
}

std::string AppCoordinator::exportConfigData() const {
    return services_.configStore->exportJSON(config_);
}

ConfigStoring::ImportReading AppCoordinator::readConfigImport(std::string_view bytes) const {
    return services_.configStore->readImport(bytes);
}

std::function<ConfigStoring::ImportReading(std::string_view)> AppCoordinator::configImportReader() const {
    return [store = services_.configStore](std::string_view bytes) { return store->readImport(bytes); };
}

void AppCoordinator::importConfigData(std::string_view bytes) {
    const AppConfig old = config_;
    AppConfig imported = services_.configStore->readImport(bytes).config;

    publish(old, std::move(imported));
    // On the settings queue, as every write: the main thread never waits for the disk. The waiting
    // write is superseded, and a write already running lands first.
    saveConfigSoon(config_, "Failed to save config: ");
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
    saveConfigSoon(config_, "Failed to save default config: ");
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
        if (started_ && prewarmed_ && !drawingPending && commandPalette_ &&
            isChineseLanguage(old.language) != isChineseUI()) {
            palettePrewarmCall_ =
                services_.scheduler->schedule(Scheduler::Duration::zero(), [self = weakSelf()] {
                    if (AppCoordinator* coordinator = self(); coordinator && coordinator->started_) {
                        coordinator->commandPalette_->prewarm(coordinator->config_,
                                                              coordinator->isChineseUI());
                    }
                });
        }
    }
}

bool AppCoordinator::captureSettingsChanged(const AppConfig& from, const AppConfig& to) {
    // Floating-point inequality on purpose: a not-a-number threshold always counts as changed.
    return from.triggerMode != to.triggerMode || from.autoPopupEnabled != to.autoPopupEnabled ||
           from.hotkey.keyCode != to.hotkey.keyCode || from.hotkey.modifiers != to.hotkey.modifiers ||
           from.hotkey.displayLabel != to.hotkey.displayLabel ||
           from.paletteHotkey.keyCode != to.paletteHotkey.keyCode ||
           from.paletteHotkey.modifiers != to.paletteHotkey.modifiers ||
           from.paletteHotkey.displayLabel != to.paletteHotkey.displayLabel ||
           from.debounceMilliseconds != to.debounceMilliseconds ||
           !(from.dragThresholdPoints == to.dragThresholdPoints) || !(from.rules == to.rules);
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
