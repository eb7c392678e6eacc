#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "app/platform/SerialQueue.h"

namespace glimmet {

// A serial queue whose jobs run only when a test says so, on the test's thread. sync() first runs
// everything queued before it, as a real serial queue would.
class ManualSerialQueue final : public SerialQueue {
  public:
    void async(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
    void sync(std::function<void()> job) override {
        runAll();
        ++syncCount_;
        job();
    }

    // Runs the oldest job; false when none was waiting.
    bool runNext() {
        if (jobs_.empty()) {
            return false;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
        return true;
    }
    void runAll() {
        while (runNext()) {
        }
    }

    std::size_t pendingCount() const { return jobs_.size(); }
    std::size_t syncCount() const { return syncCount_; }

  private:
    std::deque<std::function<void()>> jobs_;
    std::size_t syncCount_ = 0;
};

}  // namespace glimmet
