/*
 * Checks the wording of latency, daily activity and clipboard restore rate, chiefly at rounding
 * edges and for input out of range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/models/MetricTexts.h"

namespace glimmet {
namespace {

TEST(MetricTextsTest, OverviewLatencyHasOneDecimalBelowTenAndNeverGoesNegative) {
    // The form is chosen before rounding: 9.96 is below ten and keeps its decimal as "10.0 ms".
    // Exact halves differ by form: 3.25 goes down to 3.2, while 10.5 goes up to 11.
    const std::pair<double, const char*> cases[] = {
        {0, "0 ms"},
        {0.04, "0.0 ms"},
        {9.96, "10.0 ms"},
        {10, "10 ms"},
        {10.4, "10 ms"},
        {10.5, "11 ms"},
        {3.25, "3.2 ms"},
        // The average is never below 0 in practice; if it were, the text still says 0 ms.
        {-3.7, "0 ms"},
        {-0.01, "0 ms"},
        {std::numeric_limits<double>::quiet_NaN(), "0 ms"},
    };
    for (const auto& [latency, expected] : cases) {
        EXPECT_EQ(overviewLatencyText(latency), expected) << latency;
    }
}

TEST(MetricTextsTest, SidebarRoundsHalvesAwayFromZero) {
    const SurfaceTexts chinese(std::string("zh-Hans"), "zh-Hans");
    EXPECT_EQ(sidebarActivityText(12, 0.5, chinese), "今日 12 · 1ms");
    EXPECT_EQ(sidebarActivityText(12, 0.49, chinese), "今日 12 · 0ms");
    EXPECT_EQ(sidebarActivityText(0, -2, chinese), "今日 0 · 0ms");
    EXPECT_EQ(sidebarActivityText(3, 18.5, SurfaceTexts(std::string("en"), "en")), "Today 3 · 19ms");
}

TEST(MetricTextsTest, RestoreRateIsWholePercentAndFullBeforeTheFirstRestore) {
    // 7/8 is 87.5 and 1/8 is 12.5; both halves go up. With no attempts the rate is 100, which also
    // avoids dividing by zero.
    EXPECT_EQ(clipboardRestorePercent(7, 8), 88);
    EXPECT_EQ(clipboardRestorePercent(1, 8), 13);
    EXPECT_EQ(clipboardRestorePercent(0, 0), 100);
    EXPECT_EQ(clipboardRestorePercent(0, 3), 0);
    EXPECT_EQ(clipboardRestorePercent(3, 3), 100);
}

}  // namespace
}  // namespace glimmet
