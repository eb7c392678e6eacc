/*
 * Serves the screen height from a cache behind one mutex, keeping only positive readings.
 */
#include "app/capture/ScreenHeightCache.h"

namespace glimmet {

double ScreenHeightCache::height() {
    const std::lock_guard guard(lock_);
    if (cachedHeight_ && *cachedHeight_ > 0) {
        return *cachedHeight_;
    }
    const std::optional<double> read = read_ ? read_() : std::nullopt;
    if (read && *read > 0) {
        cachedHeight_ = read;
        return *read;
    }
    // Not cached, so the next call asks read_ again.
    return fallbackHeight;
}

void ScreenHeightCache::invalidate() {
    const std::lock_guard guard(lock_);
    cachedHeight_.reset();
}

}  // namespace glimmet
