/*
 * Checks how a stored number of hours maps to one of four update intervals, and how an interval
 * maps back to hours and to a label in English or Chinese.
 */
#include <gtest/gtest.h>

#include "app/models/UpdateIntervalOption.h"

namespace glimmet {
namespace {

TEST(UpdateIntervalOptionTest, StoredHoursShowAsTheirBandAndChoicesStoreTheFourValues) {
    // The lower three bands end at 9, 18 and 72 hours, each end belonging to the shorter interval.
    // The last is no midpoint: 73 is closer to 24 than to 168 and still counts as weekly. Zero and
    // negative hours fall into the lowest band.
    const std::vector<std::pair<std::int64_t, UpdateIntervalOption>> table{
        {6, UpdateIntervalOption::sixHours},     {9, UpdateIntervalOption::sixHours},
        {0, UpdateIntervalOption::sixHours},     {-5, UpdateIntervalOption::sixHours},
        {10, UpdateIntervalOption::twelveHours}, {12, UpdateIntervalOption::twelveHours},
        {18, UpdateIntervalOption::twelveHours}, {19, UpdateIntervalOption::daily},
        {24, UpdateIntervalOption::daily},       {72, UpdateIntervalOption::daily},
        {73, UpdateIntervalOption::weekly},      {168, UpdateIntervalOption::weekly},
    };
    for (const auto& [stored, expected] : table) {
        EXPECT_EQ(nearestUpdateInterval(stored), expected) << stored;
    }
    std::vector<std::int64_t> written;
    for (const UpdateIntervalOption option : allCases<UpdateIntervalOption>()) {
        written.push_back(hours(option));
    }
    EXPECT_EQ(written, (std::vector<std::int64_t>{6, 12, 24, 168}));
}

TEST(UpdateIntervalOptionTest, LabelsFollowTheLanguage) {
    EXPECT_EQ(label(UpdateIntervalOption::daily, false), "Daily");
    EXPECT_EQ(label(UpdateIntervalOption::daily, true), "每天");
    EXPECT_EQ(label(UpdateIntervalOption::sixHours, false), "6h");
    EXPECT_EQ(label(UpdateIntervalOption::weekly, true), "每周");
}

}  // namespace
}  // namespace glimmet
