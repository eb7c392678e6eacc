/*
 * Drives VirtualScheduler by hand: schedule() queues a closure and returns a handle, advance()
 * moves the virtual clock and runs what falls due on the way, and runPosted() runs what post()
 * queued. No test sleeps, so times are exact. The handle owns the call, so the tests keep it in a
 * variable for as long as the call should run, and they watch through weak pointers when a closure
 * is released.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

TEST(VirtualSchedulerTest, RunsCallsInDueOrderOnlyAsTimeAdvances) {
    VirtualScheduler scheduler;
    std::string log;
    auto b = scheduler.schedule(20ms, [&] { log += "b"; });
    auto a = scheduler.schedule(10ms, [&] { log += "a"; });
    auto c = scheduler.schedule(20ms, [&] { log += "c"; });  // same time as b: after it
    auto now = scheduler.schedule(0ms, [&] { log += "0"; });
    EXPECT_EQ(log, "");  // never from inside schedule()

    scheduler.advance(9ms);
    EXPECT_EQ(log, "0");
    scheduler.advance(1ms);
    EXPECT_EQ(log, "0a");
    scheduler.advance(100ms);
    EXPECT_EQ(log, "0abc");
    EXPECT_FALSE(b->isPending());
}

TEST(VirtualSchedulerTest, DroppedOrCancelledCallsNeverRun) {
    VirtualScheduler scheduler;
    int runs = 0;
    auto kept = scheduler.schedule(5ms, [&] { ++runs; });
    scheduler.schedule(5ms, [&] { runs += 100; });  // handle dropped at once
    kept->cancel();
    scheduler.advance(1s);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A closure may hold what owns the scheduler; kept after cancelling, it would never be freed.
TEST(VirtualSchedulerTest, CallsThatRanOrWereDroppedReleaseTheirClosure) {
    VirtualScheduler scheduler;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    auto cancelled = scheduler.schedule(1h, [captured] { ++*captured; });
    auto dropped = scheduler.schedule(1h, [captured] { ++*captured; });
    auto ran = scheduler.schedule(1ms, [captured] { ++*captured; });
    std::unique_ptr<ScheduledCall> selfCancelling;
    // The handle is captured by reference because it is assigned only after schedule() returns.
    selfCancelling = scheduler.schedule(2ms, [captured, &selfCancelling] {
        selfCancelling.reset();  // drops its own handle while running
        // The closure still uses its own capture here, so it must outlive the loss of its handle
        // until it returns.
        ++*captured;
    });
    // From here the closures alone hold the number, so watch expires when the last of them is
    // destroyed.
    captured.reset();

    cancelled->cancel();
    dropped.reset();
    // The calls due at 1 and 2 ms have not run and still hold it.
    EXPECT_FALSE(watch.expired());
    scheduler.advance(5ms);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(cancelled->isPending());
    EXPECT_FALSE(ran->isPending());
}

TEST(VirtualSchedulerTest, CancellingReleasesTheClosureBeforeItsTime) {
    VirtualScheduler scheduler;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = captured;
    auto call = scheduler.schedule(1h, [captured] { ++*captured; });
    captured.reset();
    call->cancel();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(VirtualSchedulerTest, CallsScheduledByCallsRunWithinTheSameAdvance) {
    VirtualScheduler scheduler;
    std::vector<double> times;
    const auto start = scheduler.now();
    std::unique_ptr<ScheduledCall> second;
    auto first = scheduler.schedule(10ms, [&] {
        times.push_back(std::chrono::duration<double, std::milli>(scheduler.now() - start).count());
        // Queued at 10 ms for 15 ms later, so due at 25, within the advance to 30. During a call
        // now() reads the time it was due, not the end of the advance.
        second = scheduler.schedule(15ms, [&] {
            times.push_back(std::chrono::duration<double, std::milli>(scheduler.now() - start).count());
        });
    });
    scheduler.advance(30ms);
    EXPECT_EQ(times, (std::vector<double>{10, 25}));
    const double elapsedMs = std::chrono::duration<double, std::milli>(scheduler.now() - start).count();
    EXPECT_DOUBLE_EQ(elapsedMs, 30);
    // The wall clock moves with the virtual one: the .03 is the 30 ms advanced.
    EXPECT_DOUBLE_EQ(scheduler.wallNow().secondsSinceReferenceDate, 788918400.03);
}

TEST(VirtualSchedulerTest, PostedCallsFromOtherThreadsRunOnTheTestThread) {
    VirtualScheduler scheduler;
    const auto testThread = std::this_thread::get_id();
    bool ranHere = false;
    // Joining at once means the post is complete before ranHere is read.
    std::thread([&] { scheduler.post([&] { ranHere = std::this_thread::get_id() == testThread; }); }).join();
    EXPECT_FALSE(ranHere);
    scheduler.runPosted();
    EXPECT_TRUE(ranHere);
}

}  // namespace
}  // namespace glimmet
