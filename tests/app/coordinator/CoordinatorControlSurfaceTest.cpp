#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakeProgramLauncher.h"
#include "app/platform/fake/FakeRemindersStore.h"
#include "app/platform/fake/FakeURLOpener.h"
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

TEST_F(CoordinatorControlSurfaceTest, TheActionsPageChecksAskTheDesktop) {
    // Nothing handed in: nothing counts as installed and there are no reminders.
    EXPECT_FALSE(surface->isTerminalInstalled(TerminalApp::kitty));
    EXPECT_FALSE(surface->isRuvoInstalled());
    EXPECT_FALSE(surface->isDesktopAppInstalled("com.example.ai", ""));
    EXPECT_FALSE(surface->isRemindersServiceAvailable());

    auto programs = std::make_shared<FakeProgramLauncher>();
    programs->installed = {{"kitty", "/usr/bin/kitty"}, {"x-terminal-emulator", "/usr/bin/xterm"}};
    auto urls = std::make_shared<FakeURLOpener>();
    auto catalogue = std::make_shared<FakeApplicationCatalogue>();
    DesktopEntry entry;
    entry.id = "com.example.ai";
    entry.name = "Example AI";
    catalogue->entries = {entry};
    auto desktopApps = std::make_shared<FakeDesktopAppLauncher>();
    LaunchableApp file;
    file.location = "/home/user/Apps/ai.desktop";
    desktopApps->files["/home/user/Apps/ai.desktop"] = file;
    auto reminders = std::make_shared<FakeRemindersStore>();
    reminders->status = RemindersStore::Authorization::fullAccess;
    reminders->storeLists = {{"1", " Inbox ", true}, {"2", "Inbox", true}, {"3", " ", true}};
    surface->setActionsPageServices({programs, urls, catalogue, desktopApps, reminders});

    EXPECT_TRUE(surface->isTerminalInstalled(TerminalApp::kitty));
    EXPECT_TRUE(surface->isTerminalInstalled(TerminalApp::terminal));
    EXPECT_FALSE(surface->isTerminalInstalled(TerminalApp::warp));
    // iTerm2 does not exist on Linux, whatever is on PATH.
    programs->installed["iTerm2"] = "/usr/bin/iTerm2";
    EXPECT_FALSE(surface->isTerminalInstalled(TerminalApp::iTerm2));
    EXPECT_FALSE(surface->isRuvoInstalled());
    urls->handledSchemes.insert("ruvo");
    EXPECT_TRUE(surface->isRuvoInstalled());
    EXPECT_TRUE(surface->isDesktopAppInstalled(" com.example.ai ", ""));
    EXPECT_TRUE(surface->isDesktopAppInstalled("", "~/Apps/ai.desktop"));
    EXPECT_FALSE(surface->isDesktopAppInstalled(" ", " "));
    EXPECT_TRUE(surface->isRemindersServiceAvailable());
    EXPECT_EQ(surface->availableReminderListNames(), std::vector<std::string>{"Inbox"});

    // Without a permission manager the request is refused, and answered after the call returns.
    std::optional<bool> answer;
    surface->requestRemindersAccess([&answer](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value());
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answer, false);
}

}  // namespace
}  // namespace glimmet
