#include "app/models/TimedPause.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace glimmet {

TimedPause::TimedPause(Scheduler& scheduler, Hooks hooks) : scheduler_(scheduler), hooks_(std::move(hooks)) {}

void TimedPause::pause(std::int64_t minutes) {
    const TriggerMode current = hooks_.currentMode();
    if (current != TriggerMode::paused) {
        modeBeforePause_ = current;
    }
    task_.reset();
    const std::int64_t n = std::max<std::int64_t>(1, minutes);
    const auto duration = std::chrono::minutes(n);
    resumeDate_ = scheduler_.wallNow().addingSeconds(static_cast<double>(n) * 60.0);
    if (hooks_.onChanged) {
        hooks_.onChanged();
    }
    hooks_.storeMode(TriggerMode::paused);
    if (hooks_.onStarted) {
        hooks_.onStarted(n);
    }
    task_ =
        scheduler_.schedule(std::chrono::duration_cast<Scheduler::Duration>(duration), [this] { expire(); });
}

void TimedPause::setTriggerMode(TriggerMode mode) {
    if (mode != TriggerMode::paused || resumeDate_) {
        cancel();
    }
    hooks_.storeMode(mode);
}

void TimedPause::cancel() {
    task_.reset();
    if (resumeDate_) {
        resumeDate_.reset();
        if (hooks_.onChanged) {
            hooks_.onChanged();
        }
    }
}

void TimedPause::expire() {
    if (!resumeDate_ || hooks_.currentMode() != TriggerMode::paused) {
        return;
    }
    resumeDate_.reset();
    task_.reset();
    const TriggerMode mode = modeBeforePause_ == TriggerMode::paused ? TriggerMode::auto_ : modeBeforePause_;
    if (hooks_.onChanged) {
        hooks_.onChanged();
    }
    hooks_.storeMode(mode);
    if (hooks_.onExpired) {
        hooks_.onExpired(mode);
    }
}

TimedPauseLook timedPauseLook(TriggerMode mode, std::optional<Date> resumeDate) {
    const bool paused = mode == TriggerMode::paused;
    return {.symbol = resumeDate ? "timer.circle.fill" : "timer",
            .symbolIsWarning = resumeDate.has_value(),
            .showsPausedUntilRow = paused && resumeDate.has_value(),
            .offersResumeNow = paused};
}

std::string pausedUntilTime(Date resumeDate) {
    const auto seconds = static_cast<qint64>(std::floor(resumeDate.unixSeconds()));
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm")).toStdString();
}

}  // namespace glimmet
