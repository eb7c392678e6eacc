#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/platform/Scheduler.h"

namespace glimmet {

// Thins a stream of partial texts (each the whole text so far) to at most one bubble update per
// interval: the first goes out at once, later ones after the interval, and the newest always wins.
// Timed on the monotonic clock, so a wall clock stepped back cannot stall the stream. Main thread.
class StreamingBubbleCoalescer {
  public:
    using Flush = std::function<void(const std::string& text, const std::string& engineName)>;

    static constexpr Scheduler::Duration interval = std::chrono::milliseconds(30);
    static constexpr Scheduler::Duration minimumWait = std::chrono::milliseconds(1);

    StreamingBubbleCoalescer(Scheduler& scheduler, Flush onFlush);
    StreamingBubbleCoalescer(const StreamingBubbleCoalescer&) = delete;
    StreamingBubbleCoalescer& operator=(const StreamingBubbleCoalescer&) = delete;

    void submit(const std::string& text, const std::string& engineName);
    // Drops what waits and ignores everything after.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool hasPendingFlush() const { return flushTask_ != nullptr; }

  private:
    void flushNow(std::string text, std::string engineName);

    Scheduler& scheduler_;
    const Flush onFlush_;
    std::optional<Scheduler::TimePoint> lastFlushTime_;
    std::optional<std::pair<std::string, std::string>> pending_;
    std::unique_ptr<ScheduledCall> flushTask_;
    bool cancelled_ = false;
};

}  // namespace glimmet
