/*
 * Checks how StreamingBubbleCoalescer thins out a fast stream of partial texts. The first submit
 * is flushed at once, later ones within 30 ms are held, and when the interval ends only the newest
 * is flushed. The virtual scheduler places submits just before and after that limit, and cancel()
 * ends the stream for good.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/coordinator/StreamingBubbleCoalescer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class StreamingBubbleCoalescerTest : public ::testing::Test {
  protected:
    VirtualScheduler scheduler;
    // Text and engine are joined as "text|engine", so one comparison shows that both come from the
    // same submit.
    std::vector<std::string> flushed;
    StreamingBubbleCoalescer coalescer{scheduler, [this](const std::string& text, const std::string& engine) {
                                           flushed.push_back(text + "|" + engine);
                                       }};
};

TEST_F(StreamingBubbleCoalescerTest, FirstGoesAtOnceLaterOnesAtTheIntervalAndTheNewestWins) {
    coalescer.submit("a", "m");
    EXPECT_EQ(flushed, std::vector<std::string>{"a|m"});
    scheduler.advance(10ms);
    coalescer.submit("ab", "m");
    scheduler.advance(5ms);
    coalescer.submit("abc", "m2");
    EXPECT_EQ(flushed.size(), 1u);
    // Due 30 ms after the first flush, carrying only the newest text.
    scheduler.advance(14ms);
    EXPECT_EQ(flushed.size(), 1u);
    // 10 + 5 + 14 = 29 ms had passed without a flush; this is the 30th. The wait counts from the
    // first flush, so the submit at 15 ms did not put it off.
    scheduler.advance(1ms);
    EXPECT_EQ(flushed, (std::vector<std::string>{"a|m", "abc|m2"}));
    scheduler.advance(1s);
    EXPECT_EQ(flushed.size(), 2u);
    // After a quiet interval the next one goes at once again.
    coalescer.submit("abcd", "m");
    EXPECT_EQ(flushed.back(), "abcd|m");
}

TEST_F(StreamingBubbleCoalescerTest, ADelayedFlushWaitsAtLeastOneMillisecond) {
    coalescer.submit("a", "");
    // At 29.5 ms only 0.5 ms of the interval is left, which is raised to 1 ms. The flush is due at
    // 30.5 ms, so 30.1 ms still shows one entry and 30.5 ms shows two.
    scheduler.advance(29500us);
    coalescer.submit("ab", "");
    scheduler.advance(600us);
    EXPECT_EQ(flushed.size(), 1u);
    scheduler.advance(400us);
    EXPECT_EQ(flushed.size(), 2u);
}

TEST_F(StreamingBubbleCoalescerTest, AWallClockSteppedBackDoesNotFreezeTheStream) {
    coalescer.submit("a", "");
    // Sets the wall clock back an hour. Measured by that clock the interval would seem to last an
    // hour more; the flush still comes at 5 + 25 = 30 ms.
    scheduler.stepWallClock(-3600);
    scheduler.advance(5ms);
    coalescer.submit("ab", "");
    scheduler.advance(25ms);
    EXPECT_EQ(flushed, (std::vector<std::string>{"a|", "ab|"}));
}

TEST_F(StreamingBubbleCoalescerTest, CancelDropsWhatWaitsAndEverythingAfter) {
    coalescer.submit("a", "");
    scheduler.advance(5ms);
    coalescer.submit("ab", "");
    EXPECT_TRUE(coalescer.hasPendingFlush());
    coalescer.cancel();
    EXPECT_FALSE(coalescer.hasPendingFlush());
    scheduler.advance(1s);
    coalescer.submit("abc", "");
    scheduler.advance(1s);
    EXPECT_EQ(flushed, std::vector<std::string>{"a|"});
    // The cancelled flush must not stay behind in the scheduler, and the submit after cancel()
    // must not have planned a new one.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace glimmet
