#pragma once

#include <cstdint>
#include <optional>

namespace glimmet {

// X11 reports presses, not click counts: a press counts on from the previous one when it comes
// within the double-click interval and distance, else starts again at 1.
class ClickCounter {
  public:
    ClickCounter(std::int64_t intervalMs, double maxDistance)
        : intervalMs_(intervalMs), maxDistance_(maxDistance) {}

    // `timeMs` is the press's server time in milliseconds.
    std::int64_t press(std::int64_t timeMs, double x, double y);
    // Another button in between ends a sequence.
    void reset() { last_.reset(); }

  private:
    struct Press {
        std::int64_t timeMs;
        double x;
        double y;
        std::int64_t count;
    };
    std::int64_t intervalMs_;
    double maxDistance_;
    std::optional<Press> last_;
};

}  // namespace glimmet
