#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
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

}  // namespace
}  // namespace glimmet
