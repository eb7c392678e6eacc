#include "app/capture/CaptureTriggers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

namespace glimmet {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

namespace {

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

bool sameHotkey(const HotkeyConfig& a, const HotkeyConfig& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers && a.displayLabel == b.displayLabel;
}

}  // namespace

CaptureTriggers::CaptureTriggers(EventMonitor& eventMonitor, HotkeyManager& hotkeyManager,
                                 MemoryLogRing& logRing, Steps steps)
    : eventMonitor_(eventMonitor),
      hotkeyManager_(hotkeyManager),
      logRing_(logRing),
      steps_(std::move(steps)) {
    eventMonitor_.onLeftReleased = [this](const EventMonitor::PlainClick& release, bool plain) {
        steps_.leftReleased(release, plain);
    };
    eventMonitor_.onTrigger = [this](const TriggerEvent& event) { steps_.fired(event); };
    // A double click's capture need not wait for the third click that will not come: it reads
    // meanwhile and shows once the wait is over.
    eventMonitor_.onTriggerScheduled = [this](const TriggerEvent& event) {
        if (!std::holds_alternative<TriggerEvent::KeyboardSelection>(event.value)) {
            steps_.scheduled(event);
        }
    };
    eventMonitor_.onTriggerCancelled = [this] { steps_.cancelled(); };
    eventMonitor_.onDismiss = [this](DismissReason reason) { steps_.dismiss(reason); };
    eventMonitor_.onPointerPressed = [this] { steps_.pointerPressed(); };
    // A press of a bound hotkey is no typing: it neither dismisses nor extends a selection.
    eventMonitor_.isHotkeyProvider = [this](std::uint16_t keyCode, std::uint64_t flags) {
        return hotkeyManager_.isRegisteredPress(keyCode, flags);
    };
    hotkeyManager_.onHotkeyTriggered = [this] { steps_.hotkey(); };
    hotkeyManager_.onPaletteHotkeyTriggered = [this](std::uint32_t pressTime) {
        steps_.paletteHotkey(pressTime);
    };
}

CaptureTriggers::~CaptureTriggers() {
    eventMonitor_.onTrigger = {};
    eventMonitor_.onDismiss = {};
    eventMonitor_.onPointerPressed = {};
    eventMonitor_.onLeftReleased = {};
    eventMonitor_.onTriggerScheduled = {};
    eventMonitor_.onTriggerCancelled = {};
    eventMonitor_.isHotkeyProvider = {};
    hotkeyManager_.onHotkeyTriggered = {};
    hotkeyManager_.onPaletteHotkeyTriggered = {};
}

void CaptureTriggers::log(Level level, std::string message) {
    logRing_.append(level, Category::engine, std::move(message));
}

void CaptureTriggers::start(const AppConfig& config) {
    isStarted_ = true;
    applyConfig(config);
}

void CaptureTriggers::stop() {
    isStarted_ = false;
    eventMonitor_.stop();
    steps_.watchReleases(false);
    hotkeyManager_.unregisterAll();
    hotkeyRefused_ = false;
    paletteHotkeyRefused_ = false;
}

void CaptureTriggers::setPanelVisible(bool visible) {
    floatingPanelVisible_ = visible;
    if (isStarted_ && !watchesGestures_) {
        updateDismissalWatch();
    }
    eventMonitor_.setPanelVisible(visible);
}

void CaptureTriggers::updateDismissalWatch() {
    auto& monitor = eventMonitor_;
    const bool wanted = appliedMode_ != TriggerMode::paused || floatingPanelVisible_;
    if (wanted && !monitor.isRunning()) {
        if (monitor.start(EventMonitor::Watch::dismissals)) {
            log(Level::debug, "Dismissal watch active");
        }
    } else if (wanted) {
        monitor.start(EventMonitor::Watch::dismissals);
    } else if (monitor.isRunning()) {
        monitor.stop();
    }
    steps_.watchReleases(monitor.isRunning());
}

void CaptureTriggers::applyConfig(const AppConfig& config) {
    auto& monitor = eventMonitor_;
    const double threshold =
        std::isnan(config.dragThresholdPoints) ? 2.0 : std::max(config.dragThresholdPoints, 2.0);
    monitor.dragThreshold = threshold;
    monitor.debounceMs =
        static_cast<int>(std::clamp<std::int64_t>(config.debounceMilliseconds, 0, 1'000'000));
    if (!isStarted_) {
        return;
    }
    appliedMode_ = config.triggerMode;
    watchesGestures_ = config.triggerMode == TriggerMode::auto_ && config.autoPopupEnabled;
    if (!watchesGestures_) {
        if (monitor.watchesGestures()) {
            monitor.stop();
            log(Level::info, "Event monitor stopped (mode: " + modeName(config.triggerMode) +
                                 ", autoPopup: " + (config.autoPopupEnabled ? "true" : "false") + ")");
        }
        updateDismissalWatch();
        if (config.triggerMode == TriggerMode::paused) {
            if (hotkeyManager_.currentConfig() || hotkeyManager_.currentPaletteConfig()) {
                hotkeyManager_.unregisterAll();
                log(Level::info, "Global hotkeys unregistered (paused)");
            }
            hotkeyRefused_ = false;
            paletteHotkeyRefused_ = false;
            return;
        }
    } else if (!monitor.watchesGestures()) {
        if (monitor.start()) {
            const double stored = config.dragThresholdPoints;
            const auto whole = std::isfinite(stored) ? static_cast<std::int64_t>(std::trunc(stored)) : 0;
            log(Level::info, "Event monitor active (threshold: " + std::to_string(whole) +
                                 "pt, debounce: " + std::to_string(config.debounceMilliseconds) + "ms)");
        } else {
            log(Level::warning, "Event monitor failed to start (Accessibility permission missing)");
        }
    }
    steps_.watchReleases(monitor.isRunning());
    registerHotkeys(config);
}

void CaptureTriggers::registerHotkeys(const AppConfig& config) {
    auto& hotkeys = hotkeyManager_;
    if (!hotkeys.currentConfig() || !sameHotkey(*hotkeys.currentConfig(), config.hotkey)) {
        hotkeyRefused_ = !hotkeys.register_(config.hotkey);
        const auto label = HotkeyManager::linuxDisplayLabel(config.hotkey.keyCode, config.hotkey.modifiers);
        if (!hotkeyRefused_) {
            log(Level::info, "Global hotkey registered (" + label + ")");
        } else {
            log(Level::warning, "Failed to register global hotkey (" + label + ")");
        }
    }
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
    const auto label =
        HotkeyManager::linuxDisplayLabel(config.paletteHotkey.keyCode, config.paletteHotkey.modifiers);
    if (!paletteHotkeyRefused_) {
        log(Level::info, "Command Palette hotkey registered (" + label + ")");
    } else {
        log(Level::warning, "Failed to register Command Palette hotkey (" + label + ")");
    }
}

}  // namespace glimmet
