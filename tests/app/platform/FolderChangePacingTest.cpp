#include <gtest/gtest.h>

#include <vector>

#include "app/platform/linux/FolderChangePacing.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Time = FolderChangePacing::Time;

// Drives the pacing as the watch does, on a clock of the test's own: a change every `every` until
// `churnFor`, a reading of `readingCost` whenever one is due. Returns when each reading began.
std::vector<Time> run(FolderChangePacing& pacing, std::chrono::milliseconds every,
                      std::chrono::milliseconds churnFor, std::chrono::milliseconds until,
                      std::chrono::milliseconds readingCost) {
    const Time start{};
    std::vector<Time> readings;
    Time now = start;
    Time nextChange = start;
    while (now < start + until) {
        if (const auto due = pacing.due(); due && *due <= now) {
            readings.push_back(now);
            pacing.readingStarted();
            now += readingCost;
            pacing.readingEnded(now);
            continue;
        }
        if (nextChange < start + churnFor && nextChange <= now) {
            pacing.changed(now);
            nextChange += every;
        }
        now += 1ms;
    }
    return readings;
}

TEST(FolderChangePacingTest, ChangesThatNeverStopAreReadAtABoundedPace) {
    FolderChangePacing pacing({.settle = 500ms, .longestWait = 3000ms, .minInterval = 1000ms});
    // One file every 10 ms for a minute, each reading costing 20 ms.
    const std::vector<Time> readings = run(pacing, 10ms, 60s, 61s, 20ms);
    // A reading at the latest 3 s after the first change since the last began: one every 3 s, the
    // reading's own 20 ms included; never sooner than 1 s after the last one ended.
    EXPECT_GE(readings.size(), 19u) << "churn must not keep the readings away";
    EXPECT_LE(readings.size(), 21u);
    for (std::size_t k = 1; k < readings.size(); ++k) {
        EXPECT_GE(readings[k] - readings[k - 1], 1020ms);
    }
    // The last change is read too, once the churn stopped.
    EXPECT_GE(readings.back(), Time{} + 60s);
}

// A change is read once the folders are quiet, and read once: no reading comes without a change.
TEST(FolderChangePacingTest, AChangeIsReadOnceQuietAndNeverTwiceWithoutAnother) {
    struct Case {
        const char* name;
        std::chrono::milliseconds every;
        std::chrono::milliseconds churnFor;
        std::size_t readings;
        std::chrono::milliseconds firstAt;
    };
    const std::vector<Case> cases{
        // One change: read once the settling time has passed.
        {"one change", 10s, 1ms, 1, 500ms},
        // A package's files over 300 ms: one reading, the settling time after the last.
        {"a short burst", 10ms, 300ms, 1, 790ms},
        {"nothing", 10s, 0ms, 0, 0ms},
    };
    // The least interval holds after a reading: a change just after one waits for it.
    {
        FolderChangePacing pacing({.settle = 500ms, .longestWait = 3000ms, .minInterval = 1000ms});
        pacing.readingEnded(Time{});
        pacing.changed(Time{} + 1ms);
        EXPECT_EQ(pacing.due(), Time{} + 1000ms);
        pacing.readingStarted();
        EXPECT_EQ(pacing.due(), std::nullopt);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderChangePacing pacing({.settle = 500ms, .longestWait = 3000ms, .minInterval = 1000ms});
        const std::vector<Time> readings = run(pacing, c.every, c.churnFor, 10s, 0ms);
        ASSERT_EQ(readings.size(), c.readings);
        if (!readings.empty()) {
            EXPECT_EQ(readings.front(), Time{} + c.firstAt);
        }
    }
}

}  // namespace
}  // namespace glimmet
