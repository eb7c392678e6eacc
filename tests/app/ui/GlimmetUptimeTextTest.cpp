/*
 * Feeds ticks to an UptimeClock and checks that the view attached to it rewords each new value
 * through the callback and skips a repeated one.
 */
#include <gtest/gtest.h>

#include "app/ui/GlimmetUptimeText.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

TEST(GlimmetUptimeTextTest, ShowsTheCallersWordingOfTheClockAndFollowsOnlyRealChanges) {
    UptimeClock clock;
    int formatted = 0;
    const GlimmetUptimeText view(clock, [&](const std::string& uptime) {
        ++formatted;
        return QStringLiteral("Running for %1").arg(QString::fromStdString(uptime));
    });
    EXPECT_EQ(view.text(), QStringLiteral("Running for 00:00:00")) << "before the first tick";

    struct Step {
        std::string tick;
        QString shown;
        int formatted;
    };
    // The count is already 1 from the construction, so a first tick equal to the shown 00:00:00
    // leaves it there, and the repeated 00:00:01 stays at 2. Hours may run past two digits.
    const Step steps[] = {
        {"00:00:00", QStringLiteral("Running for 00:00:00"), 1},
        {"00:00:01", QStringLiteral("Running for 00:00:01"), 2},
        {"00:00:01", QStringLiteral("Running for 00:00:01"), 2},
        {"100:00:00", QStringLiteral("Running for 100:00:00"), 3},
    };
    for (const auto& step : steps) {
        clock.update(step.tick);
        EXPECT_EQ(view.text(), step.shown) << step.tick;
        EXPECT_EQ(formatted, step.formatted) << step.tick;
    }
}

}  // namespace
}  // namespace glimmet
