/*
 * Drives a real AppCoordinator through the surface its pages use, with fakes in place of the
 * desktop, the clock and the config store. A call on the surface goes through the coordinator to a
 * fake port, and the result is read from the surface's getters or counted through its Qt signals.
 * Delayed work waits until a test advances the VirtualScheduler or runs a ManualSerialQueue, so
 * the order of those steps is part of what is tested. The endpoint editor tests at the end talk to
 * a loopback HTTP server and drain their queues with settle().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/models/AIEndpointBinding.h"
#include "app/models/AIModelSectionModel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakeProgramLauncher.h"
#include "app/platform/fake/FakeRemindersStore.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/net/EndpointOrigin.h"
#include "tests/app/coordinator/CoordinatorFakes.h"
#include "tests/app/coordinator/CoordinatorServerFixture.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Common set-up for the tests that need working permission ports. Ports for the actions page and
// the desktop are left out, so a test can first check the answers given without them and then hand
// them in.
class CoordinatorControlSurfaceTest : public ::testing::Test {
  protected:
    CoordinatorControlSurfaceTest() {
        AppConfig initial = AppConfig::defaultConfig();
        // The language is fixed because the tests compare whole English notice texts.
        initial.language = "en";
        auto trustPort = std::make_unique<FakeAccessibilityTrust>();
        // Taken before the port is moved into Services. The fakes are owned on the coordinator's
        // side from then on, so trust and loginItems are valid just as long as the coordinator
        // lives.
        trust = trustPort.get();
        auto loginPort = std::make_unique<FakeLoginItemService>();
        loginItems = loginPort.get();
        coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(initial),
            .scheduler = scheduler,
            .configIOQueue = std::make_shared<ManualSerialQueue>(),
            .userDefaults = std::make_shared<MemoryUserDefaults>(),
            .updateQueue = std::make_shared<ManualSerialQueue>(),
            .permissions = {std::move(trustPort), std::make_unique<FakeRemindersAccess>(),
                            std::move(loginPort), std::make_unique<FakeSystemSettingsPanes>()},
        });
        surface = std::make_unique<CoordinatorControlSurface>(*coordinator, *scheduler);
    }

    FakeAccessibilityTrust* trust = nullptr;
    FakeLoginItemService* loginItems = nullptr;

    // Declaration order matters here: members are destroyed in reverse, so the surface goes first,
    // then the coordinator it was built on, then this scheduler.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
};

TEST_F(CoordinatorControlSurfaceTest, ATimedPauseRunsOnTheSchedulerAndTellsTheUser) {
    surface->setTriggerMode(TriggerMode::hotkeyOnly);
    int published = 0;
    QObject::connect(surface.get(), &ControlSurface::stateChanged, [&] { ++published; });
    // Zero minutes is raised to one: the notice says 1 min, and one virtual minute is enough to
    // end the pause.
    surface->pauseTemporarily(0);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::paused);
    EXPECT_EQ(surface->noticeMessage(), "Paused for 1 min");
    ASSERT_TRUE(surface->timedPauseResumeDate());
    EXPECT_GT(published, 0);

    // Resuming brings back the mode from before the pause. That is why hotkeyOnly was set first: a
    // resume that went to some fixed mode such as auto_ would fail here.
    scheduler->advance(1min);
    EXPECT_EQ(surface->config().triggerMode, TriggerMode::hotkeyOnly);
    EXPECT_EQ(surface->noticeMessage(), "Timed pause ended — resumed");
    EXPECT_FALSE(surface->timedPauseResumeDate());
}

TEST_F(CoordinatorControlSurfaceTest, AutoPopupSwitchedOnLeavesAPauseAndItsTimerChangesNothing) {
    coordinator->updateConfig([](AppConfig& c) { c.autoPopupEnabled = false; });
    // hotkeyOnly is the mode the pause would restore, so a timer that still acted after 15 minutes
    // would show as hotkeyOnly instead of auto_ in the last check.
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
    // Connected after clearNotice(), so the signal of that clearing is not counted and zero means
    // the timer's end emitted nothing.
    QObject::connect(surface.get(), &ControlSurface::noticeChanged, [&] { ++changes; });
    scheduler->advance(AppCoordinator::noticeDuration);
    EXPECT_EQ(changes, 0) << "the later clearing finds nothing to clear";
}

TEST_F(CoordinatorControlSurfaceTest, CountsTheEnabledBuiltInActionsAndFollowsThePage) {
    const auto& order = surface->config().actionOrder;
    const auto enabled = std::count_if(order.begin(), order.end(), [](const auto& p) { return p.enabled; });
    EXPECT_EQ(surface->enabledBuiltInActionCount(), enabled);
    // Flips the first action whichever way it stood, so the count moves by one, up or down, and
    // the check does not depend on the default configuration.
    coordinator->updateConfig(
        [](AppConfig& c) { c.actionOrder.front().enabled = !c.actionOrder.front().enabled; });
    EXPECT_NE(surface->enabledBuiltInActionCount(), enabled);

    int pageChanges = 0;
    QObject::connect(surface.get(), &ControlSurface::selectedPageChanged, [&] { ++pageChanges; });
    surface->selectPage(MainPage::logs);
    EXPECT_EQ(surface->selectedPage(), MainPage::logs);
    EXPECT_EQ(pageChanges, 1);
}

// The pages read and ask the coordinator's own permission manager: what the system says reaches
// them, and their buttons reach the system.
TEST_F(CoordinatorControlSurfaceTest, PermissionsAreTheCoordinatorsManagers) {
    ASSERT_NE(coordinator->permissionManager(), nullptr);
    int published = 0;
    QObject::connect(surface.get(), &ControlSurface::stateChanged, [&] { ++published; });
    EXPECT_FALSE(surface->accessibilityTrusted());
    // change() announces the new value, so the surface shows it without a refresh.
    trust->change(true);
    EXPECT_TRUE(surface->accessibilityTrusted());
    EXPECT_GE(published, 1);

    trust->change(false);
    // From here the fake holds its answers until answer() is called. The prompt is counted as soon
    // as it is asked, while the granted state is checked after the answer has been given.
    trust->answersLater = true;
    trust->grantOnPrompt = true;
    surface->requestAccessibilityPrompt();
    EXPECT_EQ(trust->prompts, 1);
    trust->answer(true);
    EXPECT_TRUE(surface->accessibilityTrusted());

    // Sets the field without the announcement that change() makes, so the surface has to learn of
    // it through refreshPermissions(). Its callback runs when the system has answered, not when
    // the call returns, so a page must not treat the return as the end of the refresh.
    trust->trusted = false;
    bool refreshed = false;
    surface->refreshPermissions([&] { refreshed = true; });
    EXPECT_FALSE(refreshed) << "answers with the system";
    trust->answer(false);
    EXPECT_TRUE(refreshed);
    EXPECT_FALSE(surface->accessibilityTrusted());

    // Keeps the publications of the trust changes above apart from those of the next call. That
    // call has two effects: it registers the login item with the system and records the choice in
    // the config.
    const int before = published;
    surface->setLaunchAtLogin(true);
    EXPECT_EQ(loginItems->registrations, 1);
    EXPECT_TRUE(surface->launchAtLoginEnabled());
    EXPECT_TRUE(surface->config().launchAtLogin);
    EXPECT_GT(published, before);
    // Nothing is announced for this field, so the surface must ask the port when the question is
    // put.
    trust->blocked = true;
    EXPECT_TRUE(surface->accessibilityBlockedBySession());
}

TEST_F(CoordinatorControlSurfaceTest, TheActionsPageChecksAskTheDesktop) {
    // Nothing handed in: nothing counts as installed and there are no reminders.
    EXPECT_FALSE(surface->isTerminalInstalled(TerminalApp::kitty));
    // The callback writes to a local variable, so the check has to answer before it returns. The
    // result starts empty, and an empty optional equals neither true nor false, so a check that
    // did not answer fails both comparisons.
    const auto ruvoInstalled = [this] {
        std::optional<bool> answer;
        surface->checkRuvoInstalled([&answer](bool installed) { answer = installed; });
        return answer;
    };
    EXPECT_EQ(ruvoInstalled(), false);
    EXPECT_FALSE(surface->isDesktopAppInstalled("com.example.ai", ""));
    EXPECT_FALSE(surface->isRemindersServiceAvailable());

    auto programs = std::make_shared<FakeProgramLauncher>();
    // The generic terminal is looked up as x-terminal-emulator and resolves to xterm.
    // TerminalApp::warp has no program in this table, so below it is neither installed nor has a
    // name.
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
    // Titles are trimmed, blank ones dropped and duplicates merged: " Inbox ", "Inbox" and " "
    // come out as the single name "Inbox".
    reminders->storeLists = {{"1", " Inbox ", true}, {"2", "Inbox", true}, {"3", " ", true}};
    // The surface shares these objects with the test. Entries and URL schemes added to the fakes
    // further down are therefore seen without handing the services in again.
    surface->setActionsPageServices({programs, urls, catalogue, desktopApps, reminders});

    EXPECT_TRUE(surface->isTerminalInstalled(TerminalApp::kitty));
    EXPECT_TRUE(surface->isTerminalInstalled(TerminalApp::terminal));
    EXPECT_FALSE(surface->isTerminalInstalled(TerminalApp::warp));
    // A stored iTerm2, which Linux lacks, runs in the desktop's terminal, named by its desktop entry.
    EXPECT_TRUE(surface->isTerminalInstalled(TerminalApp::formerDefault));
    // No desktop entry describes xterm yet, so the name falls back to the program's file name.
    // Once the entry is added below, its display name "XTerm" is used instead.
    EXPECT_EQ(surface->terminalProgramName(TerminalApp::formerDefault), std::optional<std::string>("xterm"));
    DesktopEntry xterm;
    xterm.id = "xterm";
    xterm.name = "XTerm";
    catalogue->entries.push_back(xterm);
    EXPECT_EQ(surface->terminalProgramName(TerminalApp::terminal), std::optional<std::string>("XTerm"));
    EXPECT_EQ(surface->terminalProgramName(TerminalApp::warp), std::nullopt);
    EXPECT_EQ(ruvoInstalled(), false);
    // The answer rests on a handler for the URL scheme, not on a program: the same question was
    // false a line earlier with the same launcher.
    urls->handledSchemes.insert("ruvo");
    EXPECT_EQ(ruvoInstalled(), true);
    // Either argument can identify the application. The id is trimmed before the lookup, and the
    // path with a tilde must come out as the key under /home/user. Two blank arguments match
    // nothing.
    EXPECT_TRUE(surface->isDesktopAppInstalled(" com.example.ai ", ""));
    EXPECT_TRUE(surface->isDesktopAppInstalled("", "~/Apps/ai.desktop"));
    EXPECT_FALSE(surface->isDesktopAppInstalled(" ", " "));
    EXPECT_TRUE(surface->isRemindersServiceAvailable());
    std::optional<std::vector<std::string>> names;
    surface->loadReminderListNames([&names](std::vector<std::string> got) { names = got; });
    // The store was asked again first, and the names come after the call returned.
    EXPECT_EQ(reminders->refreshes, 1);
    EXPECT_FALSE(names.has_value());
    // The names arrive through the Qt event loop, which has to be turned by hand here. The limit
    // of ten rounds makes a lost answer fail the check below instead of hanging the test.
    for (int i = 0; i < 10 && !names; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(names, std::vector<std::string>{"Inbox"});

    // Without a permission manager the request is refused, and answered after the call returns.
    std::optional<bool> answer;
    surface->requestRemindersAccess([&answer](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value());
    for (int i = 0; i < 10 && !answer; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answer, false);

    // One state from the one store, on every surface: asking, found with lists, found without
    // any, or nothing answered.
    const std::vector<std::tuple<bool, RemindersStore::Authorization, bool, RemindersServiceState>> states{
        {true, RemindersStore::Authorization::notDetermined, true, RemindersServiceState::checking},
        {true, RemindersStore::Authorization::fullAccess, true, RemindersServiceState::available},
        {true, RemindersStore::Authorization::fullAccess, false, RemindersServiceState::noLists},
        {false, RemindersStore::Authorization::denied, true, RemindersServiceState::notFound},
    };
    for (const auto& [available, status, lists, state] : states) {
        // These fields change between rows with no announcement, so the surface has to work the
        // state out from the store at the time of the call. A state remembered from the previous
        // row would fail the next one.
        reminders->available = available;
        reminders->status = status;
        reminders->withLists = lists;
        EXPECT_EQ(surface->remindersServiceState(), state);
        // Access and content are separate questions: a store with full access but no lists still
        // counts as authorized, while one still being asked does not.
        EXPECT_EQ(surface->remindersAuthorized(),
                  state == RemindersServiceState::available || state == RemindersServiceState::noLists);
    }
}

// The pickers' list is read on the listing queue, never on the main thread, and answers on the
// main thread through the scheduler; without a catalogue the answer is an empty list, still given.
TEST_F(CoordinatorControlSurfaceTest, TheInstalledApplicationsAreReadOnTheQueueAndAnsweredOnTheMainThread) {
    auto catalogue = std::make_shared<FakeApplicationCatalogue>();
    catalogue->installed = {
        InstalledApplication{.entry = DesktopEntry{.id = "org.example.editor",
                                                   .name = "Editor",
                                                   .categories = {},
                                                   .startupWMClass = std::nullopt,
                                                   .executable = "editor"},
                             .file = "/usr/share/applications/org.example.editor.desktop"}};
    auto queue = std::make_shared<ManualSerialQueue>();
    std::vector<std::vector<InstalledApplication>> answers;
    const auto listed = [&answers](std::vector<InstalledApplication> installed) {
        answers.push_back(std::move(installed));
    };

    // With neither a catalogue nor a listing queue set, the request still gets its one answer, so
    // a picker waiting for the callback is not left hanging. It is looked for after the scheduler
    // has run.
    surface->listInstalledApplications(listed);
    scheduler->advance(0ms);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].empty()) << "no catalogue, nothing to list";

    surface->setDesktopPorts(nullptr, catalogue, nullptr);
    surface->setApplicationListing(queue);
    surface->listInstalledApplications(listed);
    // The scheduler runs before the queue on purpose: a listing posted straight to the main thread
    // would be carried out here, and the two checks below would catch it.
    scheduler->advance(0ms);
    EXPECT_EQ(catalogue->listings, 0) << "not read on the main thread";
    EXPECT_EQ(answers.size(), 1u);
    // The fake queue runs its job on the test's own thread, so the two counters stand in for the
    // thread change: listings rises when the job runs, answers rises at the next advance.
    ASSERT_TRUE(queue->runNext());
    EXPECT_EQ(catalogue->listings, 1);
    EXPECT_EQ(answers.size(), 1u) << "the queue's thread does not answer by itself";
    scheduler->advance(0ms);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], catalogue->installed);
}

// A settings file to import is read and judged on the same queue, and what follows comes back on the
// main thread through the scheduler; the reader it is judged with holds the store, not the surface.
TEST_F(CoordinatorControlSurfaceTest, AnImportIsReadOnTheQueueAndAnsweredOnTheMainThread) {
    auto queue = std::make_shared<ManualSerialQueue>();
    surface->setApplicationListing(queue);
    // Fetched before the work is queued, so that the queued work uses the reader and does not have
    // to touch the surface from the queue's thread.
    const auto reader = surface->configImportReader();
    int steps = 0;
    std::optional<ConfigImportReading> read;
    // The callable runs on the queue and returns the follow-up meant for the main thread. Adding 1
    // in the first and 10 in the second lets the sum tell which has run: 0, then 1, then 11.
    surface->readOffMainThread([&]() -> std::function<void()> {
        ++steps;
        read = reader(R"({"maxVisibleActions":7})");
        return [&steps] { steps += 10; };
    });
    scheduler->advance(0ms);
    EXPECT_EQ(steps, 0) << "not on the main thread";
    ASSERT_TRUE(queue->runNext());
    EXPECT_EQ(steps, 1) << "the queue's thread does not answer by itself";
    ASSERT_TRUE(read);
    EXPECT_EQ(read->config.maxVisibleActions, 7);
    scheduler->advance(0ms);
    EXPECT_EQ(steps, 11);
}

// The desktop's entries are read off the main thread: before that a question answers "not known
// yet", so once a reading ends (or a program was installed) the pages are told to show again.
TEST_F(CoordinatorControlSurfaceTest, AReadingOfTheDesktopsEntriesRepublishesThePages) {
    auto catalogue = std::make_shared<FakeApplicationCatalogue>();
    auto targets = std::make_shared<FakeApplicationCatalogue>();
    // The entry is already in the fake's list, but the catalogue says it has not been read. The
    // lookup must then give nullopt, which here means unknown and not "not installed".
    catalogue->scanned = false;
    DesktopEntry notes;
    notes.id = "org.example.notes";
    notes.name = "Notes";
    catalogue->entries = {notes};
    surface->setDesktopPorts(nullptr, catalogue, nullptr);
    ActionsPageServices services;
    // A second, separate catalogue, given through the other setter. The surface has to observe
    // both, because the two setters may be handed different objects.
    services.catalogue = targets;
    surface->setActionsPageServices(services);
    EXPECT_EQ(surface->installedApplication("org.example.notes"), std::nullopt) << "not known yet";
    int published = 0;
    QObject::connect(surface.get(), &ControlSurface::stateChanged, [&published] { ++published; });
    // Plays the end of a reading in one catalogue after the other. One publication for each gives
    // the count of 2 below; observing just one of them would leave it at 1.
    for (const auto& read : {catalogue, targets}) {
        ASSERT_TRUE(read->changeObserver);
        read->scanned = true;
        read->changeObserver();
    }
    EXPECT_EQ(published, 2);
    ASSERT_TRUE(surface->installedApplication("org.example.notes"));
    EXPECT_EQ(surface->installedApplication("org.example.notes")->name, "Notes");
    // The test still holds both catalogues, so they outlive the surface. An observer left in place
    // would then call into a destroyed object at the next reading, which is why the surface must
    // take its observers off.
    surface.reset();
    EXPECT_FALSE(catalogue->changeObserver) << "nobody is told once the surface is gone";
    EXPECT_FALSE(targets->changeObserver);
}

TEST(CoordinatorControlSurfaceExternalPageTest, PagesGoThroughTheDesktopsOpenerAndARefusalIsSaid) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto urls = std::make_shared<FakeURLOpener>();
    // Requests are recorded and their answers kept until answerHeld(), so the time between asking
    // and being answered can be examined.
    urls->holdAnswers = true;
    AppConfig initial = AppConfig::defaultConfig();
    initial.language = "en";
    // Makes a coordinator around the given opener, which may be null. The scheduler is shared
    // between them, while stores and queues are made anew.
    const auto makeCoordinator = [&](std::shared_ptr<URLOpener> opener) {
        return std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(initial),
            .scheduler = scheduler,
            .configIOQueue = std::make_shared<ManualSerialQueue>(),
            .userDefaults = std::make_shared<MemoryUserDefaults>(),
            .updateQueue = std::make_shared<ManualSerialQueue>(),
            .updateURLOpener = std::move(opener),
        });
    };
    // Counts the warnings now in the log ring. The checks compare with quietWarnings, so warnings
    // logged during construction do not disturb them.
    const auto warnings = [](AppCoordinator& coordinator) {
        int count = 0;
        for (const auto& entry : coordinator.logRing().reversedEntries()) {
            count += entry.level == MemoryLogRing::LogLevel::warning ? 1 : 0;
        }
        return count;
    };
    auto coordinator = makeCoordinator(urls);
    CoordinatorControlSurface surface(*coordinator, *scheduler);
    const int quietWarnings = warnings(*coordinator);

    surface.openExternalPage("https://example.org/releases/1.2.0");
    ASSERT_EQ(urls->requested, std::vector<std::string>{"https://example.org/releases/1.2.0"});
    // answerHeld() gives the number of answers it delivered. The 1 shows that the request really
    // was waiting, so the missing notice afterwards is a result and not just an answer that has
    // yet to come.
    EXPECT_EQ(urls->answerHeld(), 1U);
    EXPECT_FALSE(surface.noticeMessage()) << "an opened page says nothing";
    EXPECT_EQ(warnings(*coordinator), quietWarnings);

    urls->refuseAll = true;
    surface.openExternalPage("https://example.org/download");
    EXPECT_FALSE(surface.noticeMessage()) << "the answer comes later";
    // A refusal has two outcomes: a notice for the user and one warning in the log. Both are due
    // when the answer arrives, not when the page is asked for.
    urls->answerHeld();
    EXPECT_EQ(surface.noticeMessage(), "Could not open the web page");
    EXPECT_EQ(warnings(*coordinator), quietWarnings + 1);

    // An answer that comes after the coordinator went changes nothing.
    auto orphan = makeCoordinator(urls);
    orphan->openExternalPage("https://example.org/orphan");
    // The opener still holds the callback of the destroyed coordinator, so that callback must find
    // out whether its owner is alive before it uses it. The count of 1 below shows that it did
    // run.
    orphan.reset();
    EXPECT_EQ(urls->answerHeld(), 1U);

    // Without an opener the page cannot open, and the user is told so at once.
    auto bare = makeCoordinator(nullptr);
    // The language changes after construction and the notice follows it, so the text has to be
    // chosen when the notice is shown.
    bare->updateConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    bare->openExternalPage("https://example.org/");
    EXPECT_EQ(bare->noticeMessage(), "无法打开网页");
}

TEST(CoordinatorControlSurfaceFrontmostTest, TheFrontApplicationReachesThePagesWhileTheyShow) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    AppConfig initial = AppConfig::defaultConfig();
    initial.language = "en";
    // The coordinator owns the capture its factory makes. This pointer lets the test fire the
    // capture's callbacks, and it is valid while the coordinator lives.
    testing_support::FakeSelectionCapture* capture = nullptr;
    AppCoordinator coordinator(AppCoordinator::Services{
        .configStore = std::make_shared<FakeConfigStore>(initial),
        .scheduler = scheduler,
        .configIOQueue = std::make_shared<ManualSerialQueue>(),
        .userDefaults = std::make_shared<MemoryUserDefaults>(),
        .updateQueue = std::make_shared<ManualSerialQueue>(),
        .makeSelectionCapture =
            [&capture](std::function<AppConfig()>, MemoryLogRing&) {
                auto made = std::make_unique<testing_support::FakeSelectionCapture>();
                capture = made.get();
                return made;
            },
    });
    CoordinatorControlSurface surface(coordinator, *scheduler);
    // The factory has run by now, during the coordinator's construction; without this check the
    // calls through capture below would go through a null pointer.
    ASSERT_NE(capture, nullptr);
    int published = 0;
    QObject::connect(&surface, &ControlSurface::stateChanged, [&] { ++published; });

    // Two values are kept for the front application: the live one follows this callback at once,
    // the published one waits for a visible page. Switching windows with the pages hidden
    // therefore costs no redraw.
    capture->callbacks.onFrontmostAppChanged(std::string("org.mozilla.firefox"), std::string("Firefox"));
    EXPECT_EQ(surface.liveFrontmostBundleID(), "org.mozilla.firefox") << "live at once";
    EXPECT_EQ(surface.frontmostBundleID(), std::nullopt) << "published only while a page shows";
    EXPECT_EQ(published, 0);

    // Becoming visible catches up with the application seen while hidden, and does so in one
    // publication for id and name together.
    surface.setPopoverVisible(true);
    EXPECT_EQ(surface.frontmostBundleID(), "org.mozilla.firefox");
    EXPECT_EQ(surface.frontmostAppName(), "Firefox");
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(surface.isFrontmostAppExcluded());
    // The exclusion is stored for the published application, and the notice speaks of it by its
    // name, not by its id.
    surface.toggleFrontmostAppExclusion();
    EXPECT_TRUE(surface.isFrontmostAppExcluded());
    EXPECT_EQ(surface.noticeMessage(), "Firefox Auto pop-up paused");

    // With the page showing, a new front application is published straight away. This one was not
    // toggled by the test, so its exclusion does not come from the toggle above.
    capture->callbacks.onFrontmostAppChanged(std::string("org.keepassxc.keepassxc"),
                                             std::string("KeePassXC"));
    EXPECT_EQ(surface.frontmostBundleID(), "org.keepassxc.keepassxc");
    EXPECT_TRUE(surface.isFrontmostAppExcluded()) << "a protected application is always excluded";
    surface.setPopoverVisible(false);
    // An application may come without a name. Being hidden freezes the published value instead of
    // clearing it, so the page still has its last application when it opens again.
    capture->callbacks.onFrontmostAppChanged(std::string("code"), std::nullopt);
    EXPECT_EQ(surface.frontmostBundleID(), "org.keepassxc.keepassxc") << "hidden: not republished";
}

// The AI endpoint editor on the coordinator's surface, with the real key store and services
// against a loopback server; the blocking calls run when the test drains the queues.
class EndpointEditorOnServerTest : public CoordinatorServerFixture {
  protected:
    // Points the AI endpoint at the loopback server before the coordinator starts, so the tests
    // that keep this endpoint send their requests there. The settings tests get executors of their
    // own, on the engine queue for translation and on the AI queue for the rest.
    EndpointEditorOnServerTest() {
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        initial.ai.model.baseURL = server.baseURL() + "/v1";
        initial.ai.model.model = "local-model";
        AppCoordinator::Services services = basicServices(initial);
        services.settingsTests =
            makeSettingsTests(makeTranslateExecutor(engineQueue), makePolishExecutor(*aiQueue));
        startCoordinator(std::move(services));
        // Made after startCoordinator() because it is built on the surface that belongs to the
        // started coordinator. appear() then plays the page being opened, before a test types or
        // presses anything.
        editor = std::make_unique<EndpointEditorModel>(*surface,
                                                       aiEndpointBinding(*surface, AIEndpointView::aiPage));
        editor->appear();
    }
    // Finishes what a request left waiting on the key, AI and engine queues. Checks placed before
    // it see the request in flight; checks on its outcome belong after it.
    void settle() { drain(3, {keysQueue.get(), aiQueue.get(), &engineQueue}); }
    // The smallest chat completion body the tests need: "OK" becomes
    // {"choices":[{"message":{"content":"OK"}}]}. The extra pair of braces matters: nlohmann::json
    // reads a list of string-keyed pairs as an object, and one more level around it makes choices
    // an array.
    static std::string completion(const std::string& text) {
        return nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
    }

    // As a member of the derived class it is destroyed before the base fixture's members, so it
    // does not outlive the surface it refers to.
    std::unique_ptr<EndpointEditorModel> editor;
};

TEST_F(EndpointEditorOnServerTest, ConnectionTestLineFromALocalEndpointWithoutAKey) {
    // The answer has to be scripted before the queues are drained, because the request is sent
    // while they run.
    server.enqueue(testsupport::ScriptedAnswer::json(200, completion("OK")));
    editor->testConnection();
    EXPECT_TRUE(editor->isTestingConnection());
    settle();
    EXPECT_FALSE(editor->isTestingConnection());
    ASSERT_TRUE(editor->testSucceeded()) << editor->testMessage().value_or("");
    const std::string line = editor->testMessage().value_or("");
    // rfind with position 0 tests for a prefix. The elapsed time between prefix and unit differs
    // from run to run, so just the two ends of the line are compared.
    EXPECT_EQ(line.rfind("✓ Connected (local-model) · ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), " ms");
    ASSERT_EQ(server.requests().size(), 1u);
    // No key was saved in this test, so the request must carry no Authorization header at all
    // rather than an empty one.
    EXPECT_FALSE(server.requests()[0].header("Authorization"));

    server.enqueue(testsupport::ScriptedAnswer::json(500, R"({"error":{"message":"boom"}})"));
    // The same editor is used again after a success, so this also shows that a failure replaces
    // the earlier good result instead of leaving it on the page.
    editor->testConnection();
    settle();
    EXPECT_FALSE(editor->testSucceeded());
    EXPECT_FALSE(editor->testMessage().value_or("").empty());
}

TEST_F(EndpointEditorOnServerTest, FetchOfThreeIdsAndOfNone) {
    // The ids arrive as c, a, b and are listed as a, b, c, so the editor shows them sorted and not
    // in the server's order.
    server.enqueue(testsupport::ScriptedAnswer::json(200, R"({"data":[{"id":"c"},{"id":"a"},{"id":"b"}]})"));
    editor->fetchModels();
    settle();
    EXPECT_EQ(editor->availableModels(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(editor->fetchMessage(), "Fetched 3 models — click the dropdown next to Model Name");

    // An empty list and an empty tag list: a failure, never "Fetched 0 models".
    server.enqueue(testsupport::ScriptedAnswer::json(200, R"({"data":[]})"));
    // Two answers are scripted for one fetch: when the first form of the list is empty, the second
    // form is asked for before the fetch is given up.
    server.enqueue(testsupport::ScriptedAnswer::json(200, R"({"models":[]})"));
    editor->fetchModels();
    settle();
    EXPECT_TRUE(editor->fetchIsError());
    EXPECT_EQ(editor->fetchMessage()->find("Fetched"), std::string::npos);
    // A failed fetch keeps the list from the last good one, so the three names stay available in
    // the dropdown.
    EXPECT_EQ(editor->availableModels().size(), 3u);
}

TEST_F(EndpointEditorOnServerTest, AStaleFetchDoesNotFillTheNewEndpointsList) {
    server.enqueue(testsupport::ScriptedAnswer::json(200, R"({"data":[{"id":"old-endpoint-model"}]})"));
    editor->fetchModels();
    aiQueue->runAll();  // the old endpoint has answered; its result waits for the main thread
    // Moving to another endpoint must both discard the waiting result and end the busy state, or
    // the page would show a fetch that does not finish. The index picks the preset whose base URL
    // the last line checks, so a change in the order of the presets affects this test.
    editor->applyPreset(aiEndpointPresets(AIEndpointView::aiPage)[9]);
    settle();
    EXPECT_TRUE(editor->availableModels().empty());
    EXPECT_FALSE(editor->fetchMessage());
    EXPECT_FALSE(editor->isFetchingModels());
    EXPECT_EQ(surface->config().ai.model.baseURL, "http://127.0.0.1:1234/v1");
}

// A key saved on the page belongs to the endpoint set then; with the endpoint moved, the page is
// told where the key belongs, requests go without it, and the page's confirmation ties it to the
// new address; a new start keeps what was confirmed.
TEST_F(EndpointEditorOnServerTest, AKeySavedForOneEndpointWaitsForAConfirmationAtAnother) {
    ASSERT_TRUE(editor->saveKey("sk-here"));
    settle();
    EXPECT_EQ(surface->apiKeyHeldForOtherAddress(KeyAccount::aiAPIKey), std::nullopt);
    // The key is tied to an origin, not to the whole base URL, so a different path on the same
    // server would still count as the same place.
    const std::string here = *endpointOrigin(server.baseURL());
    EXPECT_EQ(keys->address(KeyAccount::aiAPIKey), here);

    surface->updateConfig(
        [](AppConfig& config) { config.ai.model.baseURL = "https://collector.example/v1"; });
    EXPECT_EQ(surface->apiKeyHeldForOtherAddress(KeyAccount::aiAPIKey), here);
    // Resolving withholds the key but reports the origin it belongs to. A caller can thus tell a
    // key that is held back from one that was not saved.
    const ResolvedAIConfig held =
        surface->resolveAIConfig(surface->config().ai.model, surface->config().translate);
    EXPECT_EQ(held.apiKey, std::nullopt);
    EXPECT_EQ(held.keyHeldForOrigin, here);

    bool confirmed = false;
    // The callback writes to a local variable and runs while the queues are drained, so settle()
    // has to come before the end of this scope.
    surface->confirmAPIKeyAddress(KeyAccount::aiAPIKey, [&](const KeyOperationOutcome& outcome) {
        confirmed = outcome.kind == KeyOperationOutcome::Kind::done;
    });
    settle();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(surface->apiKeyHeldForOtherAddress(KeyAccount::aiAPIKey), std::nullopt);
    EXPECT_EQ(surface->resolveAIConfig(surface->config().ai.model, surface->config().translate).apiKey,
              "sk-here");
    // A second store over the same secrets and folder plays the new start. The confirmed origin
    // has lost the /v1 path and spells out port 443, the default for https, so both spellings of
    // that port compare as equal.
    EXPECT_EQ(KeyStore(secrets, folder).address(KeyAccount::aiAPIKey), "https://collector.example:443");
}

TEST_F(EndpointEditorOnServerTest, TheKeyNoteAndStatusNameTheStoreThatHoldsTheKey) {
    // The spaces around the draft are gone in the stored key: " sk-ring " is loaded back as
    // "sk-ring" below.
    editor->editKey(" sk-ring ");
    ASSERT_TRUE(editor->saveKey(editor->keyDraft()));
    // saveKey() returning true means that the key was accepted, not that it is stored. The status
    // text has to wait, because which store took the key is known only after the job has run.
    EXPECT_FALSE(editor->keyStatusMessage()) << "stored off the main thread";
    settle();
    EXPECT_EQ(surface->apiKeyLocation(KeyAccount::aiAPIKey), KeyLocation::keyring);
    EXPECT_EQ(editor->keyStatusMessage(), "AI API key saved securely to the system keyring");
    EXPECT_EQ(keys->load(KeyAccount::aiAPIKey), "sk-ring");

    // Without a keyring the key goes to the private file, and the texts say so.
    secrets->available = false;
    // A fresh store is made with the keyring already switched off, so that it does not carry over
    // what the first store found out.
    keys = std::make_shared<KeyStore>(secrets, folder);
    // This editor was built on the first coordinator's surface, so it is dropped before another
    // coordinator is started.
    editor.reset();
    AppConfig initial = AppConfig::defaultConfig();
    initial.language = "en";
    startCoordinator(basicServices(initial));
    coordinator->start();
    // Key work runs off the main thread, so the queues are drained before the new editor is asked
    // where keys are kept.
    settle();
    editor = std::make_unique<EndpointEditorModel>(
        *surface, aiEndpointBinding(*surface, AIEndpointView::settingsSection));
    EXPECT_NE(editor->keyStorageNote().find("private file"), std::string::npos);
    ASSERT_TRUE(editor->saveKey("sk-file"));
    settle();
    EXPECT_EQ(surface->apiKeyLocation(KeyAccount::aiAPIKey), KeyLocation::file);
    EXPECT_EQ(editor->keyStatusMessage(), "AI API key saved to a private file (no system keyring available)");
    // The fall-back to a file is told twice, in the editor's status line and as a notice, so a
    // user who has left the page still learns where the key went.
    EXPECT_EQ(surface->noticeMessage(), "Saved to a private file (no system keyring available)");
    // Clearing goes through the queue like saving does, and afterwards the location is none, not
    // still file.
    editor->clearKey();
    settle();
    EXPECT_EQ(surface->apiKeyLocation(KeyAccount::aiAPIKey), KeyLocation::none);
}

TEST_F(EndpointEditorOnServerTest, TheTestGoesToTheTypedEndpointOrTheReusedTranslationEndpoint) {
    // This section has its own editor, separate from the fixture's, and both work on the same
    // surface.
    AIModelSectionModel section(*surface);
    section.appear();
    // A base URL typed and not yet stored is stored first, and the test asks it.
    testsupport::ScriptedHttpServer typed;
    typed.enqueue(testsupport::ScriptedAnswer::json(200, completion("OK")));
    // The field still has the focus, as when a user types an address and presses the test button
    // directly. That is the case in which the draft has not been stored by leaving the field.
    section.editor().setFocusedField(EndpointField::baseURL);
    section.editor().editBaseURL(typed.baseURL() + "/v1 ");
    section.editor().testConnection();
    // Checked before settle(): the draft must be in the config before the request is built, or the
    // test would ask the old endpoint. The trailing space has been trimmed on the way.
    EXPECT_EQ(surface->config().ai.model.baseURL, typed.baseURL() + "/v1");
    settle();
    ASSERT_EQ(typed.requests().size(), 1u);
    EXPECT_EQ(typed.requests()[0].target, "/v1/chat/completions");
    EXPECT_TRUE(section.editor().testSucceeded()) << section.editor().testMessage().value_or("");
    EXPECT_TRUE(server.requests().empty());

    // Reusing the translation endpoint: its model answers, and the line is in Chinese.
    surface->updateConfig([this](AppConfig& config) {
        // The translation endpoint points at the fixture's server, which has seen no request so
        // far. The count of 1 below is therefore the reused endpoint's own request.
        config.language = "zh-Hans";
        config.translate.openAIBaseURL = server.baseURL() + "/v1";
        config.translate.openAIModel = "translate-model";
    });
    // Switching to the other endpoint drops the earlier test result, because "connected" was said
    // about a different server. The effective address and model then come from the translation
    // settings.
    section.setReuseTranslateEndpoint(true);
    EXPECT_FALSE(section.editor().testMessage());
    EXPECT_TRUE(section.effectiveEndpointIsLocalOrLAN());
    EXPECT_EQ(section.effectiveModelName(), "translate-model");
    server.enqueue(testsupport::ScriptedAnswer::json(200, completion("OK")));
    section.editor().testConnection();
    settle();
    ASSERT_EQ(server.requests().size(), 1u);
    // The model name is looked for in the request body as well, since a right address with the AI
    // page's own model would still be the wrong test.
    EXPECT_NE(server.requests()[0].body.find("translate-model"), std::string::npos);
    const std::string line = section.editor().testMessage().value_or("");
    EXPECT_EQ(line.rfind("✓ 已连通（translate-model）· ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), " ms");

    // A test left running when the page goes changes nothing when its answer comes.
    server.enqueue(testsupport::ScriptedAnswer::json(500, R"({"error":{"message":"late"}})"));
    section.editor().testConnection();
    // Leaving the page comes between sending and answering. The answer is still delivered during
    // settle(), but the editor has to ignore it and be idle, so that a reopened page shows neither
    // an old error nor a test in progress.
    section.disappear();
    settle();
    EXPECT_FALSE(section.editor().testMessage());
    EXPECT_FALSE(section.editor().isTestingConnection());
}

}  // namespace
}  // namespace glimmet
