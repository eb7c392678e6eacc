/*
 * Feeds StalledPeers made-up times, so pauses of seconds are checked without waiting. timedOut()
 * starts or lengthens a peer's pause, isLeftAlone() asks whether a moment falls within it, and
 * answered() ends it. What carries over between calls is the peer's run of time-outs, which sets
 * the length of its next pause.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/StalledPeers.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Clock = StalledPeers::Clock;

TEST(StalledPeersTest, APeerIsLeftAloneForAPauseThatDoublesWithEachTimeOutInARow) {
    StalledPeers peers;
    const Clock::time_point start{};
    EXPECT_FALSE(peers.isLeftAlone(":1.5", start));
    peers.timedOut(":1.5", start);
    // 250 ms, then 500, 1000, 2000 and never longer, each from its own time-out.
    Clock::time_point stalledAt = start;
    for (const auto pause : {250ms, 500ms, 1000ms, 2000ms, 2000ms}) {
        SCOPED_TRACE(pause.count());
        EXPECT_TRUE(peers.isLeftAlone(":1.5", stalledAt + pause - 1ms));
        EXPECT_FALSE(peers.isLeftAlone(":1.5", stalledAt + pause));
        EXPECT_FALSE(peers.isLeftAlone(":1.6", stalledAt)) << "another peer is asked";
        // The next time-out falls exactly where the pause ends (250 ms, then 750, 1750, 3750) and
        // still counts as in a row.
        stalledAt += pause;
        peers.timedOut(":1.5", stalledAt);
    }
}

TEST(StalledPeersTest, AnAnswerOrALongQuietEndsTheRun) {
    const Clock::time_point start{};
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "quiet");
        StalledPeers peers;
        peers.timedOut(":1.5", start);
        peers.timedOut(":1.5", start + 250ms);  // 500 ms from here
        Clock::time_point next = start + 750ms;
        if (answered) {
            peers.answered(":1.5");
            // 300 ms lies inside the pause from 250 to 750 ms, so the answer alone can have ended
            // it.
            EXPECT_FALSE(peers.isLeftAlone(":1.5", start + 300ms));
        } else {
            // The quiet comes on top of the pause: a time-out at 750 ms itself would still double
            // it.
            next += StalledPeers::longestPause;
        }
        peers.timedOut(":1.5", next);
        EXPECT_TRUE(peers.isLeftAlone(":1.5", next + StalledPeers::firstPause - 1ms));
        EXPECT_FALSE(peers.isLeftAlone(":1.5", next + StalledPeers::firstPause)) << "the first pause again";
    }
}

TEST(StalledPeersTest, CallsThatRunOutTogetherAreOneStall) {
    StalledPeers peers;
    const Clock::time_point start{};
    for (int call = 0; call < 8; ++call) {
        // The last comes 7 ms after the first, yet the pause is measured from the first: those
        // inside it neither lengthen nor move it.
        peers.timedOut(":1.5", start + std::chrono::milliseconds(call));
    }
    EXPECT_FALSE(peers.isLeftAlone(":1.5", start + StalledPeers::firstPause)) << "the first pause only";
}

}  // namespace
}  // namespace glimmet
