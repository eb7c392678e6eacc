/*
 * Checks a pause that ends by itself, using a scheduler whose clock moves only when a test
 * advances it. The pause owns the timer and the mode to return to, but reads and writes the
 * current mode through hooks, which here lead to a plain field of the fixture. A test can
 * therefore change the mode behind the pause's back and then see what the expiry does. The last
 * two tests cover the look and the end time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/models/TimedPause.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class TimedPauseTest : public ::testing::Test {
  protected:
    // Declared before the pause, which is constructed with it, so the scheduler is also destroyed
    // after it.
    VirtualScheduler scheduler;
    // The hooks capture the fixture and use fields declared further down, which do not exist yet
    // while the pause is constructed. They may be called only once the fixture is complete.
    TimedPause pause{scheduler, TimedPause::Hooks{
                                    .currentMode = [this] { return mode; },
                                    .storeMode = [this](TriggerMode m) { mode = m; },
                                    .onStarted = [this](std::int64_t n) { started.push_back(n); },
                                    .onExpired = [this](TriggerMode m) { expired.push_back(m); },
                                    .onChanged = [this] { ++changes; },
                                }};
    TriggerMode mode = TriggerMode::auto_;
    std::vector<std::int64_t> started;
    std::vector<TriggerMode> expired;
    int changes = 0;
};

TEST_F(TimedPauseTest, ARestartedPauseRunsFromNowAndReturnsToTheModeBeforeTheFirst) {
    mode = TriggerMode::hotkeyOnly;
    pause.pause(15);
    EXPECT_EQ(mode, TriggerMode::paused);
    scheduler.advance(10min);
    pause.pause(30);
    ASSERT_TRUE(pause.resumeDate());
    EXPECT_EQ(*pause.resumeDate(), scheduler.wallNow().addingSeconds(30 * 60));
    // The second pause starts while the mode is already paused. It must keep the mode saved by the
    // first, or the expiry would have nothing useful to return to.
    EXPECT_EQ(pause.modeBeforePause(), TriggerMode::hotkeyOnly);

    // This is minute 39. The first pause would have ended at minute 15, the second ends at minute
    // 40.
    scheduler.advance(29min);
    EXPECT_EQ(mode, TriggerMode::paused) << "the first pause's end no longer counts";
    EXPECT_TRUE(expired.empty());
    scheduler.advance(1min);
    EXPECT_EQ(mode, TriggerMode::hotkeyOnly);
    EXPECT_EQ(expired, std::vector<TriggerMode>{TriggerMode::hotkeyOnly});
    EXPECT_FALSE(pause.resumeDate());
    EXPECT_FALSE(pause.isRunning());
    EXPECT_EQ(started, (std::vector<std::int64_t>{15, 30}));
}

TEST_F(TimedPauseTest, ResumeNowGoesToAutoAndCancelsTheTimer) {
    mode = TriggerMode::hotkeyOnly;
    pause.pause(5);
    // Setting a mode through the pause, rather than through the field, is what drops the timer.
    pause.setTriggerMode(TriggerMode::auto_);
    EXPECT_EQ(mode, TriggerMode::auto_);
    EXPECT_FALSE(pause.resumeDate());
    // Ten minutes go past the old end at minute 5. A timer left running would bring back
    // hotkeyOnly.
    scheduler.advance(10min);
    EXPECT_EQ(mode, TriggerMode::auto_);
    EXPECT_TRUE(expired.empty());
}

TEST_F(TimedPauseTest, PausedByHandBeforeResumesAutoAndAnOpenPauseHasNoEnd) {
    mode = TriggerMode::paused;
    pause.pause(1);
    scheduler.advance(1min);
    EXPECT_EQ(mode, TriggerMode::auto_) << "a pause never returns to a pause";

    pause.pause(0);
    EXPECT_EQ(*pause.resumeDate(), scheduler.wallNow().addingSeconds(60)) << "0 minutes counts as one";
    // The mode is already paused at this point, so the call cannot be skipped as no change: it
    // still has to remove the end.
    pause.setTriggerMode(TriggerMode::paused);
    EXPECT_EQ(mode, TriggerMode::paused);
    EXPECT_FALSE(pause.resumeDate()) << "choosing paused during a timed pause leaves no end";
    scheduler.advance(5min);
    EXPECT_EQ(mode, TriggerMode::paused);
}

TEST_F(TimedPauseTest, AModeChangedElsewhereMeanwhileIsNotOverwrittenAtExpiry) {
    pause.pause(5);
    // Writes the field directly, so the pause is not told and its timer still fires. At expiry it
    // finds a mode other than paused, leaves it alone and reports no expiry.
    mode = TriggerMode::hotkeyOnly;
    scheduler.advance(5min);
    EXPECT_EQ(mode, TriggerMode::hotkeyOnly);
    EXPECT_TRUE(expired.empty());
}

TEST(TimedPauseLookTest, MenuAndRowFollowTheModeAndTheResumeDate) {
    const Date end{1000};
    EXPECT_EQ(timedPauseLook(TriggerMode::auto_, std::nullopt),
              (TimedPauseLook{"timer", false, false, false}));
    EXPECT_EQ(timedPauseLook(TriggerMode::paused, end),
              (TimedPauseLook{"timer.circle.fill", true, true, true}));
    // With no resume date the mode alone sets the last field; the icon and the other two flags
    // stay as they are without a pause.
    EXPECT_EQ(timedPauseLook(TriggerMode::paused, std::nullopt),
              (TimedPauseLook{"timer", false, false, true}));
}

TEST(TimedPauseLookTest, TheEndShowsOnlyHoursAndMinutesAfterMidnight) {
    // The tests run with TZ=UTC: 2026-01-02 00:15 UTC.
    EXPECT_EQ(pausedUntilTime(Date::fromUnixSeconds(1767312900)), "00:15");
    EXPECT_EQ(pausedUntilTime(Date::fromUnixSeconds(1767312900 + 13 * 3600 + 59)), "13:15");
}

}  // namespace
}  // namespace glimmet
