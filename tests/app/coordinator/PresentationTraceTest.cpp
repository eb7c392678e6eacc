/*
 * Checks the one-line timing report of PresentationTrace. A trace is started, marked at its steps
 * and finished; finish() returns the line, or nullopt when no trace is running. Wall time comes
 * from the virtual scheduler and CPU time from a variable the tests set, so the figures are exact.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/coordinator/PresentationTrace.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class PresentationTraceTest : public ::testing::Test {
  protected:
    VirtualScheduler scheduler;
    // Read through the lambda at each call, so a test changes the CPU clock by assigning here;
    // nullopt stands for a platform without one.
    std::optional<std::chrono::nanoseconds> cpu = 0ns;
    PresentationTrace trace{"Palette", {[this] { return scheduler.now(); }, [this] { return cpu; }}};
};

TEST_F(PresentationTraceTest, StepsAreTimedFromTheStartAndTheCpuOverTheWholeSpan) {
    cpu = 100ms;
    trace.start();
    scheduler.advance(4ms);
    trace.mark("captured");
    scheduler.advance(1500us);
    cpu = 103ms;
    trace.mark("shown");
    scheduler.advance(20ms);
    // 104.25 - 100 = 4.25 ms of CPU over the span; the 103 ms at "shown" does not appear in the
    // line.
    cpu = 104250us;
    EXPECT_EQ(trace.finish("painted"),
              "Palette timings: captured=4.00 shown=5.50 painted=25.50 totalMs=25.50 mainCpuMs=4.25");
    // Finished: nothing more until the next start.
    EXPECT_FALSE(trace.isRunning());
    trace.mark("late");
    EXPECT_EQ(trace.finish("painted"), std::nullopt);
}

TEST_F(PresentationTraceTest, TimeSpentBeforeTheStartCountsInTheTotalOnly) {
    // The 12 ms shift each step as well: "captured" reads 12 + 0 and "painted" 12 + 3 = 15.
    trace.start(12ms);
    trace.mark("captured");
    scheduler.advance(3ms);
    EXPECT_EQ(trace.finish("painted"),
              "Palette timings: captured=12.00 painted=15.00 totalMs=15.00 mainCpuMs=0.00");
}

TEST_F(PresentationTraceTest, ARestartDropsTheOpeningBeforeAndACancelledOneReportsNothing) {
    trace.start();
    trace.mark("captured");
    scheduler.advance(50ms);
    trace.start();
    scheduler.advance(2ms);
    EXPECT_EQ(trace.finish("painted"), "Palette timings: painted=2.00 totalMs=2.00 mainCpuMs=0.00");

    trace.start();
    trace.cancel();
    EXPECT_EQ(trace.finish("painted"), std::nullopt);
}

TEST_F(PresentationTraceTest, WithoutAThreadClockTheLineHasNoCpuFigure) {
    cpu.reset();
    trace.start();
    scheduler.advance(1ms);
    EXPECT_EQ(trace.finish("painted"), "Palette timings: painted=1.00 totalMs=1.00");
}

}  // namespace
}  // namespace glimmet
