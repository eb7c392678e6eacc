#pragma once

#include <functional>

#include "app/platform/SerialQueue.h"

namespace glimmet {

// A serial queue that runs each job at once, on the caller's thread: for tests where what matters
// is that work leaves the main thread's turn and comes back through the scheduler, not when.
class InlineSerialQueue final : public SerialQueue {
  public:
    void async(std::function<void()> job) override {
        ++jobsRun;
        job();
    }

    int jobsRun = 0;
};

}  // namespace glimmet
