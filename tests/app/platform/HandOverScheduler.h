#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "app/platform/Scheduler.h"

namespace glimmet::testing_support {

// Main-thread calls handed over from worker threads; the test thread waits for them and runs them.
class HandOverScheduler final : public Scheduler {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    Date wallNow() const override { return Date{0}; }
    std::unique_ptr<ScheduledCall> schedule(Duration, std::function<void()>) override { return nullptr; }
    void post(std::function<void()> callback) override {
        const std::lock_guard lock(mutex_);
        posted_.push_back(std::move(callback));
        ready_.notify_all();
    }

    // Runs the next posted call; false when none came within `limit`.
    bool runNext(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, limit, [this] { return !posted_.empty(); })) {
            return false;
        }
        std::function<void()> call = std::move(posted_.front());
        posted_.pop_front();
        lock.unlock();
        call();
        return true;
    }

    std::size_t postedCount() {
        const std::lock_guard lock(mutex_);
        return posted_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace glimmet::testing_support
