#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "app/platform/SerialQueue.h"

namespace glimmet {
namespace {

TEST(SerialQueueTest, RunsJobsOneAtATimeInOrderOffTheCallingThread) {
    std::vector<int> order;
    std::promise<std::thread::id> worker;
    std::promise<void> done;
    {
        ThreadSerialQueue queue("test.serial");
        queue.async([&] { worker.set_value(std::this_thread::get_id()); });
        for (int i = 0; i < 100; ++i) {
            queue.async([&order, i] { order.push_back(i); });  // unguarded: a second runner would race
        }
        queue.async([&] { done.set_value(); });
        done.get_future().wait();
    }
    EXPECT_NE(worker.get_future().get(), std::this_thread::get_id());
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// The program builds many queues at start for work a session may never do: none holds a thread
// (its stack and allocator arena) before its first job.
TEST(SerialQueueTest, AQueueStartsItsThreadWithItsFirstJob) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = threads();
    {
        std::vector<std::unique_ptr<ThreadSerialQueue>> queues;
        for (int i = 0; i < 8; ++i) {
            queues.push_back(std::make_unique<ThreadSerialQueue>("test.idle"));
        }
        EXPECT_EQ(threads(), before);
        queues[3]->sync([] {});
        EXPECT_EQ(threads(), before + 1);
        queues[3]->sync([] {});
        EXPECT_EQ(threads(), before + 1) << "one thread for the queue's life";
    }
    EXPECT_EQ(threads(), before) << "joined when the queue goes";
}

// What a running job (1) and five queued ones (10 each) added once the queue is gone.
int endWithQueuedJobs(ThreadSerialQueue::AtEnd atEnd) {
    auto queue = std::make_unique<ThreadSerialQueue>("test.ending", std::function<void()>{}, atEnd);
    std::promise<void> running;
    std::promise<void> release;
    std::atomic<int> ran = 0;
    queue->async([&] {
        running.set_value();
        release.get_future().wait();
        ++ran;
    });
    for (int i = 0; i < 5; ++i) {
        queue->async([&] { ran += 10; });
    }
    running.get_future().wait();
    std::promise<void> going;
    std::thread owner([&] {
        going.set_value();
        queue.reset();
    });
    going.get_future().wait();
    // The owner has asked the queue to stop and waits for the running job.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release.set_value();
    owner.join();
    return ran;
}

// A queue that goes finishes the job it runs and drops the rest unrun: a program that quits while
// reads wait behind a stalled one must not run them. A queue of writes runs them all first.
TEST(SerialQueueTest, JobsStillQueuedWhenTheQueueGoesAreDroppedUnlessTheyWrite) {
    for (const auto atEnd : {ThreadSerialQueue::AtEnd::dropQueued, ThreadSerialQueue::AtEnd::finishQueued}) {
        SCOPED_TRACE(atEnd == ThreadSerialQueue::AtEnd::dropQueued ? "reads" : "writes");
        EXPECT_EQ(endWithQueuedJobs(atEnd), atEnd == ThreadSerialQueue::AtEnd::dropQueued ? 1 : 51);
    }
}

}  // namespace
}  // namespace glimmet