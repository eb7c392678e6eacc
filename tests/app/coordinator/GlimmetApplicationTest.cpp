/*
 * Runs the whole application object against fake platform services, from the launch and the
 * single-instance lock through window, tray, links and shortcuts to the shutdown. The fixture
 * hands the fakes over to the application and keeps raw pointers to them, so a test plays the
 * desktop through the fakes and reads the effects from the coordinator, the window and the tray.
 * Two sources of time are at work: the virtual scheduler, which a test advances, and Qt's own
 * event queue, which a test runs by processing events. The fixture's switches are read while the
 * coordinator is built, so they are set before the launch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/localization/Localization.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/AskAITargetsSection.h"
#include "app/pages/MainWindow.h"
#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakeSingleInstanceChannel.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/FakeTrayIcon.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/TrayPopover.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/coordinator/CoordinatorFakes.h"
#include "tests/app/coordinator/FakeConfigStore.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Each test has its own folder, store, defaults and clipboard. A test that launches more than once
// keeps these and the scheduler between its launches, while channel, tray and appearance are made
// anew each time.
class GlimmetApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so it needs a string it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-app-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Installed for the whole process, which is why the tear-down takes it out again.
        setStandardUserDefaults(defaults);
    }
    void TearDown() override {
        // Pages a window let go are deleted later; they must go before the surface they show.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The application goes before the folder that holds its lock file.
        application.reset();
        setStandardUserDefaults(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Only constructs the application; the caller runs finishLaunching, so a test can still change
    // a fake between the two. The new application is constructed before the assignment destroys
    // the old one, so a test that launches again first tears the old one down or resets it, or
    // both would want the same lock.
    GlimmetApplication& launch(std::vector<std::string> arguments) {
        // The first entry is the program's name, which parseArguments passes over.
        QStringList list{QStringLiteral("glimmet")};
        for (const auto& argument : arguments) {
            list.append(QString::fromStdString(argument));
        }
        auto channelOwned = std::make_unique<FakeSingleInstanceChannel>();
        auto trayOwned = std::make_unique<FakeTrayIcon>();
        auto appearanceOwned = std::make_unique<FakeSystemAppearance>(SystemColorScheme::dark);
        // Taken before the moves below empty the owning pointers. They are good only as long as
        // the ports live, and a new launch replaces them.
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
                    // Kept so that a test can follow the monitor that the coordinator's panels are
                    // offered.
                    coordinatorAppearance = panelsAppearance;
                    // No pointer to the two queues is kept here, so a test has no means of
                    // stepping them. The scheduler and the clipboard are the fixture's own, and
                    // through them a test moves the time and sees the hand-over at quit.
                    AppCoordinator::Services services{.configStore = store,
                                                      .scheduler = scheduler,
                                                      .configIOQueue = std::make_shared<ManualSerialQueue>(),
                                                      .userDefaults = defaults,
                                                      .updateQueue = std::make_shared<ManualSerialQueue>(),
                                                      .clipboard = clipboard};
                    // These three only count, so that a test can tell which kind of release was
                    // asked for and how often.
                    services.endNetworkHelper = [this] { ++networkHelperEnds; };
                    services.releaseCleanPages = [this] { ++cleanPageReleases; };
                    services.releaseAllCleanPages = [this] { ++codePageReleases; };
                    if (withTrust) {
                        auto trustPort = std::make_unique<FakeAccessibilityTrust>();
                        trust = trustPort.get();
                        // Copied once, here: changing `trusted` after this point has no effect on
                        // the launch under way. A late answer is given through `trust` itself.
                        trust->trusted = trusted;
                        trust->answersLater = trustAnswersLater;
                        services.permissions = {std::move(trustPort), std::make_unique<FakeRemindersAccess>(),
                                                std::make_unique<FakeLoginItemService>(),
                                                std::make_unique<FakeSystemSettingsPanes>()};
                    }
                    if (withCapture) {
                        // Neither argument is used. The fake holds the callbacks it is given, and
                        // a test plays a gesture by calling them.
                        services.makeSelectionCapture = [this](std::function<AppConfig()>, MemoryLogRing&) {
                            auto made = std::make_unique<testing_support::FakeSelectionCapture>();
                            // Set before the capture is handed over, so that the very first
                            // registration of the hotkey already meets the refusal.
                            made->refusesHotkey = hotkeyTaken;
                            capture = made.get();
                            return made;
                        };
                    }
                    return std::make_unique<AppCoordinator>(std::move(services));
                },
        };
        application =
            std::make_unique<GlimmetApplication>(GlimmetApplication::parseArguments(list), std::move(ports));
        return *application;
    }

    // A window that has not been built yet counts as one that does not show.
    bool windowShows() const { return application->mainWindow() && application->mainWindow()->isVisible(); }

    std::filesystem::path folder;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<FakeConfigStore> store = std::make_shared<FakeConfigStore>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // The counters run on over several launches in one test, so a loop that compares them sets
    // them back itself.
    int networkHelperEnds = 0;
    // The pages handed back without and with the program's own code.
    int cleanPageReleases = 0;
    int codePageReleases = 0;
    std::unique_ptr<GlimmetApplication> application;
    FakeSingleInstanceChannel* channel = nullptr;
    FakeTrayIcon* tray = nullptr;
    FakeSystemAppearance* appearance = nullptr;
    const SystemAppearanceMonitor* coordinatorAppearance = nullptr;
    // A system that answers the accessibility trust, with `trusted`, at once or when told.
    bool withTrust = false;
    bool trusted = false;
    bool trustAnswersLater = false;
    FakeAccessibilityTrust* trust = nullptr;
    // A capture whose desktop refuses the main hotkey when `hotkeyTaken`.
    bool withCapture = false;
    bool hotkeyTaken = false;
    testing_support::FakeSelectionCapture* capture = nullptr;
};

// Presses a shortcut of a window of the program; false when none of its shortcuts has these keys.
bool pressShortcut(QWidget& window, const QKeySequence& keys) {
    // Emits the signal instead of sending key events, so the window need not be active. It looks
    // at the object alone: a shortcut that has been replaced but not yet deleted is still found.
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->key() == keys) {
            emit shortcut->activated();
            return true;
        }
    }
    return false;
}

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
    // The theme answers at once, whereas the palette is looked at only after the posted work has
    // run. The change to light below is checked in the same two steps.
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
    // Connected before the scheme changes, so the count covers that one change and nothing from
    // the launch.
    QObject::connect(coordinatorAppearance, &SystemAppearanceMonitor::changed, [&] { ++changes; });
    EXPECT_EQ(coordinatorAppearance->colorScheme(), SystemColorScheme::dark);
    appearance->setColorScheme(SystemColorScheme::light);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(coordinatorAppearance->colorScheme(), SystemColorScheme::light);
}

TEST_F(GlimmetApplicationTest, SecondInstanceHandsOverAndBuildsNothing) {
    std::filesystem::create_directories(folder / "Glimmet");
    // Plays the program already running and holds the lock through all the cases. Both holders sit
    // in one process, so the test relies on the lock keeping out a second holder there too, which
    // a POSIX record lock on its own would not do.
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
        // One message goes out even without addresses, and its empty list is the request to come
        // forward. The autostart flag is not passed on.
        ASSERT_EQ(channel->forwarded.size(), 1u);
        EXPECT_EQ(channel->forwarded[0], c.forwarded);
        // A second instance that listened or showed an icon would compete with the first one for
        // the same user.
        EXPECT_EQ(application->coordinator(), nullptr);
        EXPECT_FALSE(channel->isListening());
        EXPECT_FALSE(tray->visible);
        // The shutdown has to cope with a launch that never built a coordinator.
        application->tearDown();
    }
}

// Exiting with 0 would tell a script or the desktop that the URLs arrived.
TEST_F(GlimmetApplicationTest, ASecondInstanceThatCannotReachTheRunningOneSaysSoAndFails) {
    std::filesystem::create_directories(folder / "Glimmet");
    InstanceLock running(folder / "Glimmet" / "glimmet.lock");
    ASSERT_EQ(running.acquire(), InstanceLock::Result::acquired);
    launch({"glimmet://pause"});
    // The channel exists only after the launch call, and finishLaunching uses it, so it is cut off
    // between the two.
    channel->available = false;
    const auto result = application->finishLaunching();
    EXPECT_EQ(result, GlimmetApplication::Launch::instanceUnreachable);
    EXPECT_EQ(application->coordinator(), nullptr);
    const auto failure = application->launchFailure(result);
    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(*failure, ::testing::HasSubstr("does not answer"));
    // A hand-over is a proper end of the launch, so it has no failure text, although no
    // coordinator was built there either.
    EXPECT_EQ(application->launchFailure(GlimmetApplication::Launch::handedOver), std::nullopt);
}

// A lock that cannot be locked would let every start run beside the others on the same files.
TEST_F(GlimmetApplicationTest, ALockNameThatHoldsNoPlainFileKeepsTheProgramFromStarting) {
    const auto lock = folder / "Glimmet" / "glimmet.lock";
    // The link points to a name that does not exist. Opening the lock through it would create and
    // lock a file somewhere else, so the name itself has to be looked at.
    const std::function<void()> makers[] = {
        [&] { std::filesystem::create_directory(lock); },
        [&] { std::filesystem::create_symlink(folder / "elsewhere", lock); },
    };
    for (const auto& make : makers) {
        // Clears away what the round before put under the lock's name, or the next maker would
        // find the name taken.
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

// Settings the program could not use are told in its own window, at a login too, by the notice that
// names them; never in a balloon of the tray.
TEST_F(GlimmetApplicationTest, ASettingsFileThatCouldNotBeUsedIsToldInTheWindowEvenAtLogin) {
    // Told to the store before the launch, because the coordinator picks these reports up while it
    // starts.
    store->backup = folder / "config.corrupt.1.json";
    store->resetKeys = {"translate.openAIModel"};
    launch({"--autostart"}).finishLaunching();
    EXPECT_TRUE(tray->messages.empty());
    // The same 150ms after which an ordinary start shows its window. Without the reports,
    // --autostart would keep the window away.
    scheduler->advance(150ms);
    EXPECT_TRUE(windowShows());
    const auto notice = application->coordinator()->noticeMessage();
    ASSERT_TRUE(notice.has_value());
    EXPECT_THAT(*notice, ::testing::HasSubstr("translate.openAIModel"));
    EXPECT_THAT(*notice, ::testing::HasSubstr((folder / "config.corrupt.1.json").string()));
    EXPECT_TRUE(application->coordinator()->noticeIsWarning());
}

TEST_F(GlimmetApplicationTest, OrdinaryStartShowsTheWindowAfterItsDelayAndAutostartNever) {
    launch({}).finishLaunching();
    EXPECT_TRUE(application->coordinator()->isStarted());
    EXPECT_TRUE(tray->visible);
    // The two steps, 149ms and 1ms, pin the delay to exactly 150ms.
    scheduler->advance(149ms);
    EXPECT_FALSE(windowShows());
    scheduler->advance(1ms);
    EXPECT_TRUE(windowShows());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
    // Destroyed without tearDown, so the destructor has to give up the lock as well. The next
    // launch uses the same file and would otherwise hand over and have no coordinator to ask.
    application.reset();

    launch({"--autostart"}).finishLaunching();
    // Long past the 150ms, so the window is not merely late. The message of a second start then
    // opens it at once.
    scheduler->advance(5s);
    EXPECT_FALSE(windowShows());
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    channel->sendActivate();
    EXPECT_TRUE(windowShows());
}

// An ordinary start with the trust already granted opened the window for nothing: it comes only
// when something needs the user.
TEST_F(GlimmetApplicationTest, AnOrdinaryStartBringsTheWindowOnlyWhenSomethingNeedsTheUser) {
    struct Case {
        const char* name;
        bool trusted;
        bool answersLater;
        bool hotkeyTaken;
        bool settingsMovedAside;
        bool shows;
    };
    // The trust alone decides the first four rows. The last two are trusted and still show the
    // window, one for the refused hotkey and one for the settings moved aside.
    const Case cases[] = {
        {"trusted, nothing else", true, false, false, false, false},
        {"trusted, answered late", true, true, false, false, false},
        {"not trusted", false, false, false, false, true},
        {"not trusted, answered late", false, true, false, false, true},
        {"trusted, its hotkey taken", true, false, true, false, true},
        {"trusted, its settings moved aside", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        withTrust = true;
        withCapture = true;
        trusted = c.trusted;
        trustAnswersLater = c.answersLater;
        hotkeyTaken = c.hotkeyTaken;
        // Set in each round, since the store is shared and would otherwise keep the value of the
        // row before.
        store->backup = c.settingsMovedAside ? std::optional(folder / "config.corrupt.1.json") : std::nullopt;
        launch({}).finishLaunching();
        scheduler->advance(1s);
        // Until the answer comes, the window waits. Showing it on a guess would open it for
        // nothing in the second row, where the late answer is that the trust is granted.
        if (c.answersLater) {
            EXPECT_FALSE(windowShows()) << c.name << ": nothing before the answer";
            trust->answer(c.trusted);
            scheduler->runPosted();
        }
        EXPECT_EQ(windowShows(), c.shows) << c.name;
        // Asked again later: a window that should stay away must not come late, and one that came
        // must not go by itself.
        scheduler->advance(5s);
        EXPECT_EQ(windowShows(), c.shows) << c.name;
        application->tearDown();
        application.reset();
    }
}

TEST_F(GlimmetApplicationTest, ClosingTheWindowHidesItAndTheSameWindowComesBack) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    // Kept to be compared after the close. Closing only hides the window, so the pointer stays
    // good and the same window returns with its state.
    MainWindow* window = application->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimumSize(), MainWindow::minimumWindowSize);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    // The titles are Chinese because the default settings ask for that language; in English this
    // entry reads "Show Main Window".
    EXPECT_TRUE(tray->choose("显示主窗口"));
    EXPECT_EQ(application->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
}

TEST_F(GlimmetApplicationTest, AClosedWindowsPageGoesAndTheFreedMemoryIsHandedBack) {
    launch({"--autostart"}).finishLaunching();
    int releases = 0;
    // Set after the launch and before the window is first shown, so it counts each release the
    // close brings about.
    application->releaseFreeMemory = [&releases] { ++releases; };
    application->showMainWindow();
    application->mainWindow()->close();
    // Several turns, because an event handled in one turn may post another that runs only in the
    // next.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    EXPECT_EQ(application->mainWindow()->page(), nullptr);
    EXPECT_EQ(releases, 1);
    // One release follows the close itself and a second comes when the quiet while is over. One
    // millisecond before its end the count is still 1.
    scheduler->advance(GlimmetApplication::closedWindowQuietWhile - 1ms);
    EXPECT_EQ(releases, 1);
    scheduler->advance(1ms);
    EXPECT_EQ(releases, 2) << "what the toolkit let go of meanwhile";
    EXPECT_TRUE(tray->choose("显示主窗口"));
    // The window stayed the same but its page was let go, so showing it again has to build a page.
    EXPECT_NE(application->mainWindow()->page(), nullptr);

    // Shown again within the quiet while: nothing more is released.
    application->mainWindow()->close();
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    // The third release is the one that follows this second close directly. Showing the window
    // cancels the delayed one, so the count is still 3 a full quiet while later.
    EXPECT_EQ(releases, 3);
    application->showMainWindow();
    scheduler->advance(GlimmetApplication::closedWindowQuietWhile);
    EXPECT_EQ(releases, 3);
}

// What the closed window ran goes a quiet while after its close, the program's code with it. The
// tray's menu showing at that moment only puts it off to the next while; a press meanwhile leaves
// the pages to its own release, which keeps the code the gestures run.
TEST_F(GlimmetApplicationTest, AClosedWindowsCodeGoesOnceWhatHeldItsPagesIsOver) {
    struct Case {
        const char* name;
        bool menuShows;
        bool press;
        bool windowShownAgain;
        // Counted when the quiet while of the close has passed, with the menu still showing where
        // the row says so. The next two fields are counted at the end.
        int codeReleasesAtTheClosesWhile;
        int codeReleasesAfter;
        int releasesWithoutCodeAfter;
    };
    // In the second row the menu holds the pages at the end of the first while, which gives 0, and
    // the put-off release then gives 1. In the third row the press takes its place, so the one
    // release that comes is the kind that keeps the code. In the last row the window needs its
    // pages again and nothing is released.
    const Case cases[] = {
        {"nothing holds them", false, false, false, 1, 1, 0},
        {"the tray's menu held them", true, false, false, 0, 1, 0},
        {"the menu, then a press", true, true, false, 0, 0, 1},
        {"the menu, then the window again", true, false, true, 0, 0, 0},
    };
    AppConfig config = AppConfig::defaultConfig();
    // No update check, which this fixture never answers, holds the pages.
    config.autoCheckUpdates = false;
    // Replaced before the first launch, since the launch hands over whatever store the fixture
    // holds at that moment.
    store = std::make_shared<FakeConfigStore>(config);
    for (const Case& c : cases) {
        withCapture = true;
        launch({"--autostart"}).finishLaunching();
        application->releaseFreeMemory = [] {};
        // Past the start-up's own releases.
        scheduler->advance(AppCoordinator::startupEndQuietWhile + AppCoordinator::floatingWindowsQuietWhile);
        // Set back after the start-up's quiet time, so neither the start nor the row before adds
        // to this row's counts.
        cleanPageReleases = 0;
        codePageReleases = 0;
        application->showMainWindow();
        application->mainWindow()->close();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        AppCoordinator& coordinator = *application->coordinator();
        // Plays the tray's menu by telling the coordinator that it shows; no popover is opened.
        coordinator.setPopoverVisible(c.menuShows);
        scheduler->advance(GlimmetApplication::closedWindowQuietWhile);
        EXPECT_EQ(codePageReleases, c.codeReleasesAtTheClosesWhile) << c.name;
        coordinator.setPopoverVisible(false);
        if (c.press) {
            // The capture belongs to this round's launch, so the press reaches the coordinator
            // under test and not one of an earlier round.
            capture->callbacks.onGestureBegan();
        }
        if (c.windowShownAgain) {
            application->showMainWindow();
        }
        // Long enough both for the put-off release and for the one after a press, so the two
        // counts tell which of them came.
        scheduler->advance(AppCoordinator::usedPagesQuietWhile + AppCoordinator::floatingWindowsQuietWhile);
        EXPECT_EQ(codePageReleases, c.codeReleasesAfter) << c.name;
        EXPECT_EQ(cleanPageReleases, c.releasesWithoutCodeAfter) << c.name;
        application->tearDown();
        // The pages are deleted while the application still stands, as in TearDown, but here after
        // each row.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application.reset();
    }
}

TEST_F(GlimmetApplicationTest, ClosingTheWindowLetsTheConnectionsOfItsPagesGo) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    // The posted work runs before the count is read, so opening the window is shown to end no
    // connection.
    scheduler->runPosted();
    EXPECT_EQ(networkHelperEnds, 0);
    application->mainWindow()->close();
    scheduler->runPosted();
    EXPECT_EQ(networkHelperEnds, 1);
    application->showMainWindow();
    // Hiding is not closing: the pages stay, so their connections do too, even after the whole
    // time that connections are kept warm.
    application->mainWindow()->hide();
    scheduler->advance(AppCoordinator::actionConnectionsKeptWarm);
    EXPECT_EQ(networkHelperEnds, 1) << "only a close";
}

// A quit asks each window to close and gives up at the first that refuses; the icon of an XEmbed
// tray is a window of its own that then stays, and so does the program.
TEST_F(GlimmetApplicationTest, AQuitEndsTheEventLoopWhileTheWindowShows) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    // Stands for the icon's window. It is shown beside the main window and is still there when the
    // quit comes.
    QWidget trayIconWindow;
    trayIconWindow.show();
    // Closed through the QWindow, whose result tells whether it agreed. A refusal here would also
    // stop a quit.
    ASSERT_TRUE(application->mainWindow()->windowHandle()->close()) << "the window refuses to close";
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());

    application->showMainWindow();
    ASSERT_TRUE(application->mainWindow()->isVisible());
    // Queued, because a quit called before the loop runs would have nothing to end. The second
    // timer is the way out: should the quit be ignored, the loop ends with 7 and the comparison
    // with 0 fails instead of the test hanging.
    QTimer::singleShot(0, [] { QApplication::quit(); });
    QTimer::singleShot(5000, [] { QApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0) << "the quit was ignored";
}

TEST_F(GlimmetApplicationTest, AMinimisedWindowCountsAsHiddenAndShowingRestoresIt) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    MainWindow* window = application->mainWindow();
    window->showMinimized();
    // Qt still calls a minimised widget visible, so the window's state has to be looked at beside
    // its visibility.
    EXPECT_FALSE(application->coordinator()->isMainWindowVisible());
    application->showMainWindow();
    // Showing alone would leave the window minimised, so the state has to be lifted as well.
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(application->coordinator()->isMainWindowVisible());
}

TEST_F(GlimmetApplicationTest, URLsOfTheLaunchAndOfASecondStartReachTheCoordinatorInOrder) {
    // Both addresses take effect within the launch: one pauses the trigger and the other selects
    // the logs. The window comes with the page command, without the 150ms delay and in spite of
    // --autostart.
    launch({"--autostart", "glimmet://pause", "glimmet://logs"}).finishLaunching();
    EXPECT_EQ(application->coordinator()->config().triggerMode, TriggerMode::paused);
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::logs);
    EXPECT_TRUE(windowShows()) << "a page command brings the window";

    // The addresses of a second start come in through the channel and act on the running
    // coordinator, one undoing the pause and the other changing the page.
    channel->sendURLs({"glimmet://resume", "glimmet://settings"});
    EXPECT_EQ(application->coordinator()->config().triggerMode, TriggerMode::auto_);
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);
}

// A page command brings the window up with the keyboard on the page's content: a window that had
// none gives it to the first in the tab order once it is active, the sidebar's "划词弹出" pill,
// and the next Space would switch automatic pop-up off.
TEST_F(GlimmetApplicationTest, APageCommandBringsTheWindowWithTheKeyboardOnThePage) {
    launch({"--autostart"}).finishLaunching();
    // Settings is there twice: first on a window just built, then on a hidden one that last showed
    // the rules.
    for (const char* command : {"glimmet://settings", "glimmet://rules", "glimmet://settings"}) {
        SCOPED_TRACE(command);
        channel->sendURLs({command});
        MainWindow* window = application->mainWindow();
        ASSERT_NE(window, nullptr);
        // The widget the window gives the keyboard to whenever it is active.
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        // The sidebar lies outside the page, so a focus widget within the page rules its pill out.
        EXPECT_TRUE(window->page()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(qobject_cast<QAbstractButton*>(focused), nullptr) << "a switch or pill Space would flip";
        const AppConfig before = application->coordinator()->config();
        // The whole configuration is compared, so a setting changed by the key shows whichever it
        // is.
        QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_EQ(application->coordinator()->config(), before);
        // Hidden, so that the next command has to bring the window up again and place the keyboard
        // anew.
        window->hide();
    }
}

// What the program left on the clipboard goes to the clipboard manager at quit, once, with a
// time limit, after the windows are gone.
TEST_F(GlimmetApplicationTest, QuittingHandsTheClipboardToTheClipboardManager) {
    launch({}).finishLaunching();
    application->showMainWindow();
    EXPECT_TRUE(clipboard->handOvers.empty());
    // Starts as true, so a hand-over that never takes place fails the check below.
    bool windowShownAtHandOver = true;
    // Runs in the middle of tearDown, the only moment at which the order of hiding and handing
    // over can be seen.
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
    // Cleared so that the lines of the start do not count among the commands and warnings below.
    log.clear();
    std::vector<std::string> flood(100000, "glimmet://pause");
    // The scheme's ten characters come on top of the limit, which makes the address too long by
    // exactly those ten.
    flood[0] = "glimmet://" + std::string(AppCoordinator::maxURLLength, 'x');
    // Placed right after the overlong one: the selected page shows that a bad address does not
    // stop the ones behind it.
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
            // The numbers have to add up, 16 + 99984 = 100000, so no address goes without being
            // accounted for.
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
    // Takes the place of the real quit, so the menu's last command is counted and the test run
    // goes on.
    application->requestQuit = [&] { ++quitRequests; };
    EXPECT_TRUE(tray->choose("设置…"));
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);

    application->coordinator()->updateConfig([](AppConfig& c) { c.language = "en"; });
    // The new titles are there without any posted work being run. The size is asserted because the
    // next line indexes the menu.
    ASSERT_EQ(tray->menu.size(), 6u);
    EXPECT_EQ(tray->menu[0].title, "Show Main Window");
    // The window exists because the settings entry above opened it; its title stays the same in
    // either language.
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
    // The newest entry comes first in the reversed list. A row that looks at the log therefore
    // needs its command to be the last thing logged.
    const auto lastLog = [&] { return coordinator.logRing().reversedEntries().front().message; };
    int quitRequests = 0;
    application->requestQuit = [&quitRequests] { ++quitRequests; };

    const auto press = [&](const QKeySequence& keys) { return pressShortcut(*window, keys); };
    struct Case {
        QKeySequence keys;
        std::string shownInTheMenu;
        std::function<bool()> happened;
    };
    // The quit stands last, and its count of 1 also shows that none of the keys before it asked to
    // quit.
    const Case cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,",
         [&] { return coordinator.selectedPage() == MainPage::settings && windowShows(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), "Ctrl+0", [&] { return windowShows(); }},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space), "Ctrl+Alt+Space",
         [&] { return lastLog().starts_with("Manual capture requested"); }},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), "Ctrl+Alt+C",
         [&] { return lastLog().starts_with("Command palette requested"); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), "Ctrl+Q", [&] { return quitRequests == 1; }},
    };
    for (const auto& c : cases) {
        // The window is closed and the page set back before each press, so what a row sees comes
        // from its own key. The shortcuts outlast the close because the window is only hidden.
        window->close();
        coordinator.setSelectedPage(MainPage::overview);
        EXPECT_TRUE(press(c.keys)) << c.shownInTheMenu;
        EXPECT_TRUE(c.happened()) << c.shownInTheMenu;
        // The tray has to show the same key as the window answers to, so both are checked from one
        // row.
        EXPECT_TRUE(std::any_of(tray->menu.begin(), tray->menu.end(), [&](const auto& item) {
            return item.shortcutText == c.shownInTheMenu;
        })) << c.shownInTheMenu;
    }
}

// The menu and the windows' keys are the hotkeys recorded; the popover binds the keys its rows show.
TEST_F(GlimmetApplicationTest, ShortcutsAndMenuLabelsFollowTheRecordedHotkeys) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    MainWindow& window = *application->mainWindow();
    application->coordinator()->updateHotkey({40, 256 | 512, "⌘⇧K"});   // Ctrl+Shift+K
    application->coordinator()->updatePaletteHotkey({35, 4096, "⌃P"});  // Super+P
    const auto menuShows = [this](const std::string& text) {
        return std::any_of(tray->menu.begin(), tray->menu.end(),
                           [&](const auto& item) { return item.shortcutText == text; });
    };
    // The menu does not show the text recorded with the hotkey: ⌃P was given and Super+P comes
    // out.
    EXPECT_TRUE(menuShows("Ctrl+Shift+K"));
    EXPECT_TRUE(menuShows("Super+P"));
    EXPECT_FALSE(menuShows("Ctrl+Alt+Space"));
    QApplication::processEvents();  // the replaced shortcuts go
    // The old key has to be gone and not merely joined by the new one, or it would go on calling
    // up the program after the user chose another.
    EXPECT_FALSE(pressShortcut(window, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space)));
    EXPECT_TRUE(pressShortcut(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)));
    EXPECT_TRUE(pressShortcut(window, QKeySequence(Qt::META | Qt::Key_P)));

    int quitRequests = 0;
    application->requestQuit = [&quitRequests] { ++quitRequests; };
    application->toggleTrayPopover();
    // The popover is a window of its own with shortcuts of its own. Keys bound in the main window
    // alone would not work in it.
    ASSERT_NE(application->trayPopover(), nullptr);
    EXPECT_TRUE(pressShortcut(*application->trayPopover(), QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_EQ(quitRequests, 1) << "the popover's Ctrl+Q quits";
    EXPECT_TRUE(pressShortcut(*application->trayPopover(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)));
}

// A hotkey the desktop refused says so in the menu, which offers to record another, and once at
// a start without a window as a message beside the tray icon.
TEST_F(GlimmetApplicationTest, ATakenHotkeyIsSaidInTheMenuAndOnceAtStart) {
    withCapture = true;
    hotkeyTaken = true;
    launch({"--autostart"}).finishLaunching();
    ASSERT_NE(capture, nullptr);
    const auto shortcutOf = [this](const std::string& title) {
        const auto found = std::find_if(tray->menu.begin(), tray->menu.end(),
                                        [&](const auto& item) { return item.title == title; });
        // A missing entry gives "(none)", so it cannot pass for an entry that merely has no
        // shortcut.
        return found != tray->menu.end() ? found->shortcutText : std::string("(none)");
    };
    EXPECT_EQ(shortcutOf("立即手动唤出"), "Ctrl+Alt+Space（已被其他程序占用）");
    // Only the main hotkey is refused, so the palette's entry stays plain.
    EXPECT_EQ(shortcutOf("打开命令面板"), "Ctrl+Alt+C");
    ASSERT_EQ(tray->messages.size(), 1u);
    EXPECT_EQ(tray->messages[0],
              "Glimmet: 快捷键 Ctrl+Alt+Space 已被其他程序占用，请在设置中录制新的快捷键。");
    // The tray's message passes, while the same sentence stays as a notice for the moment the
    // window is opened.
    EXPECT_EQ(
        application->coordinator()->noticeMessage(),
        std::optional<std::string>("快捷键 Ctrl+Alt+Space 已被其他程序占用，请在设置中录制新的快捷键。"));

    // The entry is there only while the hotkey is refused; the last check of this test finds it
    // gone.
    EXPECT_TRUE(tray->choose("录制新的唤出快捷键…"));
    EXPECT_EQ(application->coordinator()->selectedPage(), MainPage::settings);
    EXPECT_TRUE(windowShows());
    QApplication::processEvents();
    auto* settings = dynamic_cast<SettingsPage*>(application->mainWindow()->page());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->hotkeyRecorder().isRecording()) << "the settings page records the trigger";
    EXPECT_FALSE(settings->paletteHotkeyRecorder().isRecording());

    // Bound again: the menu says so at the next registration.
    capture->refusesHotkey = false;
    application->coordinator()->updateConfig([](AppConfig& c) { c.hotkey = {40, 256, "⌘K"}; });
    EXPECT_EQ(shortcutOf("立即手动唤出"), "Ctrl+K");
    EXPECT_EQ(shortcutOf("录制新的唤出快捷键…"), "(none)");
}

// The file dialogs, a text's context menu and Qt's buttons speak the interface language.
TEST_F(GlimmetApplicationTest, QtsOwnTextsFollowTheInterfaceLanguage) {
    // Asks the translators installed at that moment, as Qt's own widgets do. When none knows the
    // text, it comes back unchanged, which is why "Cancel" stands for no translation.
    const auto qtText = [](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    };
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Cancel") << "Qt's own language before the start";
    launch({"--autostart"}).finishLaunching();
    AppCoordinator& coordinator = *application->coordinator();
    ASSERT_TRUE(isChineseLanguage(coordinator.config().language));
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(qtText("QFileDialog", "Open"), "打开");
    // The ampersand marks the access key. Chinese has no such letter in the word, so it follows in
    // brackets.
    EXPECT_EQ(qtText("QWidgetTextControl", "&Copy"), "复制(&C)");

    coordinator.updateConfig([](AppConfig& c) { c.language = "en"; });
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Cancel");
    coordinator.updateConfig([](AppConfig& c) { c.language = "zh-Hant"; });
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "取消") << "the interface's Chinese is Simplified";
    // Translators belong to the whole process: one left installed would change Qt's texts for
    // whatever runs next.
    application->tearDown();
    application.reset();
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Cancel") << "nothing left installed";
}

// A tray tile or a glimmet:// link changes the page while one of the page's dialogs is open: the
// page goes and takes its dialog along, and the answer given meanwhile reaches nothing.
TEST_F(GlimmetApplicationTest, APageChangedUnderItsOpenDialogTakesTheDialogAlong) {
    launch({"--autostart"}).finishLaunching();
    application->showMainWindow();
    AppCoordinator& coordinator = *application->coordinator();
    // Differs from the 5 in the file to import, so an import that went through would show when the
    // settings are compared.
    coordinator.updateConfig([](AppConfig& c) { c.debounceMilliseconds = 77; });
    const std::filesystem::path exported = folder / "exported.json";
    const std::filesystem::path imported = folder / "imported.json";
    // A file the store accepts, with schema version 1. The unchanged settings therefore prove that
    // the answer was dropped, not that the file was refused.
    std::ofstream(imported) << R"({"schemaVersion":1,"debounceMilliseconds":5})";
    const std::filesystem::path desktopFile = folder / "picked.desktop";
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Picked\nExec=picked\n";

    struct Case {
        const char* name;
        const char* link;
        std::function<void(QWidget& page)> open;
        std::filesystem::path answer;  // the file chosen; empty: the confirming button
    };
    // The link and the cast of a row belong together: the link selects the page whose type the
    // cast takes for granted.
    const Case cases[] = {
        {"export", "glimmet://settings", [](QWidget& p) { static_cast<SettingsPage&>(p).exportConfig(); },
         exported},
        {"import", "glimmet://settings", [](QWidget& p) { static_cast<SettingsPage&>(p).importConfig(); },
         imported},
        {"reset", "glimmet://settings", [](QWidget& p) { static_cast<SettingsPage&>(p).requestReset(); }, {}},
        {"rules app picker", "glimmet://rules",
         [](QWidget& p) { static_cast<RulesPage&>(p).presentApplicationPicker(); }, desktopFile},
        {"AI target picker", "glimmet://ai",
         [](QWidget& p) { p.findChild<AskAITargetsSection*>()->chooseDesktopApp(); }, desktopFile},
    };
    for (const Case& c : cases) {
        channel->sendURLs({c.link});
        // Becomes null when the page is deleted, which is how the answer below knows that its
        // moment has come.
        QPointer<QWidget> page = application->mainWindow()->page();
        ASSERT_NE(page, nullptr) << c.name;
        const AppConfig before = coordinator.config();
        QPointer<QDialog> dialog;
        bool answered = false;
        // Answers the dialog once its page is gone, as a person still busy with it would.
        std::function<void()> answer = [&] {
            // While the page lives, the answer puts itself off by a millisecond and returns, so
            // that the event loop can carry out the deletion.
            if (page) {
                QTimer::singleShot(1, answer);
                return;
            }
            // If the dialog went with its page, data() is null, both casts give null and no branch
            // runs. The branches matter only when a dialog outlives its page.
            if (auto* files = qobject_cast<QFileDialog*>(dialog.data())) {
                files->selectFile(QString::fromStdString(c.answer.string()));
                dialog->accept();
            } else if (auto* picker = qobject_cast<ApplicationPickerDialog*>(dialog.data())) {
                InstalledApplication picked = fakeInstalledApplication("picked", "Picked");
                picked.file = c.answer;
                // Given one application of its own to choose from, so the result does not depend
                // on what is installed on the machine.
                picker->setApplications({picked});
                picker->accept();
            } else if (dialog) {
                const SurfaceTexts texts(std::nullopt, coordinator.config().language);
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                    // The button is found by its text, so the text is made for the language the
                    // settings hold at that moment.
                    if (button->text().toStdString() == texts.pair("恢复默认配置", "Reset to Defaults")) {
                        button->click();
                    }
                }
            }
            answered = true;
        };
        // Queued before the dialog is opened, so it runs whether opening waits in a loop of its
        // own or returns at once.
        QTimer::singleShot(0, [&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            EXPECT_NE(dialog, nullptr) << c.name;
            if (auto* files = qobject_cast<QFileDialog*>(dialog.data())) {
                EXPECT_FALSE(files->testOption(QFileDialog::DontUseNativeDialog))
                    << c.name << ": the desktop's own dialog where the platform theme has one";
            }
            if (c.answer.extension() == ".desktop") {
                EXPECT_NE(qobject_cast<ApplicationPickerDialog*>(dialog.data()), nullptr)
                    << c.name << ": the installed applications to pick from, not a file dialog";
            }
            // Changes the page while the dialog is still open, which is the situation under test;
            // the answer starts waiting only after that.
            channel->sendURLs({"glimmet://logs"});
            answer();
        });
        c.open(*page);
        // The number of turns is bounded, so an answer that never comes fails the check below
        // instead of keeping this loop going.
        for (int turn = 0; turn < 200 && !answered; ++turn) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            // Sent by hand, because processEvents outside a running event loop does not reliably
            // carry out deleteLater, and the page would stay.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(answered) << c.name;
        EXPECT_TRUE(dialog.isNull()) << c.name << ": the dialog went with its page";
        EXPECT_EQ(coordinator.selectedPage(), MainPage::logs) << c.name;
        EXPECT_EQ(coordinator.config(), before) << c.name;
        // The export was given this name as its answer, so a file here would mean that the answer
        // still reached the page's code.
        EXPECT_FALSE(std::filesystem::exists(exported)) << c.name;
    }
}

TEST_F(GlimmetApplicationTest, ShutdownWritesPendingSettingsThenReleasesTheLock) {
    launch({"--autostart"}).finishLaunching();
    application->coordinator()->updateConfig([](AppConfig& c) { c.debounceMilliseconds = 77; });
    // A second lock on the same file, used as a probe: it is refused while the application runs
    // and granted after the shutdown.
    InstanceLock other(folder / "Glimmet" / "glimmet.lock");
    EXPECT_EQ(other.acquire(), InstanceLock::Result::heldElsewhere);

    application->tearDown();
    // The clock has not moved since the change, so the write was still waiting and the shutdown
    // made it. One entry shows that it was written once.
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].debounceMilliseconds, 77);
    EXPECT_FALSE(application->coordinator()->isStarted());
    EXPECT_FALSE(tray->visible);
    // The lock has to be held until the settings are written. Given up earlier, it would let a new
    // start read the old ones.
    EXPECT_EQ(other.acquire(), InstanceLock::Result::acquired);
    application->tearDown();  // a second call changes nothing
    EXPECT_EQ(store->saves().size(), 1u);
}

}  // namespace
}  // namespace glimmet
