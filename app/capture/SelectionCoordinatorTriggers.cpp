// The selection coordinator's triggers: the event monitor and the hotkeys, started, stopped and
// set as the settings say.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

namespace {

// A value outside the three enumerators leaves the switch and reads as "auto". The name goes only
// into the log line of applyConfig.
std::string modeName(TriggerMode mode) {
    switch (mode) {
        case TriggerMode::auto_:
            return "auto";
        case TriggerMode::hotkeyOnly:
            return "hotkeyOnly";
        case TriggerMode::paused:
            return "paused";
    }
    return "auto";
}

// The label counts as well as the key and modifiers, so a change of displayLabel alone makes
// applyConfig register the hotkey again.
bool sameHotkey(const HotkeyConfig& a, const HotkeyConfig& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers && a.displayLabel == b.displayLabel;
}

}  // namespace

// May be called again while started: the settings are applied once more, but the workspace
// observer, the log line and the handling of the program in front are not repeated.
void SelectionCoordinator::start() {
    const bool wasStarted = isStarted_;
    isStarted_ = true;
    if (!observingWorkspace_) {
        observingWorkspace_ = true;
        // The observer holds only a weak reference, so an activation that arrives once alive_ is
        // gone returns without touching this.
        std::weak_ptr<int> alive = alive_;
        services_.workspace.observeActivation([this, alive](std::optional<RunningApplication> app) {
            if (!alive.expired()) {
                handleActivation(app);
            }
        });
    }
    // isStarted_ must already be true here, or applyConfig would set the drag threshold and
    // debounce and then return.
    applyConfig(configProvider_());
    if (wasStarted) {
        return;
    }
    log(Level::info, Category::lifecycle, "Selection coordinator started");
    if (const auto front = services_.workspace.frontmostApplication();
        front && !isOwnApplication(front->bundleID)) {
        // A front program with this process's pid is not prepared, yet the callback still hears of
        // it.
        if (front->pid != services_.workspace.selfPID()) {
            prepareApplication(*front);
        }
        if (onFrontmostAppChanged) {
            onFrontmostAppChanged(front->bundleID, front->localizedName);
        }
    }
}

// Clears isStarted_ first, so a later applyConfig sets only the monitor's numbers until start runs
// again. The refusal flags go too, since no hotkey is wanted any more.
void SelectionCoordinator::stop() {
    isStarted_ = false;
    cancelActiveCapture();
    services_.eventMonitor.stop();
    primaryElsewhere_.watchReleases(false);
    services_.hotkeyManager.unregisterAll();
    hotkeyRefused_ = false;
    paletteHotkeyRefused_ = false;
    if (observingWorkspace_) {
        // An empty callback takes the observer's place; clearing the flag lets the next start
        // install a new one.
        services_.workspace.observeActivation({});
        observingWorkspace_ = false;
    }
    log(Level::info, Category::lifecycle, "Selection coordinator stopped");
}

void SelectionCoordinator::updateDismissalWatch() {
    auto& monitor = services_.eventMonitor;
    // In hotkeyOnly mode the watch is wanted with no panel open; in paused mode only while the
    // floating panel is visible. appliedMode_ must therefore be set before this runs.
    const bool wanted = appliedMode_ != TriggerMode::paused || floatingPanelVisible_;
    if (wanted && !monitor.isRunning()) {
        if (monitor.start(EventMonitor::Watch::dismissals)) {
            log(Level::debug, Category::engine, "Dismissal watch active");
        }
    } else if (wanted) {
        monitor.start(EventMonitor::Watch::dismissals);
    } else if (monitor.isRunning()) {
        monitor.stop();
    }
    // Follows whether the monitor really runs, not whether it was wanted, because start can fail.
    primaryElsewhere_.watchReleases(monitor.isRunning());
}

// Brings the monitor first and the hotkeys second into line with the settings. It compares with
// what is already running or registered, so applying the same settings again leaves a matching
// hotkey alone.
void SelectionCoordinator::applyConfig(const AppConfig& config) {
    auto& monitor = services_.eventMonitor;
    // NaN is tested apart because std::max(NaN, 2.0) would return NaN. A stored 0.5 becomes 2.0,
    // and 6.0 stays 6.0.
    const double threshold =
        std::isnan(config.dragThresholdPoints) ? 2.0 : std::max(config.dragThresholdPoints, 2.0);
    monitor.dragThreshold = threshold;
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: -5 gives 0 and
    // 5,000,000 gives 1,000,000.
    monitor.debounceMs =
        static_cast<int>(std::clamp<std::int64_t>(config.debounceMilliseconds, 0, 1'000'000));
    if (!isStarted_) {
        return;
    }
    appliedMode_ = config.triggerMode;
    watchesGestures_ = config.triggerMode == TriggerMode::auto_ && config.autoPopupEnabled;
    if (!watchesGestures_) {
        // A monitor that watches gestures is stopped first; updateDismissalWatch then starts it
        // for dismissals alone, if they are wanted.
        if (monitor.watchesGestures()) {
            monitor.stop();
            log(Level::info, Category::engine,
                "Event monitor stopped (mode: " + modeName(config.triggerMode) +
                    ", autoPopup: " + (config.autoPopupEnabled ? "true" : "false") + ")");
        }
        updateDismissalWatch();
        // Paused returns before the registration below, so neither hotkey is claimed, and an
        // earlier refusal no longer counts.
        if (config.triggerMode == TriggerMode::paused) {
            auto& hotkeys = services_.hotkeyManager;
            if (hotkeys.currentConfig() || hotkeys.currentPaletteConfig()) {
                hotkeys.unregisterAll();
                log(Level::info, Category::engine, "Global hotkeys unregistered (paused)");
            }
            hotkeyRefused_ = false;
            paletteHotkeyRefused_ = false;
            return;
        }
    } else if (!monitor.watchesGestures()) {
        if (monitor.start()) {
            // For the log only: the stored number is shown, not the one in force, so 0.5 logs as
            // 0pt while the monitor uses 2.0. Infinity and NaN have no integer value and log as 0.
            const double stored = config.dragThresholdPoints;
            const auto whole = std::isfinite(stored) ? static_cast<std::int64_t>(std::trunc(stored)) : 0;
            log(Level::info, Category::engine,
                "Event monitor active (threshold: " + std::to_string(whole) +
                    "pt, debounce: " + std::to_string(config.debounceMilliseconds) + "ms)");
        } else {
            log(Level::warning, Category::engine,
                "Event monitor failed to start (Accessibility permission missing)");
        }
    }
    primaryElsewhere_.watchReleases(monitor.isRunning());
    auto& hotkeys = services_.hotkeyManager;
    // An unchanged hotkey stays registered, and hotkeyRefused_ keeps its last value.
    if (!hotkeys.currentConfig() || !sameHotkey(*hotkeys.currentConfig(), config.hotkey)) {
        hotkeyRefused_ = !hotkeys.register_(config.hotkey);
        if (!hotkeyRefused_) {
            log(Level::info, Category::engine,
                "Global hotkey registered (" +
                    HotkeyManager::linuxDisplayLabel(config.hotkey.keyCode, config.hotkey.modifiers) + ")");
        } else {
            log(Level::warning, Category::engine,
                "Failed to register global hotkey (" +
                    HotkeyManager::linuxDisplayLabel(config.hotkey.keyCode, config.hotkey.modifiers) + ")");
        }
    }
    // When both settings name the same hotkey, the global one keeps it. The palette's is dropped
    // and not reported as refused.
    if (sameHotkey(config.paletteHotkey, config.hotkey)) {
        if (hotkeys.currentPaletteConfig()) {
            hotkeys.unregisterPalette();
        }
        paletteHotkeyRefused_ = false;
        return;
    }
    if (hotkeys.currentPaletteConfig() && sameHotkey(*hotkeys.currentPaletteConfig(), config.paletteHotkey)) {
        return;
    }
    paletteHotkeyRefused_ = !hotkeys.registerPalette(config.paletteHotkey);
    if (!paletteHotkeyRefused_) {
        log(Level::info, Category::engine,
            "Command Palette hotkey registered (" +
                HotkeyManager::linuxDisplayLabel(config.paletteHotkey.keyCode,
                                                 config.paletteHotkey.modifiers) +
                ")");
    } else {
        log(Level::warning, Category::engine,
            "Failed to register Command Palette hotkey (" +
                HotkeyManager::linuxDisplayLabel(config.paletteHotkey.keyCode,
                                                 config.paletteHotkey.modifiers) +
                ")");
    }
}

}  // namespace glimmet
