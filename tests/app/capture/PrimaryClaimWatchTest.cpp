#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "app/capture/CaptureClock.h"
#include "app/capture/PrimaryClaimWatch.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds claimWait{2000};

struct PrimaryClaimWatchTest : ::testing::Test {
    VirtualScheduler scheduler;
    FakeClipboard primary;
    int changes = 0;
    int checks = 0;
};

// Told of each change, the watch does not ask on a timer: it asks once more at the end of its wait.
TEST_F(PrimaryClaimWatchTest, AToldChangeIsHeardAtOnceAndTheWatchAsksOnlyAtTheEndOfItsWait) {
    PrimaryClaimWatch watch(primary, scheduler, claimWait);
    watch.listen([this] { ++changes; });
    const auto start = uptimeNs(scheduler);
    watch.scheduleCheck(start, [this] { ++checks; });

    scheduler.advance(milliseconds(300));
    primary.replaceByOther({});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watch.changedAt(), scheduler.now());
    EXPECT_TRUE(watch.waiting(start));

    scheduler.advance(milliseconds(1699));
    EXPECT_EQ(checks, 0);
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(watch.waiting(start));
    // A step asked for at the end of the wait comes at once, not after another wait.
    watch.scheduleCheck(start, [this] { ++checks; });
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(checks, 2);
}

// Where changes are not told, the count is asked every few milliseconds.
TEST_F(PrimaryClaimWatchTest, WhereChangesAreNotToldTheWatchAsksEveryFewMilliseconds) {
    primary.tellsChanges = false;
    PrimaryClaimWatch watch(primary, scheduler, claimWait);
    watch.listen([this] { ++changes; });
    watch.scheduleCheck(uptimeNs(scheduler), [this] { ++checks; });
    scheduler.advance(milliseconds(2));
    EXPECT_EQ(checks, 1);
    primary.replaceByOther({});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(watch.changedAt().has_value());
}

// One step pends at a time: a pause to read the bus again, or the end, drops the check pending.
TEST_F(PrimaryClaimWatchTest, OneStepPendsAtATime) {
    PrimaryClaimWatch watch(primary, scheduler, claimWait);
    watch.listen([] {});
    int rereads = 0;
    watch.scheduleCheck(uptimeNs(scheduler), [this] { ++checks; });
    watch.after(milliseconds(40), [&rereads] { ++rereads; });
    scheduler.advance(claimWait);
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(rereads, 1);

    watch.scheduleCheck(uptimeNs(scheduler), [this] { ++checks; });
    watch.stop();
    scheduler.advance(claimWait);
    EXPECT_EQ(checks, 0);
}

TEST_F(PrimaryClaimWatchTest, AWatchGoneListensNoMore) {
    {
        PrimaryClaimWatch watch(primary, scheduler, claimWait);
        watch.listen([this] { ++changes; });
        ASSERT_TRUE(static_cast<bool>(primary.observer));
    }
    EXPECT_FALSE(static_cast<bool>(primary.observer));
}

}  // namespace
}  // namespace glimmet
