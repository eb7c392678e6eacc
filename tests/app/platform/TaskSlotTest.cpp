/*
 * Takes tickets from a TaskSlot and checks that a newer start(), cancel() or the slot's
 * destruction cancels the token handed out before.
 */
#include <gtest/gtest.h>

#include "app/platform/TaskSlot.h"

namespace glimmet {
namespace {

TEST(TaskSlotTest, StartingNewWorkMakesTheOldTicketStaleAndCancelled) {
    TaskSlot slot;
    const auto first = slot.start();
    EXPECT_TRUE(slot.isCurrent(first));

    const auto second = slot.start();
    EXPECT_TRUE(first.token.isCancelled());
    EXPECT_FALSE(slot.isCurrent(first));
    EXPECT_TRUE(slot.isCurrent(second));

    slot.cancel();
    EXPECT_TRUE(second.token.isCancelled());
    EXPECT_FALSE(slot.isCurrent(second));
}

TEST(TaskSlotTest, DestroyingTheSlotCancelsItsWork) {
    CancellationToken token;
    {
        TaskSlot slot;
        // The token is copied out so that it can still be asked once the slot is gone.
        token = slot.start().token;
        EXPECT_FALSE(token.isCancelled());
    }
    EXPECT_TRUE(token.isCancelled());
}

}  // namespace
}  // namespace glimmet
