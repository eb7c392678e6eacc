#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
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

// This process's threads by id. A joined thread stays listed for a moment after the join returns:
// the kernel reaps it after it has woken the joiner.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

std::size_t threadsSince(const std::set<std::string>& before) {
    const std::set<std::string> now = threadIds();
    return static_cast<std::size_t>(
        std::count_if(now.begin(), now.end(), [&](const std::string& id) { return before.count(id) == 0; }));
}

// The program builds many queues at start for work a session may never do: none holds a thread
// (its stack and allocator arena) before its first job.
TEST(SerialQueueTest, AQueueStartsItsThreadWithItsFirstJob) {
    // Counted against the threads of this moment: an earlier test's joined thread may still be listed.
    const std::set<std::string> before = threadIds();
    {
        std::vector<std::unique_ptr<ThreadSerialQueue>> queues;
        for (int i = 0; i < 8; ++i) {
            queues.push_back(std::make_unique<ThreadSerialQueue>("test.idle"));
        }
        EXPECT_EQ(threadsSince(before), 0u);
        queues[3]->sync([] {});
        EXPECT_EQ(threadsSince(before), 1u);
        queues[3]->sync([] {});
        EXPECT_EQ(threadsSince(before), 1u) << "one thread for the queue's life";
    }
    const auto reapedBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadsSince(before) != 0 && std::chrono::steady_clock::now() < reapedBy) {
        std::this_thread::yield();
    }
    EXPECT_EQ(threadsSince(before), 0u) << "joined when the queue goes";
}

// A queue given a thread start (the platform's, at the program's priority) has its thread created
// there, elsewhere than on the poster's thread, once, with the first job; the jobs run as before.
TEST(SerialQueueTest, AQueueHasItsThreadCreatedByItsThreadStartOnceWithItsFirstJob) {
    int starts = 0;
    std::vector<int> order;
    {
        ThreadSerialQueue queue("test.started", std::function<void()>{}, ThreadSerialQueue::AtEnd::dropQueued,
                                [&starts](const std::function<void()>& create) {
                                    ++starts;
                                    std::thread(create).join();
                                });
        EXPECT_EQ(starts, 0) << "an idle queue starts nothing";
        for (int i = 0; i < 3; ++i) {
            queue.async([&order, i] { order.push_back(i); });
        }
        queue.sync([] {});
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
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