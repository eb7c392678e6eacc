#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace glimmet {

// X11 events carry no tag: the keys this program posted are remembered for a short while, so
// the input listener can tell a key that came from the synthetic device as its own.
class SyntheticKeyLedger {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds lifetime{200};

    void record(std::uint32_t keycode, Clock::time_point postedAt);
    // True, once per recorded key, for a key recorded within the lifetime.
    bool consume(std::uint32_t keycode, Clock::time_point seenAt);

  private:
    struct Entry {
        std::uint32_t keycode;
        Clock::time_point postedAt;
    };
    void dropExpired(Clock::time_point now);

    std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace glimmet
