#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/coordinator/QuietRelease.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// The start-up's second release against a virtual clock: the automatic update check's pages go as
// soon as its answer and the settings' write of its time are over, and at most a second after the
// answer.
class QuietReleaseAfterCheckTest : public ::testing::Test {
  protected:
    QuietReleaseAfterCheckTest() {
        QuietRelease::Hooks hooks;
        hooks.started = [] { return true; };
        hooks.mainWindowVisible = [] { return false; };
        hooks.popoverVisible = [] { return false; };
        hooks.floatingWindowsBusy = [] { return false; };
        hooks.executing = [] { return false; };
        hooks.updateBusy = [this] { return checking; };
        hooks.autoCheckUpdates = [] { return true; };
        hooks.settingsWritePending = [this] { return writePending; };
        hooks.releaseCleanPages = [this] { ++releasesWithoutCode; };
        hooks.releaseAllCleanPages = [this] { ++releases; };
        release = std::make_unique<QuietRelease>(scheduler, std::move(hooks));
    }

    // The start, its first release, then the check from `checkAt` until its answer 300 ms later.
    void startAndCheck(Scheduler::Duration checkAt) {
        release->start();
        release->scheduleStartupRelease();
        scheduler.advance(QuietRelease::startupQuietWhile);
        ASSERT_EQ(releases, 1) << "what the start-up ran";
        scheduler.advance(checkAt - QuietRelease::startupQuietWhile);
        checking = true;
        release->updateCheckStateChanged();
        scheduler.advance(300ms);
        ASSERT_EQ(releases, 1) << "nothing while the check runs";
    }

    void answer(std::optional<Scheduler::Duration> writeTakes) {
        checking = false;
        writePending = writeTakes.has_value();
        if (writeTakes) {
            writeDone = scheduler.schedule(*writeTakes, [this] { writePending = false; });
        }
        release->updateCheckStateChanged();
    }

    VirtualScheduler scheduler;
    bool checking = false;
    bool writePending = false;
    int releases = 0;
    int releasesWithoutCode = 0;
    std::unique_ptr<ScheduledCall> writeDone;
    std::unique_ptr<QuietRelease> release;
};

TEST_F(QuietReleaseAfterCheckTest, TheChecksPagesGoOnceItsAnswerAndTheSettingsWriteAreOver) {
    struct Case {
        const char* name;
        std::optional<Scheduler::Duration> writeTakes;  // none: no write follows the answer
        Scheduler::Duration releasedAfterAnswer;
    };
    const auto look = QuietRelease::updateCheckWriteLook;
    const Case cases[] = {
        {"no write", std::nullopt, look},
        {"a write done at once", 0ms, look},
        {"a write done between two looks", look * 2 + 30ms, look * 3},
        {"a write done on a look", look * 4, look * 4},
        {"a write that never ends", 1h, QuietRelease::updateCheckQuietWhile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        releases = 0;
        releasesWithoutCode = 0;
        startAndCheck(12s);
        answer(c.writeTakes);
        scheduler.advance(c.releasedAfterAnswer - 1ms);
        EXPECT_EQ(releases, 1) << "the write would read its code back after the release";
        scheduler.advance(1ms);
        EXPECT_EQ(releases, 2) << "with the program's own code";
        scheduler.advance(QuietRelease::startupEndQuietWhile * 3);
        EXPECT_EQ(releases, 2) << "the start-up's end brings no third";
        EXPECT_EQ(releasesWithoutCode, 0);
        release->stop();
    }
}

TEST_F(QuietReleaseAfterCheckTest, ASlowAnswerStillReleasesOnceWhenTheCheckIsOver) {
    // A slow feed: the start-up's end released already, and the answer has nothing left to hand back.
    startAndCheck(12s);
    scheduler.advance(QuietRelease::startupEndQuietWhile);
    ASSERT_EQ(releases, 1) << "held while the check runs";
    answer(std::nullopt);
    scheduler.advance(QuietRelease::updateCheckQuietWhile);
    EXPECT_EQ(releases, 2) << "once, when the check is over";
    scheduler.advance(QuietRelease::startupEndQuietWhile * 3);
    EXPECT_EQ(releases, 2);
}

}  // namespace
}  // namespace glimmet
