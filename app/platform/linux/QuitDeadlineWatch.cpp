/*
 * Waits for the later of two ends: the quit's start plus the limit, and the furthest end a step
 * asked for, shared through one atomic.
 */
#include "app/platform/linux/QuitDeadlineWatch.h"

namespace glimmet {

void QuitDeadlineWatch::leaveTimeFor(TimePoint now, std::chrono::milliseconds span) noexcept {
    const TimePoint::rep end = (now + span + afterStep).time_since_epoch().count();
    TimePoint::rep known = stepsEnd_.load();
    // Only ever raises the stored end: a failed exchange reloads `known`, and the loop stops once
    // another thread has stored an end as late.
    while (known < end && !stepsEnd_.compare_exchange_weak(known, end)) {
    }
}

void QuitDeadlineWatch::waitUntilEnd(TimePoint armed, const SleepUntil& sleepUntil) const {
    TimePoint end = armed + limit_;
    for (;;) {
        sleepUntil(end);
        // A step that began meanwhile may have moved the end.
        const TimePoint asked{TimePoint::duration(stepsEnd_.load())};
        if (asked <= end) {
            return;
        }
        end = asked;
    }
}

}  // namespace glimmet
