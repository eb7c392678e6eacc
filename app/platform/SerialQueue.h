#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace glimmet {

// Work that must not block the main thread runs here, one job at a time, in order.
class SerialQueue {
  public:
    virtual ~SerialQueue() = default;
    virtual void async(std::function<void()> job) = 0;
    // Runs `job` after everything queued before it and waits for it. Never call it from a job of
    // the same queue.
    virtual void sync(std::function<void()> job);
};

// A serial queue on a thread of its own. When it is destroyed the running job is finished first;
// jobs still queued are dropped unrun (reads whose callers are going), or run first where they
// write what the person asked for (`AtEnd::finishQueued`).
class ThreadSerialQueue final : public SerialQueue {
  public:
    enum class AtEnd { dropQueued, finishQueued };
    // Runs `create` (which starts the queue's thread) and returns once it has run. A new thread
    // takes the nice value of the thread that starts it and can never lower it again: a thread that
    // yields to input must not start a queue's thread for the rest of the session. Empty: the thread
    // posting the first job starts it.
    using ThreadStart = std::function<void(const std::function<void()>& create)>;
    // `atThreadStart` runs first on the queue's thread (a scheduling request of its own).
    explicit ThreadSerialQueue(std::string label, std::function<void()> atThreadStart = {},
                               AtEnd atEnd = AtEnd::dropQueued, ThreadStart threadStart = {});
    ~ThreadSerialQueue() override;

    ThreadSerialQueue(const ThreadSerialQueue&) = delete;
    ThreadSerialQueue& operator=(const ThreadSerialQueue&) = delete;

    void async(std::function<void()> job) override;
    const std::string& label() const { return label_; }

  private:
    void run(std::stop_token stop);

    const std::string label_;
    std::function<void()> atThreadStart_;
    const AtEnd atEnd_;
    const ThreadStart threadStart_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    std::jthread thread_;
};

}  // namespace glimmet
