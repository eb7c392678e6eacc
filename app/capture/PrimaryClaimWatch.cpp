/*
 * Keeps at most one pending step, since scheduling a new one replaces the handle of the last.
 * Whether PRIMARY reports its changes, learnt in listen, decides how scheduleCheck paces itself,
 * so listen has to come first for the long wait to be used.
 */
#include "app/capture/PrimaryClaimWatch.h"

#include <algorithm>
#include <utility>

#include "app/capture/CaptureClock.h"

namespace glimmet {

PrimaryClaimWatch::PrimaryClaimWatch(Clipboard& primary, Scheduler& scheduler, std::chrono::milliseconds wait)
    : primary_(primary), scheduler_(scheduler), wait_(wait) {}

PrimaryClaimWatch::~PrimaryClaimWatch() {
    primary_.observeChanges({});
}

void PrimaryClaimWatch::listen(std::function<void()> changed) {
    tellsChanges_ = primary_.observeChanges([this, changed = std::move(changed)] {
        // Noted before the callback, so changedAt() is already current inside it.
        changedAt_ = scheduler_.now();
        changed();
    });
}

bool PrimaryClaimWatch::waiting(std::uint64_t startNs) const {
    return millisSince(startNs, uptimeNs(scheduler_)) < static_cast<double>(wait_.count());
}

void PrimaryClaimWatch::scheduleCheck(std::uint64_t startNs, std::function<void()> check) {
    // Told of each change, the watch asks once more only at the end of its wait; otherwise it asks
    // every few milliseconds.
    const auto now = uptimeNs(scheduler_);
    // The min keeps the unsigned subtraction from wrapping when startNs lies ahead of now.
    const auto waited = std::chrono::nanoseconds(now - std::min(now, startNs));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait_ - waited);
    // With a wait of 150 ms and 40 ms gone, the step is 110 ms; an overdue wait gives 1 ms.
    const auto step =
        tellsChanges_ ? std::max(left, std::chrono::milliseconds(1)) : std::chrono::milliseconds(2);
    pending_ = scheduler_.schedule(step, std::move(check));
}

void PrimaryClaimWatch::after(std::chrono::milliseconds pause, std::function<void()> step) {
    pending_ = scheduler_.schedule(pause, std::move(step));
}

}  // namespace glimmet
