/*
 * Checks when cancel callbacks run, which way cancellation travels between linked tokens, and how
 * a timed wait ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/support/CancellationToken.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

TEST(CancellationTokenTest, CallbacksRunOnceAndOnlyWhileRegistered) {
    CancellationToken token;
    int kept = 0;
    int dropped = 0;
    auto keep = token.onCancel([&] { ++kept; });
    {
        // The registration ends with this block, before the cancel, so its callback must not run.
        auto drop = token.onCancel([&] { ++dropped; });
    }
    // A copy shares the state: cancelling it cancels token, and the second cancel runs nothing
    // again.
    const CancellationToken copy = token;
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);

    int late = 0;
    auto afterwards = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancellationTokenTest, LinkedTokenFollowsItsParentButNotTheOtherWay) {
    CancellationToken parent;
    auto [child, link] = CancellationToken::linkedTo(parent);
    child.cancel();
    EXPECT_FALSE(parent.isCancelled());

    // The first child is already cancelled, so a fresh one is needed to show the parent's effect.
    auto [second, secondLink] = CancellationToken::linkedTo(parent);
    parent.cancel();
    EXPECT_TRUE(second.isCancelled());
}

TEST(CancellationTokenTest, WaitEndsWhenAnotherThreadCancels) {
    CancellationToken token;
    EXPECT_FALSE(token.waitFor(1ms));
    std::thread canceller([token] { token.cancel(); });
    // Ten seconds is only an upper bound. EXPECT, not ASSERT, so a failure still reaches the join.
    EXPECT_TRUE(token.waitFor(10s));
    canceller.join();
}

}  // namespace
}  // namespace glimmet
