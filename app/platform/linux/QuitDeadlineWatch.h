#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <type_traits>

namespace glimmet {

// When a quit's process ends: `limit` after the quit began, or later where a step of the quit
// that bounds its own wait (the clipboard's hand-over to its manager) asked for its time. The
// end only ever moves later. Any thread; leaveTimeFor never blocks.
class QuitDeadlineWatch {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The real clock's sleep, or a test's virtual one.
    using SleepUntil = std::function<void(TimePoint)>;

    // Beyond a step's own bound: the rest of the orderly end (the lock, the toolkit's own end).
    static constexpr std::chrono::milliseconds afterStep{300};

    explicit QuitDeadlineWatch(std::chrono::milliseconds limit) : limit_(limit) {}

    // A step begins at `now` that ends within `span` by itself: the end comes no sooner than
    // `span` and `afterStep` later.
    void leaveTimeFor(TimePoint now, std::chrono::milliseconds span) noexcept;
    // From the quit's start at `armed`, returns once the end has come.
    void waitUntilEnd(TimePoint armed, const SleepUntil& sleepUntil) const;

  private:
    std::chrono::milliseconds limit_;
    std::atomic<TimePoint::rep> stepsEnd_{TimePoint::min().time_since_epoch().count()};
};

// Kept in a static the deadline's thread reads after main() returns.
static_assert(std::is_trivially_destructible_v<QuitDeadlineWatch>);

}  // namespace glimmet
