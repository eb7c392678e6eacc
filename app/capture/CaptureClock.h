#pragma once

#include <chrono>
#include <cstdint>

#include "app/platform/Scheduler.h"

namespace glimmet {

// The scheduler's monotonic clock in nanoseconds; jobs on the queues read it through the scheduler,
// never through the coordinator, which may be gone by the time a read returns.
inline std::uint64_t uptimeNs(const Scheduler& scheduler) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(scheduler.now().time_since_epoch()).count());
}

inline double millisSince(std::uint64_t startNs, std::uint64_t nowNs) {
    return nowNs > startNs ? static_cast<double>(nowNs - startNs) / 1'000'000.0 : 0.0;
}

}  // namespace glimmet
