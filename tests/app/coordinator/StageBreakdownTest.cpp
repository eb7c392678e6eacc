/*
 * Checks that StageBreakdown reports each stage's own length, where a running total would add up
 * the stages before it. start() opens a showing, mark() closes a stage and finish() closes the
 * last one and returns the line, or nullopt after a finish or cancel.
 */
#include <gtest/gtest.h>

#include "app/coordinator/StageBreakdown.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class StageBreakdownTest : public ::testing::Test {
  protected:
    VirtualScheduler scheduler;
    StageBreakdown stages{"Capsule", [this] { return scheduler.now(); }};
};

TEST_F(StageBreakdownTest, EachStageRunsFromTheEndOfTheOneBefore) {
    stages.start();
    scheduler.advance(1ms);
    stages.mark("plan");
    // "layout" reads 2.50 and not 3.50, since mark("plan") set a new starting point at 1 ms.
    scheduler.advance(2500us);
    stages.mark("layout");
    scheduler.advance(4ms);
    EXPECT_EQ(stages.finish("paint"), "Capsule stages: plan=1.00 layout=2.50 paint=4.00");
    // Finished: nothing more to report.
    stages.mark("late");
    EXPECT_EQ(stages.finish("paint"), std::nullopt);
}

TEST_F(StageBreakdownTest, ACancelledOrRestartedShowingReportsNothingOfItsPast) {
    stages.start();
    stages.mark("plan");
    stages.cancel();
    EXPECT_EQ(stages.finish("paint"), std::nullopt);

    stages.start();
    scheduler.advance(3ms);
    stages.mark("plan");
    // Drops the 3 ms "plan" stage, so only the 1 ms after this start is reported.
    stages.start();
    scheduler.advance(1ms);
    EXPECT_EQ(stages.finish("paint"), "Capsule stages: paint=1.00");
}

}  // namespace
}  // namespace glimmet
