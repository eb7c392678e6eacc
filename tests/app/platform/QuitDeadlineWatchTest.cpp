#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "app/platform/linux/QuitDeadlineWatch.h"

namespace glimmet {
namespace {

using std::chrono::milliseconds;
using TimePoint = QuitDeadlineWatch::TimePoint;

// A step of the quit that begins while the watch sleeps: when, after the quit, and its own bound.
struct Step {
    milliseconds at;
    milliseconds span;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    milliseconds expectedEnd;
};

// Runs the watch on a virtual clock: each step begins on the main thread at its time, while the
// watch sleeps; answers when the watch let the process end.
milliseconds endAfter(const std::vector<Step>& steps) {
    constexpr milliseconds limit{1500};
    QuitDeadlineWatch watch(limit);
    const TimePoint quit{std::chrono::hours(5)};
    TimePoint now = quit;
    std::size_t next = 0;
    watch.waitUntilEnd(quit, [&](TimePoint end) {
        while (next < steps.size() && quit + steps[next].at <= end) {
            now = std::max(now, quit + steps[next].at);
            watch.leaveTimeFor(now, steps[next].span);
            ++next;
        }
        now = std::max(now, end);
    });
    EXPECT_EQ(next, steps.size()) << "a step came after the process had ended";
    return std::chrono::duration_cast<milliseconds>(now - quit);
}

// The clipboard's hand-over to a slow manager (its bound 2 s) gets its whole time however late in
// the quit it begins, and the end never comes sooner than the quit's own limit.
TEST(QuitDeadlineWatchTest, AStepOfTheQuitGetsItsWholeBoundAndTheEndNeverComesSooner) {
    const milliseconds after = QuitDeadlineWatch::afterStep;
    const Case cases[] = {
        {"no step", {}, milliseconds(1500)},
        {"the hand-over begins at once",
         {{milliseconds(100), milliseconds(2000)}},
         milliseconds(2100) + after},
        {"the hand-over begins late in the quit",
         {{milliseconds(1200), milliseconds(2000)}},
         milliseconds(3200) + after},
        {"the hand-over begins as the limit falls",
         {{milliseconds(1500), milliseconds(2000)}},
         milliseconds(3500) + after},
        {"a short step leaves the limit", {{milliseconds(100), milliseconds(200)}}, milliseconds(1500)},
        {"a second step while the first one's time runs",
         {{milliseconds(1200), milliseconds(2000)}, {milliseconds(3000), milliseconds(1000)}},
         milliseconds(4000) + after},
        {"a later step with less time shortens nothing",
         {{milliseconds(1000), milliseconds(2000)}, {milliseconds(1100), milliseconds(10)}},
         milliseconds(3000) + after},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endAfter(c.steps), c.expectedEnd) << c.name;
    }
}

}  // namespace
}  // namespace glimmet
