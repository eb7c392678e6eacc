#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Watches for a gesture's program to claim PRIMARY, for one capture at a time: where PRIMARY tells
// its changes the watch waits for them and asks once more at the end of its wait; otherwise it asks
// every few milliseconds. What a claim means is the capture's to judge.
class PrimaryClaimWatch {
  public:
    PrimaryClaimWatch(Clipboard& primary, Scheduler& scheduler, std::chrono::milliseconds wait);
    ~PrimaryClaimWatch();
    PrimaryClaimWatch(const PrimaryClaimWatch&) = delete;
    PrimaryClaimWatch& operator=(const PrimaryClaimWatch&) = delete;

    // Listens to PRIMARY's changes: each is noted, then `changed` is told.
    void listen(std::function<void()> changed);
    // When PRIMARY last told a change.
    std::optional<Scheduler::TimePoint> changedAt() const { return changedAt_; }
    // The wait of a capture begun at `startNs` (the scheduler's clock) is not over.
    bool waiting(std::uint64_t startNs) const;
    // Asks `check` at the next step of that wait, in place of any step pending.
    void scheduleCheck(std::uint64_t startNs, std::function<void()> check);
    // Runs `step` after `pause`, in place of any step pending (the capture reads the bus again).
    void after(std::chrono::milliseconds pause, std::function<void()> step);
    // Drops the step pending.
    void stop() { pending_.reset(); }

  private:
    Clipboard& primary_;
    Scheduler& scheduler_;
    std::chrono::milliseconds wait_;
    // PRIMARY tells its changes: the watch waits for them instead of asking on a timer.
    bool tellsChanges_ = false;
    std::optional<Scheduler::TimePoint> changedAt_;
    std::unique_ptr<ScheduledCall> pending_;
};

}  // namespace glimmet
