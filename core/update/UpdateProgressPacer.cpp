/*
 * Measures the interval from the last report that passed; a refused call changes no state, so
 * frequent calls cannot postpone the next one.
 */
#include "core/update/UpdateProgressPacer.h"

namespace glimmet {

bool UpdateProgressPacer::shouldReport(std::int64_t bytesWritten, std::int64_t expectedBytes, TimePoint now) {
    const bool complete = expectedBytes >= 1 && bytesWritten >= expectedBytes;
    if (!complete && hasReported_ && now - lastReport_ < interval_) {
        return false;
    }
    markReported(now);
    return true;
}

}  // namespace glimmet
