/*
 * Counts successive presses, each measured against the one just before it, not the first.
 */
#include "app/platform/linux/ClickCounter.h"

#include <cmath>

namespace glimmet {

std::int64_t ClickCounter::press(std::int64_t timeMs, double x, double y) {
    std::int64_t count = 1;
    if (last_) {
        const std::int64_t elapsed = timeMs - last_->timeMs;
        const bool near = std::abs(x - last_->x) <= maxDistance_ && std::abs(y - last_->y) <= maxDistance_;
        // A time that runs backwards, as when the server's counter wraps, restarts at 1.
        if (elapsed >= 0 && elapsed <= intervalMs_ && near) {
            count = last_->count + 1;
        }
    }
    last_ = Press{timeMs, x, y, count};
    return count;
}

}  // namespace glimmet
