#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakePasteboard.h"
#include "app/platform/fake/FakeSingleInstanceChannel.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/FakeTrayIcon.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/MainWindow.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/coordinator/FakeConfigStore.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class GlimmetApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-app-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        UserDefaults::setStandard(defaults);
    }
    void TearDown() override {
        application.reset();
        UserDefaults::setStandard(nullptr);
        std::filesystem::remove_all(folder);
    }

    GlimmetApplication& launch(std::vector<std::string> arguments) {
        QStringList list{QStringLiteral("glimmet")};
        for (const auto& argument : arguments) {
            list.append(QString::fromStdString(argument));
        }
        auto channelOwned = std::make_unique<FakeSingleInstanceChannel>();
        auto trayOwned = std::make_unique<FakeTrayIcon>();
        auto appearanceOwned = std::make_unique<FakeSystemAppearance>(SystemColorScheme::dark);
        channel = channelOwned.get();
        tray = trayOwned.get();
        appearance = appearanceOwned.get();
        GlimmetApplication::Ports ports{
            .lock = std::make_unique<InstanceLock>(folder / "Glimmet" / "glimmet.lock"),
            .scheduler = scheduler,
            .channel = std::move(channelOwned),
            .tray = std::move(trayOwned),
            .appearance = std::move(appearanceOwned),
            .makeCoordinator =
                [this](const SystemAppearanceMonitor* panelsAppearance) {
                    coordinatorAppearance = panelsAppearance;
                    return std::make_unique<AppCoordinator>(
                        AppCoordinator::Services{.configStore = store,
                                                 .scheduler = scheduler,
                                                 .configIOQueue = std::make_shared<ManualSerialQueue>(),
                                                 .userDefaults = defaults,
                                                 .updateQueue = std::make_shared<ManualSerialQueue>(),
                                                 .clipboard = clipboard});
                },
        };
        application =
            std::make_unique<GlimmetApplication>(GlimmetApplication::parseArguments(list), std::move(ports));
        return *application;
    }

    bool windowShows() const { return application->mainWindow() && application->mainWindow()->isVisible(); }

    std::filesystem::path folder;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<FakeConfigStore> store = std::make_shared<FakeConfigStore>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<FakePasteboard> clipboard = std::make_shared<FakePasteboard>();
    std::unique_ptr<GlimmetApplication> application;
    FakeSingleInstanceChannel* channel = nullptr;
    FakeTrayIcon* tray = nullptr;
    FakeSystemAppearance* appearance = nullptr;
    const SystemAppearanceMonitor* coordinatorAppearance = nullptr;
};

TEST_F(GlimmetApplicationTest, ArgumentsGiveTheAutostartFlagAndOurURLsInOrder) {
    const auto options = GlimmetApplication::parseArguments(
        {"glimmet", "--autostart", "GLIMMET://pause", "https://x", "--autostartx", "glimmet://logs"});
    EXPECT_TRUE(options.autostart);
    EXPECT_EQ(options.urls, (std::vector<std::string>{"GLIMMET://pause", "glimmet://logs"}));
    EXPECT_FALSE(GlimmetApplication::parseArguments({"--autostart"}).autostart) << "the program's own name";
}

TEST_F(GlimmetApplicationTest, TheMainWindowFollowsTheDesktopsColourScheme) {
    launch({}).finishLaunching();
    application->showMainWindow();
    MainWindow& window = *application->mainWindow();
    EXPECT_EQ(glimmetTheme(window), GlimmetTheme::dark());
    scheduler->runPosted();
    EXPECT_EQ(window.palette().color(QPalette::Window), GlimmetTheme::dark().canvasWindowColor());

    appearance->setColorScheme(SystemColorScheme::light);
    EXPECT_EQ(glimmetTheme(window), GlimmetTheme::light());
    scheduler->runPosted();
    EXPECT_EQ(window.palette().color(QPalette::Window), GlimmetTheme::light().canvasWindowColor());
}

// The floating panels are built with the coordinator: they get the monitor the windows follow.
TEST_F(GlimmetApplicationTest, TheCoordinatorsPanelsAreGivenTheDesktopsAppearance) {
    launch({}).finishLaunching();
    ASSERT_NE(coordinatorAppearance, nullptr);
    int changes = 0;
    QObject::connect(coordinatorAppearance, &SystemAppearanceMonitor::changed, [&] { ++changes; });
    EXPECT_EQ(coordinatorAppearance->colorScheme(), SystemColorScheme::dark);
    appearance->setColorScheme(SystemColorScheme::light);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(coordinatorAppearance->colorScheme(), SystemColorScheme::light);
}

TEST_F(GlimmetApplicationTest, SecondInstanceHandsOverAndBuildsNothing) {
    std::filesystem::create_directories(folder / "Glimmet");
    InstanceLock running(folder / "Glimmet" / "glimmet.lock");
    ASSERT_EQ(running.acquire(), InstanceLock::Result::acquired);

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> forwarded;  // empty: asks the running instance to come forward
    };
    const Case cases[] = {
        {{}, {}},
        {{"--autostart"}, {}},
        {{"glimmet://settings", "glimmet://pause"}, {"glimmet://settings", "glimmet://pause"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch(c.arguments).finishLaunching(), GlimmetApplication::Launch::handedOver);
        ASSERT_EQ(channel->forwarded.size(), 1u);
        EXPECT_EQ(channel->forwarded[0], c.forwarded);
        EXPECT_EQ(application->coordinator(), nullptr);
        EXPECT_FALSE(channel->isListening());
        EXPECT_FALSE(tray->visible);
        application->tearDown();
    }
}

// Exiting with 0 would tell a script or the desktop that the URLs arrived.
TEST_F(GlimmetApplicationTest, ASecondInstanceThatCannotReachTheRunningOneSaysSoAndFails) {
    std::filesystem::create_directories(folder / "Glimmet");
    InstanceLock running(folder / "Glimmet" / "glimmet.lock");
    ASSERT_EQ(running.acquire(), InstanceLock::Result::acquired);
    launch({"glimmet://pause"});
    channel->available = false;
    const auto result = application->finishLaunching();
    EXPECT_EQ(result, GlimmetApplication::Launch::instanceUnreachable);
    EXPECT_EQ(application->coordinator(), nullptr);
    const auto failure = application->launchFailure(result);
    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(*failure, ::testing::HasSubstr("does not answer"));
    EXPECT_EQ(application->launchFailure(GlimmetApplication::Launch::handedOver), std::nullopt);
}

// A lock that cannot be locked would let every start run beside the others on the same files.
TEST_F(GlimmetApplicationTest, ALockNameThatHoldsNoPlainFileKeepsTheProgramFromStarting) {
    const auto lock = folder / "Glimmet" / "glimmet.lock";
    const std::function<void()> makers[] = {
        [&] { std::filesystem::create_directory(lock); },
        [&] { std::filesystem::create_symlink(folder / "elsewhere", lock); },
    };
    for (const auto& make : makers) {
        std::filesystem::remove_all(folder / "Glimmet");
        std::filesystem::create_directories(folder / "Glimmet");
        make();
        const auto result = launch({}).finishLaunching();
        EXPECT_EQ(result, GlimmetApplication::Launch::lockRefused);
        EXPECT_EQ(application->coordinator(), nullptr);
        EXPECT_FALSE(channel->isListening());
        ASSERT_TRUE(application->launchFailure(result).has_value());
        EXPECT_THAT(*application->launchFailure(result),
                    ::testing::HasSubstr(lock.string() + " is not a plain file"));
        application.reset();
    }
}

TEST_F(GlimmetApplicationTest, ASettingsFileThatCouldNotBeUsedIsToldBesideTheTrayIcon) {
    store->backup = folder / "config.corrupt.1.json";
    launch({"--autostart"}).finishLaunching();
    ASSERT_EQ(tray->messages.size(), 1u);
    EXPECT_EQ(tray->messages[0], "Glimmet: " + *application->coordinator()->startupWarning());
    EXPECT_THAT(tray->messages[0], ::testing::HasSubstr((folder / "config.corrupt.1.json").string()));
}

TEST_F(GlimmetApplicationTest, OrdinaryStartShowsTheWindowAfterItsDelayAndAutostartNever) {
    launch({}).finishLaunching();
    EXPECT_TRUE(application->coordinator()->isStarted());
    EXPECT_TRUE(tray->visible);
    scheduler->advance(149ms);
    EXPECT_FALSE(windowShows());
    scheduler->advance(1ms);
    EXPECT_TRUE(windowShows());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
    application.reset();

    launch({"--autostart"}).finishLaunching();
    scheduler->advance(5s);
    EXPECT_FALSE(windowShows());
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    channel->sendActivate();
    EXPECT_TRUE(windowShows());
}

TEST_F(GlimmetApplicationTest, ClosingTheWindowHidesItAndTheSameWindowComesBack) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    MainWindow* window = application->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimumSize(), MainWindow::minimumWindowSize);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    EXPECT_TRUE(tray->choose("显示主窗口"));
    EXPECT_EQ(application->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
}

// A quit asks each window to close and gives up at the first that refuses; the icon of an XEmbed
// tray is a window of its own that then stays, and so does the program.
TEST_F(GlimmetApplicationTest, AQuitEndsTheEventLoopWhileTheWindowShows) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    QWidget trayIconWindow;
    trayIconWindow.show();
    ASSERT_TRUE(application->mainWindow()->windowHandle()->close()) << "the window refuses to close";
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());

    application->showMainWindow();
    ASSERT_TRUE(application->mainWindow()->isVisible());
    QTimer::singleShot(0, [] { QApplication::quit(); });
    QTimer::singleShot(5000, [] { QApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0) << "the quit was ignored";
}

TEST_F(GlimmetApplicationTest, AMinimisedWindowCountsAsHiddenAndShowingRestoresIt) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    MainWindow* window = application->mainWindow();
    window->showMinimized();
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    application->showMainWindow();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
}

TEST_F(GlimmetApplicationTest, URLsOfTheLaunchAndOfASecondStartReachTheCoordinatorInOrder) {
    launch({"--autostart", "glimmet://pause", "glimmet://logs"}).finishLaunching();
    EXPECT_EQ(application->coordinator()->config().triggerMode, TriggerMode::paused);
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::logs);
    EXPECT_TRUE(windowShows()) << "a page command brings the window";

    channel->sendURLs({"glimmet://resume", "glimmet://settings"});
    EXPECT_EQ(application->coordinator()->config().triggerMode, TriggerMode::auto_);
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);
}

// What the program left on the clipboard goes to the clipboard manager at quit, once, with a
// time limit, after the windows are gone.
TEST_F(GlimmetApplicationTest, QuittingHandsTheClipboardToTheClipboardManager) {
    launch({}).finishLaunching();
    application->showMainWindow();
    EXPECT_TRUE(clipboard->handOvers.empty());
    bool windowShownAtHandOver = true;
    clipboard->onHandOver = [&] { windowShownAtHandOver = windowShows(); };
    application->tearDown();
    EXPECT_FALSE(windowShownAtHandOver);
    EXPECT_EQ(clipboard->handOvers,
              std::vector<std::chrono::milliseconds>{AppCoordinator::clipboardHandOverLimit});
    application->tearDown();
    EXPECT_EQ(clipboard->handOvers.size(), 1u);
}

// Another program may send any number of addresses in one message: only the first few are
// handled, an overlong one never, and the log gets one line for the rest, not one per address.
TEST_F(GlimmetApplicationTest, AFloodOfURLsInOneMessageIsCutShortWithOneLogLine) {
    launch({"--autostart"}).finishLaunching();
    MemoryLogRing& log = application->coordinator()->logRing();
    log.clear();
    std::vector<std::string> flood(100000, "glimmet://pause");
    flood[0] = "glimmet://" + std::string(AppCoordinator::maxURLLength, 'x');
    flood[1] = "glimmet://settings";
    channel->sendURLs(flood);
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);
    const std::vector<MemoryLogRing::LogEntry> entries = log.entries();
    std::size_t commands = 0;
    std::size_t warnings = 0;
    for (const MemoryLogRing::LogEntry& entry : entries) {
        commands += entry.message.starts_with("URL command: ") ? 1 : 0;
        if (entry.level == MemoryLogRing::LogLevel::warning) {
            ++warnings;
            EXPECT_NE(entry.message.find("100000 addresses: handled 16, dropped 99984"), std::string::npos)
                << entry.message;
        }
    }
    EXPECT_EQ(commands, AppCoordinator::maxURLsPerMessage);
    EXPECT_EQ(warnings, 1u);
}

TEST_F(GlimmetApplicationTest, TrayMenuFollowsTheInterfaceLanguageAndQuitsThroughTheShutdown) {
    launch({"--autostart"}).finishLaunching();
    int quitRequests = 0;
    application->requestQuit = [&] { ++quitRequests; };
    EXPECT_TRUE(tray->choose("设置…"));
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);

    application->coordinator()->updateConfig([](AppConfig& c) { c.language = "en"; });
    ASSERT_EQ(tray->menu.size(), 6u);
    EXPECT_EQ(tray->menu[0].title, "Show Main Window");
    EXPECT_EQ(application->mainWindow()->windowTitle(), QStringLiteral("Glimmet"));
    EXPECT_TRUE(tray->choose("Quit Glimmet"));
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(GlimmetApplicationTest, MenuCommandShortcutsWorkWhileAWindowOfTheProgramIsActive) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    MainWindow* window = application->mainWindow();
    ASSERT_NE(window, nullptr);
    AppCoordinator& coordinator = *application->coordinator();
    const auto lastLog = [&] { return coordinator.logRing().reversedEntries().front().message; };

    // Presses the shortcut; false when no shortcut of the program has these keys.
    const auto press = [&](const QKeySequence& keys) {
        for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            if (shortcut->key() == keys && shortcut->context() == Qt::ApplicationShortcut) {
                emit shortcut->activated();
                return true;
            }
        }
        return false;
    };
    struct Case {
        QKeySequence keys;
        std::string shownInTheMenu;
        std::function<bool()> happened;
    };
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,",
         [&] { return coordinator.selectedPage() == MainPage::settings && windowShows(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), "Ctrl+0", [&] { return windowShows(); }},
        {QKeySequence(Qt::ALT | Qt::Key_Space), "Alt+Space",
         [&] { return lastLog().starts_with("Manual capture requested"); }},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), "Ctrl+Alt+C",
         [&] { return lastLog().starts_with("Command palette requested"); }},
    };
    for (const auto& c : cases) {
        window->close();
        coordinator.setSelectedPage(MainPage::overview);
        EXPECT_TRUE(press(c.keys)) << c.shownInTheMenu;
        EXPECT_TRUE(c.happened()) << c.shownInTheMenu;
        EXPECT_TRUE(std::any_of(tray->menu.begin(), tray->menu.end(), [&](const auto& item) {
            return item.shortcutText == c.shownInTheMenu;
        })) << c.shownInTheMenu;
    }
}

TEST_F(GlimmetApplicationTest, ShutdownWritesPendingSettingsThenReleasesTheLock) {
    launch({"--autostart"}).finishLaunching();
    application->coordinator()->updateConfig([](AppConfig& c) { c.debounceMilliseconds = 77; });
    InstanceLock other(folder / "Glimmet" / "glimmet.lock");
    EXPECT_EQ(other.acquire(), InstanceLock::Result::heldElsewhere);

    application->tearDown();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].debounceMilliseconds, 77);
    EXPECT_FALSE(application->coordinator()->isStarted());
    EXPECT_FALSE(tray->visible);
    EXPECT_EQ(other.acquire(), InstanceLock::Result::acquired);
    application->tearDown();  // a second call changes nothing
    EXPECT_EQ(store->saves().size(), 1u);
}

}  // namespace
}  // namespace glimmet
