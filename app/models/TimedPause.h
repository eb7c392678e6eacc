#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/Scheduler.h"
#include "core/model/SettingsEnums.h"
#include "core/support/Date.h"

namespace glimmet {

// A pause of the selection engine that ends by itself: it remembers the mode it interrupted and
// returns to it when the time is up. Only the latest pause can resume the engine. Main thread.
class TimedPause {
  public:
    struct Hooks {
        std::function<TriggerMode()> currentMode;
        // Stores a trigger mode in the settings.
        std::function<void(TriggerMode)> storeMode;
        // A pause of `minutes` began (for the log line and the notice).
        std::function<void(std::int64_t minutes)> onStarted;
        // The pause ran out and the engine went back to `mode`.
        std::function<void(TriggerMode mode)> onExpired;
        // The resume date changed.
        std::function<void()> onChanged;
    };

    TimedPause(Scheduler& scheduler, Hooks hooks);

    // Pauses for `minutes` (at least one) from now; a running pause starts over and keeps the
    // mode it will return to.
    void pause(std::int64_t minutes);
    // The trigger mode chosen by hand: any mode but a new open-ended pause ends the timed one.
    void setTriggerMode(TriggerMode mode);
    // Ends the timer without touching the mode (quitting leaves the settings paused).
    void cancel();

    std::optional<Date> resumeDate() const { return resumeDate_; }
    TriggerMode modeBeforePause() const { return modeBeforePause_; }
    bool isRunning() const { return task_ != nullptr; }

  private:
    void expire();

    Scheduler& scheduler_;
    Hooks hooks_;
    std::optional<Date> resumeDate_;
    TriggerMode modeBeforePause_ = TriggerMode::auto_;
    std::unique_ptr<ScheduledCall> task_;
};

// What the popover's pause menu and row show for a mode and a resume date.
struct TimedPauseLook {
    std::string symbol;
    bool symbolIsWarning = false;
    bool showsPausedUntilRow = false;
    bool offersResumeNow = false;

    bool operator==(const TimedPauseLook&) const = default;
};
TimedPauseLook timedPauseLook(TriggerMode mode, std::optional<Date> resumeDate);

// The end of a pause as "HH:mm" in the local time zone, with no date.
std::string pausedUntilTime(Date resumeDate);

// The durations the pause menu offers, in minutes, in menu order.
inline constexpr std::array<std::int64_t, 4> timedPauseDurations{15, 30, 60, 120};

}  // namespace glimmet
