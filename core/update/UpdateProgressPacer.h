#pragma once

#include <chrono>
#include <cstdint>

namespace glimmet {

// Lets through at most one download progress report per interval, so a fast transfer cannot
// flood the interface; the first report and the one that completes a known size always pass.
class UpdateProgressPacer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds defaultInterval{100};

    explicit UpdateProgressPacer(std::chrono::nanoseconds interval = defaultInterval) : interval_(interval) {}

    // True when this report is to be made; it then counts as the last one made.
    bool shouldReport(std::int64_t bytesWritten, std::int64_t expectedBytes, TimePoint now);

    // Counts a report made outside the pacer (the final one).
    void markReported(TimePoint now) {
        lastReport_ = now;
        hasReported_ = true;
    }

  private:
    std::chrono::nanoseconds interval_;
    TimePoint lastReport_{};
    bool hasReported_ = false;
};

}  // namespace glimmet
