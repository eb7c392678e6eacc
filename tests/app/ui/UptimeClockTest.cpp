/*
 * Checks the uptime text and its change signal: update signals only when the text differs from the
 * one held, which starts at zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/ui/UptimeClock.h"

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

TEST(UptimeClockTest, FormatsWholeHoursMinutesAndSeconds) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Fractions are cut, not rounded, so 59.9 stays at 59 seconds. Hours are not wrapped into days
    // and may take three digits; negative and NaN inputs read as zero.
    const Case cases[] = {
        {0, "00:00:00"},
        {59.9, "00:00:59"},
        {61, "00:01:01"},
        {3600 * 99 + 3599, "99:59:59"},
        {3600 * 100 + 1, "100:00:01"},
        {-5, "00:00:00"},
        {std::nan(""), "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UptimeClock::format(c.seconds), c.expected) << c.seconds;
    }
}

}  // namespace
}  // namespace glimmet
