#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/support/Date.h"

namespace glimmet {

class ScheduledCall;

// Time and delayed calls on the main thread. The real one runs on Qt's event loop; the virtual
// one (app/platform/fake) advances time only when a test says so.
class Scheduler {
  public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Scheduler() = default;

    // Monotonic time for durations and deadlines.
    virtual TimePoint now() const = 0;
    // Wall-clock time for what is stored or shown.
    virtual Date wallNow() const = 0;

    // Runs `callback` on the main thread once `delay` has passed (at once for a delay of 0 or
    // less, but never from inside this call). Dropping the returned handle cancels the call.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall> schedule(Duration delay,
                                                                  std::function<void()> callback) = 0;

    // Hands `callback` to the main thread from any thread; it runs after the current event.
    virtual void post(std::function<void()> callback) = 0;
};

// A pending call; destroying it or calling cancel() means the callback never runs.
class ScheduledCall {
  public:
    virtual ~ScheduledCall() = default;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

}  // namespace glimmet
