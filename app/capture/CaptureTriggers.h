#pragma once

// The capture's triggers: owns what the event monitor and the hotkeys were last set to (started
// or not, the mode, whether gestures are watched, whether a floating panel shows, which hotkey
// registration was refused) and is the one to answer their calls, which it hands on through
// `Steps`. `SelectionCoordinator` starts, stops and sets it as the settings say, tells it when a
// panel shows, and begins, releases or drops a capture as it is told.

#include <cstdint>
#include <functional>
#include <string>

#include "app/capture/EventMonitor.h"
#include "app/capture/HotkeyManager.h"
#include "app/capture/TriggerEvent.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class CaptureTriggers {
  public:
    // What the triggers ask of the capture around them.
    struct Steps {
        // A gesture's trigger fired.
        std::function<void(const TriggerEvent&)> fired;
        // A pointer gesture's trigger waits out its delay (a double click waiting for a third).
        std::function<void(const TriggerEvent&)> scheduled;
        // The trigger waited for will not fire.
        std::function<void()> cancelled;
        std::function<void(DismissReason)> dismiss;
        std::function<void()> pointerPressed;
        std::function<void(const EventMonitor::PlainClick& release, bool plain)> leftReleased;
        std::function<void()> hotkey;
        std::function<void(std::uint32_t pressTime)> paletteHotkey;
        // Whether the left releases are watched: the monitor runs.
        std::function<void(bool)> watchReleases;
    };

    CaptureTriggers(EventMonitor& eventMonitor, HotkeyManager& hotkeyManager, MemoryLogRing& logRing,
                    Steps steps);
    ~CaptureTriggers();
    CaptureTriggers(const CaptureTriggers&) = delete;
    CaptureTriggers& operator=(const CaptureTriggers&) = delete;

    // Started, the triggers follow `config` and each later `applyConfig`.
    void start(const AppConfig& config);
    void stop();
    // Before the start only the gesture thresholds are taken.
    void applyConfig(const AppConfig& config);
    void setPanelVisible(bool visible);

    bool isStarted() const { return isStarted_; }
    // The last registration of the configured hotkey was refused and it is not bound.
    bool hotkeyRefused() const { return hotkeyRefused_; }
    bool paletteHotkeyRefused() const { return paletteHotkeyRefused_; }

  private:
    // Outside the gesture mode: the panels still close with a click, a key or a scroll elsewhere,
    // and a click that clears a selection is still seen; paused watches only while a panel shows.
    void updateDismissalWatch();
    void registerHotkeys(const AppConfig& config);
    void log(MemoryLogRing::LogLevel level, std::string message);

    EventMonitor& eventMonitor_;
    HotkeyManager& hotkeyManager_;
    MemoryLogRing& logRing_;
    Steps steps_;
    bool isStarted_ = false;
    // The mode applied last, and whether a floating panel shows: in the modes that watch no
    // gestures they say whether the monitor still watches the input that closes the panels.
    TriggerMode appliedMode_ = TriggerMode::auto_;
    bool watchesGestures_ = true;
    bool floatingPanelVisible_ = false;
    bool hotkeyRefused_ = false;
    bool paletteHotkeyRefused_ = false;
};

}  // namespace glimmet
