#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "app/platform/linux/ThreadLatency.h"
#include "tests/support/ThreadScheduling.h"

// A thread whose work nothing waits for runs at a lower priority, and the process-wide request for
// short slices (made once the event loop runs) leaves it as it is.
namespace glimmet {
namespace {

using rig::niceOf;
using rig::sliceOf;

TEST(ThreadLatencyTest, AThreadThatYieldsKeepsItsLowerPriorityWhenEveryThreadAsksForShortSlices) {
    std::mutex mutex;
    std::condition_variable changed;
    pid_t background = 0;
    bool done = false;
    std::thread worker([&] {
        ASSERT_TRUE(ThreadLatency::yieldForCurrentThread());
        ASSERT_TRUE(ThreadLatency::yieldForCurrentThread()) << "asking twice changes nothing";
        std::unique_lock lock(mutex);
        background = rig::currentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return background != 0; });
    }
    EXPECT_EQ(niceOf(background), ThreadLatency::backgroundNice);
    const auto self = rig::currentThreadId();
    const int main = niceOf(self);
    ThreadLatency::askForAllThreads();
    EXPECT_EQ(niceOf(background), ThreadLatency::backgroundNice);
    EXPECT_EQ(niceOf(self), main) << "the others keep theirs";
    const auto asked = static_cast<std::uint64_t>(
        std::chrono::nanoseconds(ThreadLatency::configuredSlice().value_or(std::chrono::microseconds(0)))
            .count());
    if (asked != 0 && sliceOf(self) == asked) {
        // A kernel that honours the request (Linux 6.12 on): the yielding thread kept its slice.
        EXPECT_NE(sliceOf(background), asked);
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    worker.join();
}

}  // namespace
}  // namespace glimmet
