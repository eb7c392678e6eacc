/*
 * Feeds one counter a series of presses, each a time and a position, and checks when its count
 * goes on and when it starts again at 1.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/ClickCounter.h"

namespace glimmet {
namespace {

TEST(ClickCounterTest, PressesCountOnWithinTheIntervalAndDistance) {
    ClickCounter clicks(400, 5);
    EXPECT_EQ(clicks.press(1000, 10, 10), 1);
    EXPECT_EQ(clicks.press(1300, 12, 10), 2);
    EXPECT_EQ(clicks.press(1600, 12, 14), 3);
    // 500 after the press before, past the interval of 400.
    EXPECT_EQ(clicks.press(2100, 12, 14), 1) << "too slow";
    EXPECT_EQ(clicks.press(2200, 30, 14), 1) << "too far";
    clicks.reset();
    // Same spot and only 100 later, so only the reset can make this 1.
    EXPECT_EQ(clicks.press(2300, 30, 14), 1) << "another button came between";
    EXPECT_EQ(clicks.press(100, 30, 14), 1) << "the server clock wrapped";
}

}  // namespace
}  // namespace glimmet
