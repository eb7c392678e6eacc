#pragma once

#include <chrono>
#include <map>
#include <string>

namespace glimmet {

// The programs on a bus that let a call time out, each left alone for a pause: a hung program
// would otherwise cost a full time-out on every one of the many calls of one read. The first pause
// is short, because a program that is starting or busy with the very gesture being read misses a
// deadline too, and answers again a moment later; each time-out in a row doubles it, up to the
// longest, and an answer ends it. Calls that run out during a pause were sent before it: they add
// nothing.
class StalledPeers {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds firstPause{250};
    static constexpr std::chrono::milliseconds longestPause{2000};

    bool isLeftAlone(const std::string& peer, Clock::time_point now) const;
    void timedOut(const std::string& peer, Clock::time_point now);
    void answered(const std::string& peer);

  private:
    struct Stall {
        Clock::time_point until;
        std::chrono::milliseconds pause;
    };
    std::map<std::string, Stall> stalls_;
};

}  // namespace glimmet
