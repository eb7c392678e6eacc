/*
 * Checks the two pieces behind download progress: the fraction computed from written and announced
 * bytes, and the pacer that thins out reports by time. The pacer tests pass in their own time
 * points, so nothing sleeps or depends on the real clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/update/UpdateDownloadProgress.h"
#include "core/update/UpdateProgressPacer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

TEST(UpdateDownloadProgressTest, FractionFollowsTheAnnouncedSize) {
    struct Case {
        std::int64_t written;
        std::int64_t total;
        std::int64_t storedWritten;
        double fraction;
    };
    // With 300 of 200 bytes the count stays 300 while the fraction stops at 1.0. A total of 0 or
    // -1 is stored as given and yields 0.0 instead of a division.
    const Case cases[] = {
        {50, 200, 50, 0.25}, {200, 200, 200, 1.0}, {300, 200, 300, 1.0},  // more than announced
        {10, 0, 10, 0.0},    {10, -1, 10, 0.0},    {-5, 100, 0, 0.0},     // raised to 0
        {0, 0, 0, 0.0},      {1, 1, 1, 1.0},
    };
    for (const auto& c : cases) {
        const UpdateDownloadProgress progress(c.written, c.total);
        EXPECT_EQ(progress.bytesWritten, c.storedWritten) << c.written << "/" << c.total;
        EXPECT_EQ(progress.totalBytes, c.total) << c.written << "/" << c.total;
        EXPECT_DOUBLE_EQ(progress.fractionCompleted, c.fraction) << c.written << "/" << c.total;
    }
}

TEST(UpdateProgressPacerTest, OneReportPerIntervalButNeverTheFirstOrTheLastDropped) {
    struct Report {
        std::int64_t written;
        std::int64_t expected;
        std::chrono::milliseconds at;
        bool made;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
    };
    // In the second case 120 ms passes because the last report made was at 0 ms, the refused one
    // at 60 ms not counting; 180 ms is then only 60 ms after 120 and is refused.
    const Case cases[] = {
        {"first report passes even at time zero",
         {{1, 100, 0ms, true}, {2, 100, 0ms, false}, {3, 100, 99ms, false}, {4, 100, 100ms, true}}},
        {"interval counts from the last report made, not the last one offered",
         {{1, 100, 0ms, true}, {2, 100, 60ms, false}, {3, 100, 120ms, true}, {4, 100, 180ms, false}}},
        {"the completing report always passes",
         {{1, 100, 0ms, true}, {100, 100, 1ms, true}, {100, 100, 2ms, true}}},
        {"more than announced still counts as complete", {{1, 10, 0ms, true}, {12, 10, 1ms, true}}},
        {"unknown size is never complete", {{1, -1, 0ms, true}, {50, -1, 10ms, false}, {99, 0, 50ms, false}}},
    };
    for (const auto& c : cases) {
        // A pacer remembers its last report, so each case starts with a new one.
        UpdateProgressPacer pacer;
        for (const auto& report : c.reports) {
            EXPECT_EQ(pacer.shouldReport(report.written, report.expected,
                                         UpdateProgressPacer::TimePoint(report.at)),
                      report.made)
                << c.name << " at " << report.at.count() << " ms";
        }
    }
}

TEST(UpdateProgressPacerTest, AReportMadeOutsideCountsForTheInterval) {
    UpdateProgressPacer pacer;
    pacer.markReported(UpdateProgressPacer::TimePoint(1s));
    // No report went through shouldReport yet, so only the mark at 1 s can hold this one back.
    // Exactly 100 ms after it the next passes.
    EXPECT_FALSE(pacer.shouldReport(5, 100, UpdateProgressPacer::TimePoint(1s + 50ms)));
    EXPECT_TRUE(pacer.shouldReport(6, 100, UpdateProgressPacer::TimePoint(1s + 100ms)));
}

}  // namespace
}  // namespace glimmet
