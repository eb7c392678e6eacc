#pragma once

#include <chrono>

namespace glimmet {

// Ends the process at most `limit` after the quit began, whatever still runs then: a read that
// waits out its time-outs on a stopped peer, a thread the toolkit waits for at its end, the main
// thread held in a toolkit's call to the bus. The orderly end comes first whenever it can, and the
// settings are written at its start. A step of the quit that bounds its own wait gets its time
// (see QuitDeadlineWatch). The exit status is 0, as for a quit.
class QuitDeadline {
  public:
    // Once, at start: the thread that keeps the deadline waits from now on.
    static void prepare(std::chrono::milliseconds limit);
    // The quit began: the first call counts. Safe in a signal handler.
    static void arm() noexcept;
    // A step of the quit begins that ends within `span` by itself: the process is not ended
    // before. Nothing before prepare().
    static void leaveTimeFor(std::chrono::milliseconds span) noexcept;
};

}  // namespace glimmet
