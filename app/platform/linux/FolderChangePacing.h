#pragma once

#include <chrono>
#include <optional>

namespace glimmet {

// When folders that keep changing are read again: once their changes have been quiet for `settle`,
// at the latest `longestWait` after the first change since the last reading began, and never sooner
// than `minInterval` after the last reading ended. Under changes that never stop, a reading comes
// once per `longestWait` or `minInterval`, whichever is longer, so its cost is bounded by the
// reading's own; a change is never left unread. Times come from the caller: no clock of its own.
class FolderChangePacing {
  public:
    using Time = std::chrono::steady_clock::time_point;
    struct Timing {
        std::chrono::milliseconds settle{500};
        std::chrono::milliseconds longestWait{3000};
        std::chrono::milliseconds minInterval{1000};
    };

    explicit FolderChangePacing(Timing timing) : timing_(timing) {}

    void changed(Time now);
    // A change noted after this is one the reading may have missed.
    void readingStarted();
    void readingEnded(Time now);
    // When the next reading is due; none while nothing changed since the last began.
    std::optional<Time> due() const;

  private:
    Timing timing_;
    std::optional<Time> firstChange_;
    std::optional<Time> lastChange_;
    std::optional<Time> lastReadingEnd_;
};

}  // namespace glimmet
