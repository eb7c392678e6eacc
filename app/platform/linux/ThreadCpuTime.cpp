/*
 * Reads the per-thread CPU clock, whose seconds and nanoseconds parts are summed into one
 * nanosecond count.
 */
#include "app/platform/linux/ThreadCpuTime.h"

#include <time.h>

namespace glimmet {

std::optional<std::chrono::nanoseconds> currentThreadCpuTime() {
    timespec spec{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec) != 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec);
}

}  // namespace glimmet
