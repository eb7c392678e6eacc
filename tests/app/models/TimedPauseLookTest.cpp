/*
 * Checks how the look of a timed pause follows from the mode and the resume date, and how its end
 * is written as a time of day.
 */
#include <gtest/gtest.h>

#include "app/models/TimedPauseLook.h"

namespace glimmet {
namespace {

TEST(TimedPauseLookTest, MenuAndRowFollowTheModeAndTheResumeDate) {
    const Date end{1000};
    EXPECT_EQ(timedPauseLook(TriggerMode::auto_, std::nullopt),
              (TimedPauseLook{"timer", false, false, false}));
    EXPECT_EQ(timedPauseLook(TriggerMode::paused, end),
              (TimedPauseLook{"timer.circle.fill", true, true, true}));
    // A pause without a resume date is not a timed one, so it keeps the plain icon.
    EXPECT_EQ(timedPauseLook(TriggerMode::paused, std::nullopt),
              (TimedPauseLook{"timer", false, false, true}));
}

TEST(TimedPauseLookTest, TheEndShowsOnlyHoursAndMinutesAfterMidnight) {
    // The tests run with TZ=UTC: 2026-01-02 00:15 UTC.
    EXPECT_EQ(pausedUntilTime(Date::fromUnixSeconds(1767312900)), "00:15");
    // 13 hours after 00:15 is 13:15, and the extra 59 seconds must be cut off, not rounded up to
    // 13:16.
    EXPECT_EQ(pausedUntilTime(Date::fromUnixSeconds(1767312900 + 13 * 3600 + 59)), "13:15");
}

}  // namespace
}  // namespace glimmet
