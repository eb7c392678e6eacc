#include "app/coordinator/TimedPause.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/platform/Scheduler.h"

namespace glimmet {

TimedPause::TimedPause(Scheduler& scheduler, std::function<void()> onDue, QObject* parent)
    : QObject(parent), scheduler_(scheduler), onDue_(std::move(onDue)) {}

TimedPause::~TimedPause() = default;

std::int64_t TimedPause::begin(std::int64_t minutes, TriggerMode current) {
    if (current != TriggerMode::paused) {
        modeBefore_ = current;
    }
    task_.reset();
    // The duration in nanoseconds must fit a signed 64-bit count.
    constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max() / 60'000'000'000;
    const std::int64_t effective = std::clamp<std::int64_t>(minutes, 1, longest);
    resumeDate_ = scheduler_.wallNow().addingSeconds(static_cast<double>(effective) * 60);
    emit changed();
    task_ = scheduler_.schedule(std::chrono::minutes(effective), [this] { onDue_(); });
    return effective;
}

void TimedPause::cancel() {
    task_.reset();
    if (resumeDate_) {
        resumeDate_.reset();
        emit changed();
    }
}

std::optional<TriggerMode> TimedPause::end(TriggerMode current) {
    // Ended another way, or the mode was changed meanwhile: nothing to resume.
    if (!resumeDate_ || current != TriggerMode::paused) {
        return std::nullopt;
    }
    const TriggerMode restored = modeBefore_ == TriggerMode::paused ? TriggerMode::auto_ : modeBefore_;
    resumeDate_.reset();
    // The running call's handle goes; the call itself is past cancelling.
    task_.reset();
    emit changed();
    return restored;
}

}  // namespace glimmet
