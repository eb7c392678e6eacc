/*
 * Checks when a window's background takes a colour and which windows are passed over. Calls to
 * apply go through the scheduler's post, whose count tells whether a call was handed over or
 * dropped as a repeat. The widget itself changes once the posted calls run, so the tests apply
 * first, then call runPosted, then read the palette and autoFillBackground.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// The virtual scheduler, counting the calls handed to the main thread.
class PostCountingScheduler final : public Scheduler {
  public:
    TimePoint now() const override { return inner.now(); }
    Date wallNow() const override { return inner.wallNow(); }
    std::unique_ptr<ScheduledCall> schedule(Duration delay, std::function<void()> callback) override {
        return inner.schedule(delay, std::move(callback));
    }
    void post(std::function<void()> callback) override {
        // Counted when handed over, not when run: the callback waits in the inner scheduler until
        // runPosted.
        ++posts;
        inner.post(std::move(callback));
    }

    VirtualScheduler inner;
    int posts = 0;
};

class GlimmetWindowChromeTest : public ::testing::Test {
  protected:
    // Must stay above chrome: members are built in the order they are declared, and chrome is
    // constructed from this scheduler.
    PostCountingScheduler scheduler;
    GlimmetWindowChrome chrome{scheduler};
    const QColor light = GlimmetTheme::light().canvasWindowColor();
    const QColor dark = GlimmetTheme::dark().canvasWindowColor();
};

TEST_F(GlimmetWindowChromeTest, SameWindowAndColourScheduleOnceAndAnyChangeAgain) {
    QWidget window;
    QWidget other;
    chrome.apply(&window, light, false);
    chrome.apply(&window, light, false);
    EXPECT_EQ(scheduler.posts, 1);
    scheduler.inner.runPosted();
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window), light);

    chrome.apply(&window, light, false);
    EXPECT_EQ(scheduler.posts, 1);
    // The comparison is with the latest call alone. Going from light to dark posts, moving to the
    // other window posts, and coming back to this window in dark posts a fourth time, although
    // that pair was applied before.
    chrome.apply(&window, dark, false);
    EXPECT_EQ(scheduler.posts, 2);
    chrome.apply(&other, dark, false);
    EXPECT_EQ(scheduler.posts, 3);
    chrome.apply(&window, dark, false);  // the window changed since: scheduled again
    EXPECT_EQ(scheduler.posts, 4);
    scheduler.inner.runPosted();
    EXPECT_EQ(window.palette().color(QPalette::Window), dark);
    EXPECT_EQ(other.palette().color(QPalette::Window), dark);
}

TEST_F(GlimmetWindowChromeTest, StylingWaitsForThePostedCall) {
    QWidget window;
    chrome.apply(&window, dark, false);
    EXPECT_FALSE(window.autoFillBackground());
    EXPECT_NE(window.palette().color(QPalette::Window), dark);
    scheduler.inner.runPosted();
    EXPECT_EQ(window.palette().color(QPalette::Window), dark);
}

TEST_F(GlimmetWindowChromeTest, UndecoratedWindowsPopoversAndClosedWindowsAreLeftAlone) {
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget tool(nullptr, Qt::Tool);
    QWidget popover;
    const QColor before = frameless.palette().color(QPalette::Window);
    chrome.apply(&frameless, dark, false);
    chrome.apply(&tool, dark, false);
    chrome.apply(&popover, dark, true);
    auto closed = std::make_unique<QWidget>();
    chrome.apply(closed.get(), light, false);
    // The window is gone before its posted call runs, so that call has to notice the deletion and
    // do nothing.
    closed.reset();
    // All four calls are posted, so the exceptions show when the posted calls run, not in the
    // number of posts.
    EXPECT_EQ(scheduler.posts, 4);
    scheduler.inner.runPosted();

    EXPECT_EQ(frameless.palette().color(QPalette::Window), before);
    EXPECT_FALSE(frameless.autoFillBackground());
    EXPECT_FALSE(tool.autoFillBackground());
    EXPECT_FALSE(popover.autoFillBackground());
}

}  // namespace
}  // namespace glimmet
