#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/platform/Scheduler.h"

namespace glimmet {

// A scheduler whose time moves only through advance(); calls run in due order, ties in the
// order they were scheduled. Posted calls run on the next advance() or runPosted().
class VirtualScheduler final : public Scheduler {
  public:
    explicit VirtualScheduler(Date wallStart = Date{788918400});  // 2026-01-01T00:00:00Z

    TimePoint now() const override { return now_; }
    Date wallNow() const override;
    std::unique_ptr<ScheduledCall> schedule(Duration delay, std::function<void()> callback) override;
    void post(std::function<void()> callback) override;

    // Moves time forward, running every call that falls due on the way (also calls scheduled
    // by those calls, when they fall due within the same advance).
    void advance(Duration by);
    // Runs posted calls and calls due now, without moving time.
    void runPosted();
    // Sets the wall clock forward or back, as a time synchronisation does; monotonic time stays.
    void stepWallClock(double seconds) { wallStep_ += seconds; }

    std::size_t pendingCount() const;

  private:
    struct Entry;
    class Call;

    bool runNextDue(TimePoint limit);

    TimePoint now_{};
    const TimePoint start_{};
    const Date wallStart_;
    double wallStep_ = 0;
    std::uint64_t sequence_ = 0;
    std::multimap<std::pair<TimePoint, std::uint64_t>, std::shared_ptr<Entry>> queue_;
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace glimmet
