#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/coordinator/FrontmostApp.h"
#include "app/coordinator/TimedPause.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class Scheduler;

// The commands of the tray, the menu, the popover and the pages that switch single settings: the
// trigger mode and the timed pause, automatic pop-up, clipboard protection, the inline bubble, the
// hotkeys and the front application's exclusion, each with its notice and log line. Owns the timed
// pause; the settings it changes through the edit hook (which publishes, applies and saves them).
// AppCoordinator makes it and forwards the commands.
class SettingCommands final {
  public:
    struct Hooks {
        std::function<const AppConfig&()> config;
        std::function<void(const std::function<void(AppConfig&)>&)> edit;
        std::function<void(MemoryLogRing::LogLevel, MemoryLogRing::LogCategory, std::string)> log;
        std::function<void(std::string)> showNotice;
        std::function<void(std::string)> showWarningNotice;
        // The desktop refused the hotkey, or the palette's, at its last registration.
        std::function<bool()> hotkeyRefused;
        std::function<bool()> paletteHotkeyRefused;
    };

    SettingCommands(Scheduler& scheduler, const FrontmostApp& frontmost, Hooks hooks);

    SettingCommands(const SettingCommands&) = delete;
    SettingCommands& operator=(const SettingCommands&) = delete;

    const TimedPause& timedPause() const { return timedPause_; }
    // Sets the mode; any mode but paused, and paused during a timed pause, ends the timed pause.
    void setTriggerMode(TriggerMode mode);
    // Pauses for that many minutes (at least one), then returns to the mode before.
    void pauseTemporarily(std::int64_t minutes);
    // Forgets the timed pause; the mode stays.
    void cancelTimedPause() { timedPause_.cancel(); }
    void setAutoPopup(bool enabled);
    void setClipboardProtection(bool enabled);
    void setShowInlineBubble(bool enabled);
    void updateHotkey(const HotkeyConfig& hotkey);
    void updatePaletteHotkey(const HotkeyConfig& hotkey);
    // Excludes the front application from automatic pop-up, or takes it back.
    void toggleFrontmostAppExclusion();

  private:
    const AppConfig& config() const { return hooks_.config(); }
    bool isChineseUI() const;
    void endTimedPause();

    const FrontmostApp& frontmost_;
    const Hooks hooks_;
    TimedPause timedPause_;
};

}  // namespace glimmet
