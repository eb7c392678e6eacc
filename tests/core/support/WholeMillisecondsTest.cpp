/*
 * Checks how durations become whole milliseconds, from a double or from nanoseconds, and how
 * nanoseconds become fractional milliseconds. Both roads to a whole number must agree, so the
 * second table is run directly and again through realMilliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/support/WholeMilliseconds.h"

namespace glimmet {
namespace {

TEST(WholeMillisecondsTest, RoundsHalvesAwayFromZeroAndShowsNegativeTimeAsZero) {
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // 2.5 giving 3 rules out rounding halves to even. NaN gives 0, and values too large for the
    // result stop at its maximum, since converting them directly would be undefined.
    // 4503599627370495.5 is the largest double that still has a fraction.
    const struct {
        double milliseconds;
        std::int64_t whole;
    } cases[] = {
        {0, 0},
        {0.4, 0},
        {0.5, 1},
        {0.49999999, 0},
        {1.5, 2},
        {2.5, 3},
        {12.49, 12},
        {999.5, 1000},
        {-0.0, 0},
        {-0.5, 0},
        {-2.5, 0},
        {-3.0, 0},
        {nan, 0},
        {-infinity, 0},
        {infinity, largest},
        {1e19, largest},
        {4503599627370495.5, 4503599627370496},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeMilliseconds(c.milliseconds), c.whole) << c.milliseconds;
    }
}

TEST(WholeMillisecondsTest, ElapsedNanosecondsRoundTheSameWay) {
    const struct {
        std::int64_t nanoseconds;
        std::int64_t whole;
    } cases[] = {
        {0, 0},         {-5'000'000, 0},    {499'999, 0},
        {500'000, 1},   {1'499'999, 1},     {1'500'000, 2},
        {2'500'000, 3}, {123'456'789, 123}, {999'500'000, 1000},
        {-1, 0},        {-500'000, 0},      {86'400'000'500'000, 86'400'001},  // a day and a half millisecond
    };
    for (const auto& c : cases) {
        const std::chrono::nanoseconds elapsed(c.nanoseconds);
        EXPECT_EQ(wholeMilliseconds(elapsed), c.whole) << c.nanoseconds;
        // The detour through double must not lose the half: 86'400'000'500'000 ns is 86400000.5
        // ms, which a double holds exactly, so both calls give 86'400'001.
        EXPECT_EQ(wholeMilliseconds(realMilliseconds(elapsed)), c.whole) << c.nanoseconds;
    }
}

TEST(WholeMillisecondsTest, RealMillisecondsKeepFractions) {
    EXPECT_DOUBLE_EQ(realMilliseconds(std::chrono::nanoseconds(1'250'000)), 1.25);
    // Unlike the whole-number form, the sign is kept here; negative time becomes zero only on
    // rounding.
    EXPECT_DOUBLE_EQ(realMilliseconds(std::chrono::nanoseconds(-400'000)), -0.4);
    EXPECT_DOUBLE_EQ(realMilliseconds(std::chrono::nanoseconds(999)), 0.000999);
}

}  // namespace
}  // namespace glimmet
