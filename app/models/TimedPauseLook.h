#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/model/SettingsEnums.h"
#include "core/support/Date.h"

namespace glimmet {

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
