#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/platform/Scheduler.h"

namespace glimmet {

// At most one connection warm-up per base URL (compared without regard to case) in 15 seconds,
// on the monotonic clock. The time is taken when a warm-up starts, so a second call is skipped
// even while the first is still running.
class AIWarmupLimiter {
  public:
    static constexpr std::chrono::seconds interval{15};

    // True when a warm-up should start now; it is then recorded as started.
    bool shouldStart(std::string_view baseURL, Scheduler::TimePoint now);

  private:
    struct Last {
        std::string baseURL;  // lower-cased
        Scheduler::TimePoint at;
    };
    std::optional<Last> last_;
};

}  // namespace glimmet
