#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/config/AppConfig.h"
#include "core/support/Date.h"

namespace glimmet {

class ScheduledCall;
class Scheduler;

// A pause for a number of minutes: owns when it ends, its timer and the mode it returns to.
// SettingCommands begins, calls off and ends it and changes the settings itself; at the pause's end
// the timer calls `onDue`.
class TimedPause final : public QObject {
    Q_OBJECT

  public:
    TimedPause(Scheduler& scheduler, std::function<void()> onDue, QObject* parent = nullptr);
    ~TimedPause() override;

    TimedPause(const TimedPause&) = delete;
    TimedPause& operator=(const TimedPause&) = delete;

    // When the running pause ends; none without one.
    const std::optional<Date>& resumeDate() const { return resumeDate_; }
    // Begins a pause of that many minutes (at least one, at most what fits the clock) from now, in
    // place of any running one; `current` is the mode before it, kept unless it is paused. Returns
    // the minutes.
    std::int64_t begin(std::int64_t minutes, TriggerMode current);
    // Forgets the pause; the mode stays.
    void cancel();
    // The pause's time came: the mode to return to, and the pause is over. None when it ended
    // another way or the mode is no longer paused (`current`).
    std::optional<TriggerMode> end(TriggerMode current);

  signals:
    // A pause began or ended.
    void changed();

  private:
    Scheduler& scheduler_;
    std::function<void()> onDue_;
    std::optional<Date> resumeDate_;
    std::unique_ptr<ScheduledCall> task_;
    TriggerMode modeBefore_ = TriggerMode::auto_;
};

}  // namespace glimmet
