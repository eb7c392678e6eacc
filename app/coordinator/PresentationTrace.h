#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// Times one opening of a panel on the main thread, from the request to its first frame: the wall
// time of each step and the main thread's CPU time over the whole span, as one log line. Starting
// again drops an unfinished opening.
class PresentationTrace {
  public:
    using Duration = std::chrono::nanoseconds;
    struct Clocks {
        // Monotonic time.
        std::function<std::chrono::steady_clock::time_point()> now;
        // CPU time of the calling thread; none when it cannot be read.
        std::function<std::optional<Duration>()> threadCpu;
    };

    PresentationTrace(std::string name, Clocks clocks);

    // `alreadySpent`: time the request took before it reached this trace (a capture timed on its
    // own clock); counted in the total, not in the CPU time.
    void start(Duration alreadySpent = Duration::zero());
    // A step of a running opening; nothing otherwise.
    void mark(std::string_view step);
    // The line for the log, e.g. "Palette timings: captured=12.40 shown=14.02 painted=31.70
    // totalMs=31.70 mainCpuMs=4.10"; none when no opening runs. Ends the opening.
    std::optional<std::string> finish(std::string_view lastStep);
    void cancel() { running_ = false; }
    bool isRunning() const { return running_; }

  private:
    double sinceStartMs(std::chrono::steady_clock::time_point at) const;

    std::string name_;
    Clocks clocks_;
    bool running_ = false;
    std::chrono::steady_clock::time_point start_;
    std::optional<Duration> startCpu_;
    std::vector<std::pair<std::string, double>> steps_;
};

}  // namespace glimmet
