#include "app/platform/linux/StalledPeers.h"

#include <algorithm>

namespace glimmet {

bool StalledPeers::isLeftAlone(const std::string& peer, Clock::time_point now) const {
    const auto found = stalls_.find(peer);
    return found != stalls_.end() && now < found->second.until;
}

void StalledPeers::timedOut(const std::string& peer, Clock::time_point now) {
    // A peer that has been quiet for the longest pause since its own ended starts over; peers that
    // left the bus go with it.
    std::erase_if(stalls_, [&](const auto& entry) { return now >= entry.second.until + longestPause; });
    const auto found = stalls_.find(peer);
    if (found != stalls_.end() && now < found->second.until) {
        // Calls sent together before the pause began run out together: one stall, not several.
        return;
    }
    const auto pause = found == stalls_.end() ? firstPause : std::min(found->second.pause * 2, longestPause);
    stalls_[peer] = Stall{now + pause, pause};
}

void StalledPeers::answered(const std::string& peer) {
    stalls_.erase(peer);
}

}  // namespace glimmet
