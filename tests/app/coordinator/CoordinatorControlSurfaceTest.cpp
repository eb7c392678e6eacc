#include <gtest/gtest.h>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/coordinator/FakeConfigStore.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class CoordinatorControlSurfaceTest : public ::testing::Test {
  protected:
    CoordinatorControlSurfaceTest() {
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(initial),
            .scheduler = scheduler,
            .configIOQueue = std::make_shared<ManualSerialQueue>(),
            .userDefaults = std::make_shared<MemoryUserDefaults>(),
            .updateQueue = std::make_shared<ManualSerialQueue>(),
        });
        surface = std::make_unique<CoordinatorControlSurface>(*coordinator, *scheduler);
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
};

TEST_F(CoordinatorControlSurfaceTest, ATimedPauseRunsOnTheSchedulerAndTellsTheUser) {
    surface->setTriggerMode(TriggerMode::hotkeyOnly);
    int published = 0;
    QObject::connect(surface.get(), &ControlSurface::stateChanged, [&] { ++published; });
    surface->pauseTemporarily(0);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::paused);
    EXPECT_EQ(surface->noticeMessage(), "Paused for 1 min");
    ASSERT_TRUE(surface->timedPauseResumeDate());
    EXPECT_GT(published, 0);

    scheduler->advance(1min);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::hotkeyOnly);
    EXPECT_EQ(surface->noticeMessage(), "Timed pause ended — resumed");
    EXPECT_FALSE(surface->timedPauseResumeDate());
}

TEST_F(CoordinatorControlSurfaceTest, AutoPopupSwitchedOnLeavesAPauseAndItsTimerChangesNothing) {
    coordinator->updateConfig([](AppConfig& c) { c.autoPopupEnabled = false; });
    surface->setTriggerMode(TriggerMode::hotkeyOnly);
    surface->pauseTemporarily(15);
    surface->toggleAutoPopup();
    EXPECT_TRUE(surface->config().autoPopupEnabled);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::auto_);
    // The pause's end finds the mode no longer paused and leaves it.
    scheduler->advance(15min);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::auto_);
}

TEST_F(CoordinatorControlSurfaceTest, ClosingTheToastClearsTheNoticeAndItsTimer) {
    surface->showNotice("Copied");
    surface->clearNotice();
    EXPECT_FALSE(surface->noticeMessage());
    int changes = 0;
    QObject::connect(surface.get(), &ControlSurface::noticeChanged, [&] { ++changes; });
    scheduler->advance(AppCoordinator::noticeDuration);
    EXPECT_EQ(changes, 0) << "the later clearing finds nothing to clear";
}

TEST_F(CoordinatorControlSurfaceTest, CountsTheEnabledBuiltInActionsAndFollowsThePage) {
    const auto& order = surface->config().actionOrder;
    const auto enabled = std::count_if(order.begin(), order.end(), [](const auto& p) { return p.enabled; });
    EXPECT_EQ(surface->enabledBuiltInActionCount(), enabled);
    coordinator->updateConfig(
        [](AppConfig& c) { c.actionOrder.front().enabled = !c.actionOrder.front().enabled; });
    EXPECT_NE(surface->enabledBuiltInActionCount(), enabled);

    int pageChanges = 0;
    QObject::connect(surface.get(), &ControlSurface::selectedPageChanged, [&] { ++pageChanges; });
    surface->selectPage(MainPage::logs);
    EXPECT_EQ(surface->selectedPage(), MainPage::logs);
    EXPECT_EQ(pageChanges, 1);
    EXPECT_FALSE(surface->accessibilityTrusted()) << "no permission manager yet";
}

}  // namespace
}  // namespace glimmet
