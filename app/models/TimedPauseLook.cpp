/*
 * Derives the pause menu's look from the trigger mode and the optional resume date, and formats
 * that date as a local clock time.
 */
#include "app/models/TimedPauseLook.h"

#include <QDateTime>
#include <cmath>

namespace glimmet {

TimedPauseLook timedPauseLook(TriggerMode mode, std::optional<Date> resumeDate) {
    const bool paused = mode == TriggerMode::paused;
    return {.symbol = resumeDate ? "timer.circle.fill" : "timer",
            .symbolIsWarning = resumeDate.has_value(),
            .showsPausedUntilRow = paused && resumeDate.has_value(),
            .offersResumeNow = paused};
}

std::string pausedUntilTime(Date resumeDate) {
    // Floor keeps a fractional time within the second it belongs to, also before 1970.
    const auto seconds = static_cast<qint64>(std::floor(resumeDate.unixSeconds()));
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm")).toStdString();
}

}  // namespace glimmet
