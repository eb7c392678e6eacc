/*
 * Checks that UptimeClock starts at 00:00:00 and emits textChanged only when update brings a text
 * that differs from the current one.
 */
#include <gtest/gtest.h>

#include "app/models/UptimeClock.h"

namespace glimmet {
namespace {

TEST(UptimeClockTest, OnlyAChangedTextNotifies) {
    UptimeClock clock;
    int notified = 0;
    QObject::connect(&clock, &UptimeClock::textChanged, [&] { ++notified; });
    EXPECT_EQ(clock.text(), "00:00:00");
    clock.update("00:00:00");
    EXPECT_EQ(notified, 0);
    clock.update("00:00:01");
    clock.update("00:00:01");
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(clock.text(), "00:00:01");
}

}  // namespace
}  // namespace glimmet
