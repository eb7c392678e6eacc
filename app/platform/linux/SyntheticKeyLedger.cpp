/*
 * Keeps posted keys in a queue, oldest first, and strikes one off for each matching sighting; both
 * public calls shed expired entries before they touch the queue.
 */
#include "app/platform/linux/SyntheticKeyLedger.h"

#include <algorithm>

namespace glimmet {

// The caller holds the mutex. It stops at the first entry still young enough; one exactly 200 ms
// old stays.
void SyntheticKeyLedger::dropExpired(Clock::time_point now) {
    while (!entries_.empty() && now - entries_.front().postedAt > lifetime) {
        entries_.pop_front();
    }
}

void SyntheticKeyLedger::record(std::uint32_t keycode, Clock::time_point postedAt) {
    const std::lock_guard guard(mutex_);
    dropExpired(postedAt);
    entries_.push_back(Entry{keycode, postedAt});
}

bool SyntheticKeyLedger::consume(std::uint32_t keycode, Clock::time_point seenAt) {
    const std::lock_guard guard(mutex_);
    dropExpired(seenAt);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.keycode == keycode; });
    if (it == entries_.end()) {
        return false;
    }
    entries_.erase(it);
    return true;
}

}  // namespace glimmet
