#include "app/platform/SerialQueue.h"

#include <future>

namespace glimmet {

void SerialQueue::sync(std::function<void()> job) {
    std::promise<void> done;
    async([&job, &done] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

ThreadSerialQueue::ThreadSerialQueue(std::string label, std::function<void()> atThreadStart, AtEnd atEnd,
                                     ThreadStart threadStart)
    : label_(std::move(label)),
      atThreadStart_(std::move(atThreadStart)),
      atEnd_(atEnd),
      threadStart_(std::move(threadStart)) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    thread_.request_stop();
    wake_.notify_all();
}

void ThreadSerialQueue::async(std::function<void()> job) {
    {
        const std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
        // Started by its first job: many queues serve what a session may never use, and an idle
        // thread still holds its stack and allocator arena.
        if (!thread_.joinable()) {
            // The new thread waits for this lock before its first job.
            const auto create = [this] {
                thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
            };
            if (threadStart_) {
                threadStart_(create);
            } else {
                create();
            }
        }
    }
    wake_.notify_one();
}

void ThreadSerialQueue::run(std::stop_token stop) {
    if (atThreadStart_) {
        atThreadStart_();
    }
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); }) ||
                (stop.stop_requested() && atEnd_ == AtEnd::dropQueued)) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace glimmet
