/*
 * Keeps three optional times and works out from them when the next reading is due; the caller
 * reports changes, starts and ends.
 */
#include "app/platform/linux/FolderChangePacing.h"

#include <algorithm>

namespace glimmet {

void FolderChangePacing::changed(Time now) {
    if (!firstChange_) {
        firstChange_ = now;
    }
    lastChange_ = now;
}

void FolderChangePacing::readingStarted() {
    firstChange_.reset();
    lastChange_.reset();
}

void FolderChangePacing::readingEnded(Time now) {
    lastReadingEnd_ = now;
}

std::optional<FolderChangePacing::Time> FolderChangePacing::due() const {
    if (!firstChange_ || !lastChange_) {
        return std::nullopt;
    }
    // Changes at 0 and 2800 ms with the default timing give min(3300, 3000) = 3000; a reading that
    // ended at 2500 pushes that to 3500.
    Time at = std::min(*lastChange_ + timing_.settle, *firstChange_ + timing_.longestWait);
    if (lastReadingEnd_) {
        at = std::max(at, *lastReadingEnd_ + timing_.minInterval);
    }
    return at;
}

}  // namespace glimmet
