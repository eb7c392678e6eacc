#include <gtest/gtest.h>

#include <future>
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

}  // namespace
}  // namespace glimmet
