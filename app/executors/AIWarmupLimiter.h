#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/chat/ResolvedAIConfig.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// At most one connection warm-up per base URL (compared without regard to case) in 15 seconds,
// on the monotonic clock, and none to a server elsewhere before the user gave a key: the request
// would tell that host about this machine without consent. The time is taken when a warm-up
// starts, so a second call is skipped even while the first is still running.
class AIWarmupLimiter {
  public:
    static constexpr std::chrono::seconds interval{15};

    // True when a warm-up of the resolved endpoint should start now; it is then recorded as
    // started. An endpoint off this machine and the local network needs a key.
    bool shouldStart(const ResolvedAIConfig& resolved, Scheduler::TimePoint now);

  private:
    struct Last {
        std::string baseURL;  // lower-cased
        Scheduler::TimePoint at;
    };
    std::optional<Last> last_;
};

}  // namespace glimmet
