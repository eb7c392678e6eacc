/*
 * Drives the application's coordinator through its public commands and through the callbacks it
 * hands to its services, and checks what comes out: saved records, log lines, notices, panel
 * states and counted service calls. Two base fixtures build the coordinator lazily, one with few
 * services and one with fakes around nearly everything; derived fixtures add an update feed, a
 * real AI hand-off, a palette opener or a publication counter. Time moves in a virtual scheduler
 * and background work waits in manual queues, so a test decides the order in which a delay ends, a
 * write runs and its report comes back. Fixture fields must be set before the first call of
 * coordinator(), which hands them over as services. Raw pointers to fakes belong to the
 * coordinator last built and go stale when it is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/SelectionCoordinator.h"
#include "app/chat/AIChatError.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/LazyCommandPalette.h"
#include "app/coordinator/LazyResultBubble.h"
#include "app/executors/AskAIExecutor.h"
#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/BubblePlacement.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakePlatformCapabilities.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/XdgAutostartLoginItem.h"
#include "app/translation/LanguageDetector.h"
#include "core/actions/TextStatistics.h"
#include "core/text/TextContextDetector.h"
#include "core/update/UpdatePackageDigest.h"
#include "tests/app/ProgramsOnTheBus.h"
#include "tests/app/coordinator/CoordinatorFakes.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/app/executors/FakeAIChatService.h"
#include "tests/app/panels/FakeCapsulePanelWindow.h"
#include "tests/app/update/UpdateTestFixtures.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Pins the interface language so that notices can be compared as literal text. Everything else
// stays at the defaults, so withLanguage("en") can also serve as the complete expected record
// after an import, compared with ==.
AppConfig withLanguage(std::string language) {
    AppConfig config = AppConfig::defaultConfig();
    config.language = std::move(language);
    return config;
}

// The update checks' session: straight to the tests' loopback feeds.
std::shared_ptr<HttpSession> loopbackUpdateSession() {
    // Without this mode a proxy set on the test machine could receive the requests meant for the
    // scripted server on the loopback interface.
    HttpSessionOptions options;
    options.proxyMode = HttpProxyMode::none;
    return std::make_shared<HttpSession>(options);
}

// Runs the update manager's queued feed work and what it posts back, to the end.
void runUpdateWork(ManualSerialQueue& updateQueue, VirtualScheduler& scheduler) {
    // Queued feed work posts results to the scheduler, and a posted result may queue more work, so
    // the two are drained in turn. The fixed count bounds the helper: a chain of up to twenty
    // queue-and-post pairs is followed to its end, while work that keeps requeueing itself cannot
    // hang the test. The clock is not advanced here, so timers stay where they were and a caller
    // can measure delays from the moment the check ended.
    for (int round = 0; round < 20; ++round) {
        updateQueue.runAll();
        scheduler.runPosted();
    }
}

// Fixture for what needs no windows: settings, notices, uptime, addresses, updates and logs. It
// passes no capture, capsule window, bubble or palette, so the tests built on it also show that
// the coordinator works without those services.
class AppCoordinatorTest : public ::testing::Test {
  protected:
    // The default record is in Chinese, which is why tests of this fixture expect Chinese notices
    // until they switch the language. A derived fixture may pass another initial record; it
    // becomes what the fake store holds before the coordinator reads it.
    explicit AppCoordinatorTest(AppConfig initial = withLanguage("zh-Hans"))
        : store(std::make_shared<FakeConfigStore>(std::move(initial))) {}

    // Builds the coordinator on first use instead of in the constructor. A derived fixture can
    // therefore fill fields such as `environment` in its own constructor body, and a test can set
    // them in its first lines. A change to a field after this call does not reach the services
    // already handed over.
    AppCoordinator& coordinator() {
        if (!coordinator_) {
            coordinator_ = std::make_unique<AppCoordinator>(
                AppCoordinator::Services{.configStore = store,
                                         .scheduler = scheduler,
                                         .configIOQueue = queue,
                                         .userDefaults = defaults,
                                         .updateQueue = updateQueue,
                                         .environment = environment,
                                         .updateSession = updateSession,
                                         .releaseCleanPages = [this] { ++pageReleases; }});
        }
        return *coordinator_;
    }

    // Lets the debounce run out, runs the queued write and delivers its report.
    void completeWrites() {
        // A save passes three stages: the scheduler's delay, the queue that writes, and a report
        // posted back to the scheduler. All three must run, in this order, before the coordinator
        // knows the outcome. Tests that want to catch a save between two stages perform the steps
        // themselves instead of calling this helper.
        scheduler->advance(AppCoordinator::configSaveDelay);
        queue->runAll();
        scheduler->runPosted();
    }

    // The smallest edit that changes the record. Using a different value for each edit lets a test
    // tell from a saved record which edit it came from; repeating the value in force would be no
    // edit and would schedule nothing.
    void setDragThreshold(double points) {
        coordinator().updateConfig([points](AppConfig& c) { c.dragThresholdPoints = points; });
    }

    // Messages come oldest first, as the ring's entries() gives them, so back() is the line
    // written last. The coordinator's published list has the opposite order.
    std::vector<std::string> logMessages() {
        std::vector<std::string> messages;
        for (const auto& entry : coordinator().logRing().entries()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    // Shared with the coordinator, so a test can script failures with failNextSaves() before a
    // write and read the records that arrived with saves() afterwards.
    std::shared_ptr<FakeConfigStore> store;
    int networkPreparations = 0;
    // What the session can run; none: everything.
    std::unique_ptr<FakePlatformCapabilities> capabilities;
    // One clock for the save delay, the notices, the uptime and the automatic update check.
    // Advancing it for one of them advances the others too, so a test with long waits has to
    // expect their timers as well.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // Settings writes wait here until a test runs them, which is how a test sees that nothing was
    // written on the calling thread. A flush goes through the queue's synchronous call instead;
    // syncCount() tells the two apart.
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    // Holds the language key that the coordinator mirrors from the settings. Its writeCount()
    // shows whether an edit touched the key at all, which reading an unchanged value could not
    // show.
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    // Feed requests wait here until a test runs them.
    std::shared_ptr<ManualSerialQueue> updateQueue = std::make_shared<ManualSerialQueue>();
    std::map<std::string, std::string> environment;
    // Counts calls of the page release. No separate start-up release is passed in this fixture, so
    // the start-up's releases are counted here as well as later ones.
    int pageReleases = 0;
    std::shared_ptr<HttpSession> updateSession = loopbackUpdateSession();

  private:
    // Declared last so that it is destroyed first: the release callback given to the coordinator
    // captures `this` and increments a counter of the fixture, which must still exist while the
    // coordinator goes down.
    std::unique_ptr<AppCoordinator> coordinator_;
};

// MARK: - Debounced saving

TEST_F(AppCoordinatorTest, BurstOfEditsGivesOneWriteOfTheLastRecord) {
    // The first edit is made at 0 ms and the second at 50 ms. After another 119 ms the clock
    // stands at 169 ms, well past the first edit's 120 ms, and still nothing is queued; at 170 ms
    // the one write is handed over. Publishing is not debounced: both edits are announced, so two
    // publications go with one write.
    int published = 0;
    QObject::connect(&coordinator(), &AppCoordinator::configChanged, [&] { ++published; });
    setDragThreshold(5);
    scheduler->advance(50ms);
    setDragThreshold(6);
    scheduler->advance(119ms);
    EXPECT_EQ(queue->pendingCount(), 0u) << "the second edit restarts the 120 ms";
    scheduler->advance(1ms);
    queue->runAll();
    scheduler->runPosted();

    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].dragThresholdPoints, 6);
    EXPECT_EQ(published, 2);
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
}

// The language is already the one the edit sets, so the record compares equal to the one in force.
// The unchanged generation shows that no save was even scheduled; an empty store alone would also
// fit a save that was scheduled and dropped later.
TEST_F(AppCoordinatorTest, EditThatChangesNothingPublishesAndWritesNothing) {
    int published = 0;
    QObject::connect(&coordinator(), &AppCoordinator::configChanged, [&] { ++published; });
    const auto generation = coordinator().pendingConfigSaveGeneration();
    coordinator().updateConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    completeWrites();
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(store->saves().empty());
    EXPECT_EQ(coordinator().pendingConfigSaveGeneration(), generation);
}

// Catches the save between its second and third stage. The write of 5 has finished but its report
// is still posted when the edit to 6 arrives. If that report cleared whatever was pending, the
// value 6 would be forgotten and lost at the next flush or quit, so a report has to be matched to
// the write it belongs to.
TEST_F(AppCoordinatorTest, LateReportOfAnOlderWriteKeepsTheNewerRecordPending) {
    setDragThreshold(5);
    scheduler->advance(120ms);
    ASSERT_TRUE(queue->runNext());  // the first write finishes; its report is still on the way
    setDragThreshold(6);
    scheduler->runPosted();

    ASSERT_TRUE(coordinator().pendingConfigToSave().has_value());
    EXPECT_EQ(coordinator().pendingConfigToSave()->dragThresholdPoints, 6);
    completeWrites();
    ASSERT_EQ(store->saves().size(), 2u);
    EXPECT_EQ(store->saves()[1].dragThresholdPoints, 6);
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
}

// Here the first write has reached the queue but has not begun. The newer edit makes it obsolete,
// so running the queue saves nothing, and the value 6 is written after its own full delay. Without
// this the store would see two writes, the first of a record already replaced.
TEST_F(AppCoordinatorTest, QueuedWriteThatHasNotStartedIsDroppedByANewerEdit) {
    setDragThreshold(5);
    scheduler->advance(120ms);  // handed to the queue, not yet run
    setDragThreshold(6);
    queue->runAll();
    EXPECT_TRUE(store->saves().empty());
    completeWrites();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].dragThresholdPoints, 6);
}

// Quitting cannot wait for the 120 ms delay, so stop() writes the pending record before it
// returns. completeWrites() afterwards lets the edit's original delay run out and empties the
// queue, which shows that neither produces a second write of the same record.
TEST_F(AppCoordinatorTest, StoppingWritesTheWaitingRecordAtOnceAndOnlyOnce) {
    coordinator().start();
    setDragThreshold(7);
    coordinator().stop();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].dragThresholdPoints, 7);
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
    completeWrites();
    EXPECT_EQ(store->saves().size(), 1u);
}

// The job handed to the queue and the flush are after the same record. The flush must have it
// written before returning, and the job left on the queue must then find nothing to do. One save
// in the store shows that the two do not both write it.
TEST_F(AppCoordinatorTest, FlushTakesOverAWriteHandedToTheQueueSoItIsWrittenOnce) {
    setDragThreshold(5);
    scheduler->advance(120ms);
    ASSERT_EQ(queue->pendingCount(), 1u);
    coordinator().flushPendingConfigSave();
    scheduler->runPosted();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0].dragThresholdPoints, 5);
    EXPECT_EQ(queue->syncCount(), 1u) << "the flush writes on the settings queue, behind a running write";
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
}

// The generation number tells a write's report whether it still concerns the current state. The
// flush raises it even with nothing pending, for example from n to n + 1, so a report of a write
// begun earlier no longer matches when it arrives.
TEST_F(AppCoordinatorTest, FlushWithNothingWaitingWritesNothingButMakesEarlierReportsStale) {
    const auto generation = coordinator().pendingConfigSaveGeneration();
    coordinator().flushPendingConfigSave();
    EXPECT_TRUE(store->saves().empty());
    EXPECT_EQ(coordinator().pendingConfigSaveGeneration(), generation + 1);
}

TEST_F(AppCoordinatorTest, StopOnACoordinatorThatNeverStartedDoesNoHarm) {
    coordinator().stop();
    EXPECT_TRUE(store->saves().empty());
    EXPECT_FALSE(coordinator().isStarted());
}

// failNextSaves(1) makes just one save fail. The second completeWrites() would therefore succeed
// and leave a record in the store if the coordinator had kept the write for a retry. The edited
// value stays in use in memory, although it never reached the store.
TEST_F(AppCoordinatorTest, FailedWriteIsLoggedAndShownAndNotRetried) {
    store->failNextSaves(1);
    setDragThreshold(5);
    completeWrites();
    EXPECT_EQ(coordinator().errorMessage(), "disk full");
    EXPECT_EQ(logMessages().back(), "Failed to save config: disk full");
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
    EXPECT_EQ(coordinator().config().dragThresholdPoints, 5);
    completeWrites();
    EXPECT_TRUE(store->saves().empty());
}

// MARK: - Import and reset

// The import is written at once, on the settings queue: the main thread never waits for the disk.
TEST_F(AppCoordinatorTest, ImportReplacesTheSettingsWritesThemAtOnceAndDropsTheWaitingWrite) {
    // Leaves an edit waiting in its delay when the import arrives. The import replaces the whole
    // record, so writing the edit later would put back settings the person has just replaced.
    setDragThreshold(5);
    AppConfig file = withLanguage("en");
    // A second field away from its default shows that the complete record is taken over and not
    // just the language.
    file.debounceMilliseconds = 99;
    coordinator().importConfigData(store->exportJSON(file));

    EXPECT_EQ(coordinator().config(), file);
    EXPECT_TRUE(store->saves().empty()) << "not on the main thread";
    EXPECT_EQ(queue->syncCount(), 0u) << "nor does the main thread wait for the queue";
    EXPECT_EQ(queue->pendingCount(), 1u) << "queued at once, without the edits' delay";
    queue->runAll();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0], file);
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "en");
    EXPECT_EQ(coordinator().appearanceState().language(), "en");
    EXPECT_EQ(coordinator().noticeMessage(), "Configuration imported");
    EXPECT_EQ(logMessages().back(), "Configuration imported successfully");
    // The first edit's 120 ms run out here, which is the moment its dropped write would show
    // itself.
    completeWrites();
    EXPECT_EQ(store->saves().size(), 1u) << "the superseded edit must not overwrite the import";
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
}

// An edit's write that the queue has not begun when the import comes is superseded by it: nothing
// earlier lands after the import.
TEST_F(AppCoordinatorTest, AnEarlierWriteNeverLandsAfterTheImport) {
    // Differs from the test before in how far the edit's write has come: its delay is over and its
    // job already stands in the queue ahead of the import's. Running both jobs in order must still
    // give one save, the import's, so the older job has to notice that it was superseded.
    setDragThreshold(5);
    scheduler->advance(AppCoordinator::configSaveDelay);  // the edit's write waits on the queue
    ASSERT_EQ(queue->pendingCount(), 1u);
    coordinator().importConfigData(store->exportJSON(withLanguage("en")));
    queue->runAll();
    scheduler->runPosted();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->stored(), withLanguage("en"));
    EXPECT_FALSE(coordinator().pendingConfigToSave().has_value());
}

// Covers two ways to be refused: text that is no JSON, and well-formed JSON with a schema version
// that is not accepted. Both must throw before the settings or the pending save are touched. The
// two run against the same coordinator, so the edit to 5 has to survive both attempts.
TEST_F(AppCoordinatorTest, ImportOfUnreadableDataChangesNothing) {
    setDragThreshold(5);
    AppConfig wrongSchema = withLanguage("en");
    wrongSchema.schemaVersion = 2;
    for (const std::string& bytes : {std::string("{not json"), store->exportJSON(wrongSchema)}) {
        EXPECT_THROW(coordinator().importConfigData(bytes), std::exception);
    }
    EXPECT_EQ(coordinator().config().dragThresholdPoints, 5);
    EXPECT_TRUE(store->saves().empty());
    completeWrites();
    ASSERT_EQ(store->saves().size(), 1u) << "the waiting write survives a refused import";
    EXPECT_EQ(store->saves()[0].dragThresholdPoints, 5);
}

// A failed write of the import is said as any failed write: the imported settings stay in use, and
// a quit writes nothing stale over them.
TEST_F(AppCoordinatorTest, ImportWhoseWriteFailsIsLoggedAndShown) {
    // The single scripted failure is used up by the import's own write. If the superseded edit
    // were still waiting, its write would succeed and show up in saves(), so the empty store below
    // rules that out.
    setDragThreshold(5);
    store->failNextSaves(1);
    coordinator().importConfigData(store->exportJSON(withLanguage("en")));
    completeWrites();
    EXPECT_EQ(coordinator().config(), withLanguage("en"));
    EXPECT_EQ(coordinator().errorMessage(), "disk full");
    EXPECT_EQ(logMessages().back(), "Failed to save config: disk full");
    EXPECT_TRUE(store->saves().empty()) << "the superseded edit is not written either";
    coordinator().updateConfig([](AppConfig& c) { c.maxVisibleActions = 6; });
    completeWrites();
    ASSERT_EQ(store->saves().size(), 1u) << "the next edit writes the whole record";
    EXPECT_EQ(store->saves()[0], coordinator().config());
}

// A reset follows the import's path: it replaces the record in memory at once, hands its write to
// the queue without the edit delay and without a synchronous wait, and drops the edit that was
// pending. The final completeWrites() gives the dropped edit its chance to appear.
TEST_F(AppCoordinatorTest, ResetWritesTheDefaultsAtOnceAndDropsTheWaitingWrite) {
    setDragThreshold(5);
    coordinator().resetConfigToDefaults();
    EXPECT_EQ(coordinator().config(), AppConfig::defaultConfig());
    EXPECT_EQ(coordinator().noticeMessage(), "已恢复默认配置");
    EXPECT_TRUE(store->saves().empty()) << "not on the main thread";
    EXPECT_EQ(queue->syncCount(), 0u);
    queue->runAll();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0], AppConfig::defaultConfig());
    completeWrites();
    EXPECT_EQ(store->saves().size(), 1u);
}

TEST_F(AppCoordinatorTest, ResetWhoseWriteFailsKeepsTheDefaultsAndSaysSo) {
    setDragThreshold(5);
    store->failNextSaves(1);
    coordinator().resetConfigToDefaults();
    completeWrites();
    EXPECT_EQ(coordinator().config(), AppConfig::defaultConfig());
    EXPECT_EQ(coordinator().errorMessage(), "disk full");
    const auto messages = logMessages();
    // Both lines are searched for in the whole log. The reset's own line and the failed write's
    // line are separate entries, and the test leaves their order open.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Failed to save default config: disk full"),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Configuration reset to defaults"), messages.end())
        << "the reset is said all the same";
}

// A quit right after an import writes it, waiting for the queue as every quit does.
TEST_F(AppCoordinatorTest, AQuitRightAfterAnImportWritesIt) {
    // No step of the queue is run before stop(), so the import's write is still waiting when the
    // quit comes. The record must be in the store when stop() returns, as nothing runs the queue
    // for it any more.
    coordinator().importConfigData(store->exportJSON(withLanguage("en")));
    coordinator().stop();
    ASSERT_FALSE(store->saves().empty());
    EXPECT_EQ(store->saves().back(), withLanguage("en"));
    // Runs what the quit left on the queue and the reports still posted. Whatever remains there
    // must not replace the imported record in the store.
    queue->runAll();
    scheduler->runPosted();
    EXPECT_EQ(store->stored(), withLanguage("en"));
}

// MARK: - Language and commands

TEST_F(AppCoordinatorTest, LanguageReachesTheUserDefaultsAtStartAndOnChange) {
    // Building the coordinator is enough to mirror the language into the user defaults; start() is
    // not called here. After that the key follows language changes, while an edit of another field
    // leaves the write count as it was.
    coordinator();
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "zh-Hans");
    const int writes = defaults->writeCount();
    setDragThreshold(9);
    EXPECT_EQ(defaults->writeCount(), writes) << "only a language change writes the key";
    coordinator().updateConfig([](AppConfig& c) { c.language = "en"; });
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "en");
    EXPECT_FALSE(coordinator().isChineseUI());
}

// Each row edits one field of a default record and says whether the capture has to be told. Both
// hotkeys count down to their label, while clipboard protection, the capsule's skin and the
// translation engine do not. A new setting that the capture takes over when applied needs a row
// here with `true`.
TEST(AppCoordinatorCaptureSettings, OnlyCaptureSettingsCount) {
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> edit;
        bool counts;
    };
    const Case cases[] = {
        {"trigger mode", [](AppConfig& c) { c.triggerMode = TriggerMode::paused; }, true},
        {"auto pop-up", [](AppConfig& c) { c.autoPopupEnabled = false; }, true},
        {"hotkey key code", [](AppConfig& c) { c.hotkey.keyCode = 1; }, true},
        {"hotkey modifiers", [](AppConfig& c) { c.hotkey.modifiers = 1; }, true},
        {"hotkey label only", [](AppConfig& c) { c.hotkey.displayLabel = "x"; }, true},
        {"palette key code", [](AppConfig& c) { c.paletteHotkey.keyCode = 1; }, true},
        {"palette modifiers", [](AppConfig& c) { c.paletteHotkey.modifiers = 1; }, true},
        {"palette label only", [](AppConfig& c) { c.paletteHotkey.displayLabel = "y"; }, true},
        {"debounce", [](AppConfig& c) { c.debounceMilliseconds = 1; }, true},
        {"drag threshold", [](AppConfig& c) { c.dragThresholdPoints = 9; }, true},
        {"not-a-number threshold", [](AppConfig& c) { c.dragThresholdPoints = std::nan(""); }, true},
        {"rules", [](AppConfig& c) { c.rules.excludedBundleIDs.push_back("a"); }, true},
        {"clipboard protection", [](AppConfig& c) { c.clipboardProtectionEnabled = false; }, false},
        {"capsule skin", [](AppConfig& c) { c.capsuleSkin = CapsuleSkin::liquidGlass; }, false},
        {"translation engine", [](AppConfig& c) { c.translate.engine = TranslationEngine::deepL; }, false},
    };
    for (const auto& c : cases) {
        AppConfig from = AppConfig::defaultConfig();
        // For this row both records hold a not-a-number threshold. Such a value is unequal to
        // itself, so the comparison reports a change although nothing was edited. The expected
        // `true` records that outcome.
        if (std::string_view(c.name) == "not-a-number threshold") {
            from.dragThresholdPoints = std::nan("");
        }
        AppConfig to = from;
        c.edit(to);
        EXPECT_EQ(AppCoordinator::captureSettingsChanged(from, to), c.counts) << c.name;
    }
}

// Turning automatic pop-up on is taken as the wish to end a pause, so paused becomes auto.
// Hotkey-only is a deliberate mode and stays, and turning the option off changes no mode. The rows
// run on one coordinator; setTriggerMode() restores the starting point for each.
TEST_F(AppCoordinatorTest, AutoPopupOnEndsAPauseButNotHotkeyOnly) {
    struct Case {
        TriggerMode before;
        bool enabled;
        TriggerMode after;
    };
    const Case cases[] = {
        {TriggerMode::paused, true, TriggerMode::auto_},
        {TriggerMode::paused, false, TriggerMode::paused},
        {TriggerMode::hotkeyOnly, true, TriggerMode::hotkeyOnly},
        {TriggerMode::auto_, false, TriggerMode::auto_},
    };
    for (const auto& c : cases) {
        coordinator().setTriggerMode(c.before);
        coordinator().setAutoPopup(c.enabled);
        EXPECT_EQ(coordinator().config().triggerMode, c.after);
        EXPECT_EQ(coordinator().config().autoPopupEnabled, c.enabled);
    }
}

TEST_F(AppCoordinatorTest, HotkeyCommandsEditTheSettingsAndSayWhatChanged) {
    const HotkeyConfig hotkey{49, 4096, "⌃ Space"};
    // The stored label says "⌃ Space", yet the notice names Super+Space: the text is made from the
    // key code and the modifiers and not from the label. The label is still stored as given, which
    // the comparison of the whole hotkey shows.
    coordinator().updateHotkey(hotkey);
    EXPECT_EQ(coordinator().config().hotkey, hotkey);
    // Said with the Linux names, whatever the stored label.
    EXPECT_EQ(coordinator().noticeMessage(), "全局快捷键已更新：Super+Space");
    // After the switch to English the notice must use a plain colon and a space, where the Chinese
    // text has a full-width colon. The palette's hotkey has its own sentence but the same key
    // names.
    coordinator().updateConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().updatePaletteHotkey(hotkey);
    EXPECT_EQ(coordinator().config().paletteHotkey, hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "Command Palette shortcut updated: Super+Space");
    coordinator().updateHotkey(hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "Global shortcut updated: Super+Space") << "no full-width colon";
    coordinator().setClipboardProtection(false);
    coordinator().setShowInlineBubble(false);
    EXPECT_FALSE(coordinator().config().clipboardProtectionEnabled);
    EXPECT_FALSE(coordinator().config().translate.showInlineBubble);
}

// A settings file that could not be used must not reset or freeze the settings without a word.
TEST_F(AppCoordinatorTest, ASettingsFileThatCouldNotBeUsedIsToldOnceAtStart) {
    // Each row scripts what the store reports about reading its file, then gives the notice for
    // the person and the warning for the log. `backup` is where the file went, `keptError` means
    // it was left in place unread, and the three lists name keys that were reset, given twice or
    // left out.
    struct Case {
        std::string name;
        std::optional<std::filesystem::path> backup;
        std::optional<std::string> keptError;
        std::optional<std::string> notice;
        std::string warning;
        std::vector<std::string> resetKeys = {};
        std::vector<std::string> twice = {};
        std::vector<std::string> leftOut = {};
        std::string language = "zh-Hans";
    };
    const std::string copyPath = "/home/ann/.config/Glimmet/config.corrupt.1740816000250.json";
    // With a backup path and no named keys the whole file was moved aside; with named keys the
    // rest was kept and the path is that of a copy. The rows also check that the sentences combine
    // in a fixed order (reset, given twice, left out), that a missing copy drops the sentence
    // about it, and that "1 setting" is singular in English.
    const Case cases[] = {
        {"some settings reset",
         "/home/ann/.config/Glimmet/config.corrupt.1740816000250.json",
         std::nullopt,
         "设置文件中有 2 项无法读取，已恢复为默认值：translate.openAIModel, "
         "hotkey。其余设置均已保留，原文件已另"
         "存为：/home/ann/.config/Glimmet/config.corrupt.1740816000250.json",
         "Settings that could not be read took their defaults: translate.openAIModel, hotkey; the file as "
         "written was copied to /home/ann/.config/Glimmet/config.corrupt.1740816000250.json",
         {"translate.openAIModel", "hotkey"}},
        {"moved aside", "/home/ann/.config/Glimmet/config.corrupt.1740816000250.json", std::nullopt,
         "设置文件无法读取，所有设置已恢复为默认值。原文件已移至：/home/ann/.config/Glimmet/"
         "config.corrupt.1740816000250.json",
         "The settings file could not be read; every setting is back to its default and the file was moved "
         "to /home/ann/.config/Glimmet/config.corrupt.1740816000250.json"},
        {"kept unread", std::nullopt, "The Glimmet settings file /x/config.json could not be read (…).",
         "设置文件无法读取，已原样保留；在它能被读取之前，设置不会被保存。",
         "The Glimmet settings file /x/config.json could not be read (…)."},
        {"read", std::nullopt, std::nullopt, std::nullopt, ""},
        {"a key given twice",
         copyPath,
         std::nullopt,
         "设置文件中有键出现了不止一次，已按最后一处读取：customActions。其余设置均已保留，原文件已另存为：" +
             copyPath,
         "Keys given twice were read from their last place: customActions; the file as written was copied "
         "to " +
             copyPath,
         {},
         {"customActions"}},
        {"every repair, in English",
         copyPath,
         std::nullopt,
         "1 setting of the settings file could not be read and took the default: hotkey. Some keys are given "
         "more "
         "than once in the settings file and were read from their last place: customActions, "
         "translate.engine. "
         "Some keys this version does not know could not be read and are left out: newer. Every other "
         "setting "
         "is kept; the file as written is kept at " +
             copyPath,
         "Settings that could not be read took their defaults: hotkey; Keys given twice were read from their "
         "last "
         "place: customActions, translate.engine; Unknown keys whose values could not be read were left out: "
         "newer; the file as written was copied to " +
             copyPath,
         {"hotkey"},
         {"customActions", "translate.engine"},
         {"newer"},
         "en"},
        {"an unknown key left out, no copy",
         std::nullopt,
         std::nullopt,
         "设置文件中有本版本不认识的键无法读取，已略去：newer。其余设置均已保留。",
         "Unknown keys whose values could not be read were left out: newer",
         {},
         {},
         {"newer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig stored = AppConfig::defaultConfig();
        stored.language = c.language;
        store = std::make_shared<FakeConfigStore>(stored);
        store->backup = c.backup;
        store->keptError = c.keptError;
        store->resetKeys = c.resetKeys;
        store->duplicateKeys = c.twice;
        store->leftOutKeys = c.leftOut;
        // A local coordinator takes the place of the fixture's lazy one, because each row needs a
        // store scripted before construction. It is stopped at the end of the row and destroyed
        // before the next row replaces `store`.
        AppCoordinator coordinator(AppCoordinator::Services{.configStore = store,
                                                            .scheduler = scheduler,
                                                            .configIOQueue = queue,
                                                            .userDefaults = defaults,
                                                            .updateQueue = updateQueue});
        std::vector<MemoryLogRing::LogEntry> logged;
        // Connected after construction and before start(), so the lines logged by the start are
        // caught as they are appended.
        QObject::connect(&coordinator, &AppCoordinator::logAppended,
                         [&](const MemoryLogRing::LogEntry& entry) { logged.push_back(entry); });
        // The warning is known as soon as the store has been read in the constructor, but showing
        // it waits for start(). Both expectations use the same text, so the notice is the warning
        // unchanged.
        EXPECT_EQ(coordinator.startupWarning(), c.notice);
        EXPECT_EQ(coordinator.noticeMessage(), std::nullopt) << "not before the start";
        coordinator.start();
        EXPECT_EQ(coordinator.noticeMessage(), c.notice);
        std::vector<std::string> warnings;
        for (const auto& entry : logged) {
            if (entry.level == MemoryLogRing::LogLevel::warning) {
                warnings.push_back(entry.message);
            }
        }
        // Compares the complete list of warnings: one line for a file with a problem, none for a
        // file that was read. A second warning about the same file would fail here.
        EXPECT_EQ(warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        coordinator.stop();
    }
}

// The first notice is shown at 0 s and the second at 1 s. At 3 s the second still stands, though
// the first one's time has run out by then. At 3.6 s, which is 2.6 s after the second was shown,
// it is gone. Each notice thus has its own timer, and replacing a notice has to disarm the older
// one.
TEST_F(AppCoordinatorTest, NoticeClearsAfterItsTimeUnlessReplaced) {
    coordinator().showNotice("one");
    scheduler->advance(1s);
    coordinator().showNotice("two");
    scheduler->advance(2s);
    EXPECT_EQ(coordinator().noticeMessage(), "two") << "the first notice's timer must not clear the second";
    scheduler->advance(600ms);
    EXPECT_FALSE(coordinator().noticeMessage().has_value());
}

// The text is refreshed by a tick that runs while the overview of a visible window is on screen.
// The uptime itself is measured from the start and not by counting ticks: after 5 s hidden the
// first display jumps to 00:00:05, and after 3 s on another page it goes from 7 to 10. After
// stop() it stays at the last value.
TEST_F(AppCoordinatorTest, UptimeTicksOnlyWhileTheOverviewOfTheVisibleWindowShows) {
    coordinator().start();
    scheduler->advance(5s);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:00") << "hidden window: no tick";
    coordinator().setMainWindowVisible(true);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:05");
    scheduler->advance(2s);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:07");
    coordinator().setSelectedPage(MainPage::logs);
    scheduler->advance(3s);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:07");
    coordinator().setSelectedPage(MainPage::overview);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:10");
    coordinator().stop();
    scheduler->advance(3s);
    EXPECT_EQ(coordinator().uptimeClock().text(), "00:00:10");
}

// The rows share one coordinator and the mode carries over, so the pause row must come before the
// resume row. The page is set to actions before each row, which makes an unwanted page change
// visible. Scheme and host are matched without regard to case, the path and query are ignored, an
// unknown or empty host leads to the overview, and a foreign scheme does nothing.
TEST_F(AppCoordinatorTest, URLCommandsSelectPagesAndSwitchTheTriggerMode) {
    int windowRequests = 0;
    coordinator().onRequestShowMainWindow = [&] { ++windowRequests; };
    struct Case {
        const char* url;
        std::optional<MainPage> page;  // absent: no window request
        TriggerMode mode;
    };
    const Case cases[] = {
        {"glimmet://settings", MainPage::settings, TriggerMode::auto_},
        {"GLIMMET://LOGS/any/path?q=1", MainPage::logs, TriggerMode::auto_},
        {"glimmet://PAUSE", std::nullopt, TriggerMode::paused},
        {"glimmet://resume", std::nullopt, TriggerMode::auto_},
        {"glimmet://custom", MainPage::overview, TriggerMode::auto_},
        {"glimmet:", MainPage::overview, TriggerMode::auto_},
        {"glimmet://updates", MainPage::settings, TriggerMode::auto_},
        {"https://settings", std::nullopt, TriggerMode::auto_},
    };
    for (const auto& c : cases) {
        coordinator().setSelectedPage(MainPage::actions);
        const int before = windowRequests;
        coordinator().handleIncomingURL(c.url);
        // A row with a page expects exactly one window request; a row without one expects none.
        // Counting the difference keeps requests of earlier rows out of it.
        EXPECT_EQ(windowRequests - before, c.page ? 1 : 0) << c.url;
        EXPECT_EQ(coordinator().selectedPage(), c.page.value_or(MainPage::actions)) << c.url;
        EXPECT_EQ(coordinator().config().triggerMode, c.mode) << c.url;
    }
}

// MARK: - The updater

// The coordinator's updater against a loopback feed.
class AppCoordinatorUpdaterTest : public AppCoordinatorTest {
  protected:
    // The first variable sends the update check to the scripted server, and the other two move the
    // cache and home folders into a temporary one, so that a downloaded package does not land in
    // the folders of the person running the tests. This runs after the base constructor and before
    // the coordinator is built, which is why the environment reaches it.
    AppCoordinatorUpdaterTest() {
        environment = {{"GLIMMET_UPDATE_URL", server.baseURL() + "/feed.json"},
                       {"XDG_CACHE_HOME", (folder.path() / "cache").string()},
                       {"HOME", folder.path().string()}};
    }

    // A release newer than any this program states.
    void serveRelease(const std::string& digest = updatetest::kDigest) {
        // Queues a single feed answer; a test that expects two checks has to call this twice. The
        // digest travels in the manifest, so a test that downloads the package must pass the
        // digest of the bytes it will serve, or the download cannot be verified.
        const auto m = updatetest::manifest("99.0.0", server.baseURL() + "/Glimmet-99.0.0.tar.gz", digest);
        server.enqueue(testsupport::ScriptedAnswer::response(200, {{"Content-Type", "application/json"}},
                                                             encodeJson(m).dump()));
    }
    // Completes the requests in flight without moving the clock. Delays that start when a check
    // ends can therefore be measured exactly after this call.
    void settle() { runUpdateWork(*updateQueue, *scheduler); }
    // Filters by category, as starting and stopping the coordinator write lines of their own that
    // say nothing about the updater.
    std::vector<MemoryLogRing::LogEntry> updaterLines() {
        std::vector<MemoryLogRing::LogEntry> lines;
        for (const auto& entry : coordinator().logRing().entries()) {
            if (entry.category == MemoryLogRing::LogCategory::updater) {
                lines.push_back(entry);
            }
        }
        return lines;
    }

    testsupport::ScriptedHttpServer server;
    updatetest::TemporaryFolder folder;
};

// At 11 s the queue is still empty and at 12 s the request stands in it, so the delay is exact to
// the second used here. Its result is stored through the ordinary settings edit, which also
// schedules a save. The check time can be compared with wallNow() because settle() does not move
// the clock.
TEST_F(AppCoordinatorUpdaterTest, StartRunsTheAutomaticCheckTwelveSecondsLater) {
    serveRelease();
    coordinator().start();
    scheduler->advance(11s);
    EXPECT_EQ(updateQueue->pendingCount(), 0u);
    scheduler->advance(1s);
    EXPECT_EQ(updateQueue->pendingCount(), 1u);
    settle();

    EXPECT_TRUE(coordinator().updateManager().hasAvailableUpdate());
    const auto lines = updaterLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, MemoryLogRing::LogLevel::info);
    EXPECT_EQ(lines[0].message, "Update available: v99.0.0 (" + updatetest::nativePlatformKey() + ")");
    EXPECT_EQ(coordinator().config().lastUpdateCheckAt, scheduler->wallNow()) << "through updateConfig";
    EXPECT_TRUE(coordinator().pendingConfigToSave()) << "and saved on the usual schedule";
    EXPECT_EQ(coordinator().noticeMessage(), std::nullopt) << "automatic checks post no notice";
}

// The check works without start(). In contrast to the automatic one it is marked as the person's
// own, which is why finding an update posts a notice here and posts none in the test before. The
// settings page, where updates are shown, is selected at once and not when the answer comes.
TEST_F(AppCoordinatorUpdaterTest, CheckFromTheInterfaceIsTheUsersAndPostsItsNotice) {
    serveRelease();
    coordinator().checkForUpdatesFromUI(true);
    EXPECT_EQ(coordinator().selectedPage(), MainPage::settings);
    EXPECT_TRUE(coordinator().updateManager().isChecking());
    EXPECT_TRUE(coordinator().updateManager().inFlightCheckIsUserInitiated());
    settle();
    EXPECT_EQ(coordinator().noticeMessage(), "发现新版本 v99.0.0");
}

// Sets up both kinds of work at once: start() has scheduled the automatic check for later, and the
// command has a request in flight. stop() must end both. settle() then runs the request that was
// already queued, and a cancelled request has to end without a log line.
TEST_F(AppCoordinatorUpdaterTest, StopAtQuitStopsTheUpdater) {
    coordinator().start();
    coordinator().checkForUpdatesFromUI(false);
    EXPECT_TRUE(coordinator().updateManager().hasDeferredCheckTask());
    EXPECT_TRUE(coordinator().updateManager().hasInFlightCheckTask());
    coordinator().stop();
    EXPECT_FALSE(coordinator().updateManager().hasDeferredCheckTask());
    EXPECT_FALSE(coordinator().updateManager().hasInFlightCheckTask());
    settle();
    EXPECT_TRUE(updaterLines().empty()) << "a cancelled check reports nothing";
}

// The digest is computed from a file holding the same bytes the server later returns as the
// package, so the download passes its verification. With that package ready a further check would
// be pointless: no request is queued, and the server has still seen two, one for the feed and one
// for the package.
TEST_F(AppCoordinatorUpdaterTest, NoCheckWhileAVerifiedPackageIsReady) {
    const std::string bytes = "package";
    const std::string digest = UpdatePackageDigest::streamingSHA256(folder.write("package", bytes));
    serveRelease(digest);
    coordinator().checkForUpdatesFromUI(false);
    settle();
    server.enqueue(testsupport::ScriptedAnswer::response(200, {}, bytes));
    coordinator().updateManager().downloadUpdate();
    settle();
    ASSERT_TRUE(coordinator().updateManager().hasVerifiedDownloadReady());

    coordinator().checkForUpdatesFromUI(true);
    EXPECT_EQ(updateQueue->pendingCount(), 0u);
    EXPECT_FALSE(coordinator().updateManager().hasInFlightCheckTask());
    EXPECT_EQ(server.requests().size(), 2u);
}

// Two releases are expected. The first comes once the start-up's own work has been over for its
// quiet while. The second has to wait for the automatic check: although much time passes, nothing
// is released while its answer is unread. It comes updateCheckQuietWhile after the check ended, to
// the millisecond, and no third one follows.
TEST_F(AppCoordinatorUpdaterTest, TheStartUpsPagesGoOnlyOnceTheAutomaticCheckHasEnded) {
    serveRelease();
    coordinator().start();
    scheduler->advance(AppCoordinator::startupQuietWhile);
    EXPECT_EQ(pageReleases, 1) << "what the start-up ran";
    scheduler->advance(UpdateManager::deferredCheckDelay - AppCoordinator::startupQuietWhile +
                       AppCoordinator::floatingWindowsQuietWhile);
    ASSERT_TRUE(coordinator().updateManager().isChecking()) << "its answer not read yet";
    EXPECT_EQ(pageReleases, 1);
    settle();
    ASSERT_FALSE(coordinator().updateManager().isBusy());
    scheduler->advance(AppCoordinator::updateCheckQuietWhile - 1ms);
    EXPECT_EQ(pageReleases, 1);
    scheduler->advance(1ms);
    EXPECT_EQ(pageReleases, 2);
    scheduler->advance(AppCoordinator::floatingWindowsQuietWhile * 5);
    EXPECT_EQ(pageReleases, 2);
}

// With no check due the start-up's second release comes at its end.
TEST_F(AppCoordinatorUpdaterTest, WithNoCheckDueTheStartUpsSecondReleaseComesAtItsEnd) {
    // Recording a check at the present moment means that the start finds none due. The second
    // release then has no check to wait for and is timed from the start itself: it comes at
    // startupEndQuietWhile, of which startupQuietWhile has already passed at the first release.
    coordinator().updateConfig([&](AppConfig& config) { config.lastUpdateCheckAt = scheduler->wallNow(); });
    coordinator().start();
    scheduler->advance(AppCoordinator::startupQuietWhile);
    EXPECT_EQ(pageReleases, 1);
    scheduler->advance(AppCoordinator::startupEndQuietWhile - AppCoordinator::startupQuietWhile - 1ms);
    EXPECT_EQ(pageReleases, 1);
    scheduler->advance(1ms);
    EXPECT_EQ(pageReleases, 2);
    scheduler->advance(AppCoordinator::floatingWindowsQuietWhile * 5);
    EXPECT_EQ(updateQueue->pendingCount(), 0u) << "no check";
    EXPECT_EQ(pageReleases, 2);
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCapsulePanelWindow;
using testing_support::FakeCommandPalette;
using testing_support::FakeResultBubble;
using testing_support::FakeSelectionCapture;
using testing_support::FakeSelectionReplacer;
using testing_support::FakeStreamedActions;
using testing_support::ScriptedExecutor;
using FeedbackState = CapsuleActionFeedbackState;

// Builds a selection as the capture would deliver it. The random id makes two selections with
// equal text distinct, which the enrichment and withdrawal tests depend on. Passing no rectangle
// stands for a program that does not tell where its selection is. The latency of 12 ms reappears
// in the capsule's timing lines.
SelectionContext capturedText(std::string text,
                              std::optional<SelectionRect> rect = SelectionRect{300, 400, 60, 18}) {
    SelectionContext context;
    context.id = Uuid::random();
    // The analysis has to come before the next statement, which moves the text out of the
    // parameter.
    context.analysis = TextContextDetector::analyzeWithoutFiles(text);
    context.text = std::move(text);
    context.selectionRect = rect;
    context.captureLatencyMs = 12;
    return context;
}

// The id is the raw name of the kind, and stateOf() looks a button up by the same name. A
// descriptor with another id would run, but its feedback could not be read through that helper.
ActionDescriptor descriptorOf(ActionKind kind, std::optional<std::string> payload = std::nullopt) {
    ActionDescriptor descriptor;
    descriptor.id = std::string(rawValue(kind));
    descriptor.kind = kind;
    descriptor.payload = std::move(payload);
    return descriptor;
}

// The coordinator with every service it drives replaced by a fake: the capture, the permission
// ports, the capsule's window (the real controller around it), the bubble, the palette, the
// streamed roads and a few scripted executors.
class CoordinatorWiringTest : public ::testing::Test {
  protected:
    // Sets one screen of 1440 × 900 whose usable area is the full screen, which the placement
    // tests count on. One scripted executor serves ten kinds; a kind left out of the list, such as
    // terminal, has no executor and is used to test the warning. The raw pointer stays valid
    // because `executors` owns the table.
    explicit CoordinatorWiringTest(AppConfig initial = AppConfig::defaultConfig())
        : store(std::make_shared<FakeConfigStore>(std::move(initial))) {
        screens->screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        auto table = std::make_shared<ExecutorTable>();
        auto copyExecutor = std::make_unique<ScriptedExecutor>(
            std::vector{ActionKind::copy, ActionKind::search, ActionKind::translate, ActionKind::polish,
                        ActionKind::askAI, ActionKind::math, ActionKind::cut, ActionKind::paste,
                        ActionKind::spelling, ActionKind::textTransform});
        executor = copyExecutor.get();
        table->add(std::move(copyExecutor));
        executors = table;
    }

    // Assembles the services from the fixture's flags and fakes on first use. For each fake the
    // raw pointer is taken before its owner is moved into the services, so a test can go on
    // scripting and reading it. After destroyCoordinator() the next call builds anew from whatever
    // the fields hold then, and the pointers change.
    AppCoordinator& coordinator() {
        if (coordinator_) {
            return *coordinator_;
        }
        auto trustPort = std::make_unique<FakeAccessibilityTrust>();
        trust = trustPort.get();
        // Set before the coordinator exists, so that its very first look at the permission gives
        // the value the test asked for.
        trust->trusted = initiallyTrusted;
        auto bubblePort = std::make_unique<FakeResultBubble>();
        bubble = bubblePort.get();
        auto palettePort = std::make_unique<FakeCommandPalette>();
        palette = palettePort.get();
        auto streamPort = std::make_unique<FakeStreamedActions>();
        streams = streamPort.get();
        auto replacerPort = std::make_unique<FakeSelectionReplacer>();
        replacer = replacerPort.get();
        AppCoordinator::Services services{.configStore = store,
                                          .scheduler = scheduler,
                                          .configIOQueue = queue,
                                          .userDefaults = defaults,
                                          .updateQueue = updateQueue};
        services.permissions = {std::move(trustPort), std::make_unique<FakeRemindersAccess>(),
                                loginItems ? std::move(loginItems) : std::make_unique<FakeLoginItemService>(),
                                std::make_unique<FakeSystemSettingsPanes>()};
        services.settingsTests = settingsTests;
        if (withCapture) {
            services.makeSelectionCapture = [this](std::function<AppConfig()> provider, MemoryLogRing&) {
                // The settings provider that the coordinator gives its capture is kept, so that a
                // test can call it as the capture would, even after the coordinator has gone.
                configProvider = std::move(provider);
                auto made = std::make_unique<FakeSelectionCapture>();
                capture = made.get();
                return made;
            };
        }
        services.screens = screens;
        // The view model is not used here because tests read it through the real controller. The
        // callbacks are kept in the fake window, which also records what the controller does to
        // it.
        services.makeCapsuleWindow = [this](ActionCapsuleViewModel&, CapsuleViewCallbacks callbacks) {
            auto window = std::make_unique<FakeCapsulePanelWindow>();
            window->callbacks = std::move(callbacks);
            capsuleWindow = window.get();
            return window;
        };
        // The eager fakes made above are not used on this path and go at the end of the function;
        // the pointers are cleared so that a test cannot read them by mistake. They are set again
        // when the coordinator first needs a panel.
        if (lazyPanels) {
            // As the program has them: built at first use, let go after a quiet while.
            bubble = nullptr;
            palette = nullptr;
            // Each build is counted and points `bubble` at the new object. Nothing resets the
            // pointer when the lazy owner lets its bubble go, so a test should ask
            // lazyBubble->isBuilt() before it follows `bubble`.
            auto lazyBubblePort = std::make_unique<LazyResultBubble>([this] {
                ++bubbleBuilds;
                auto made = std::make_unique<FakeResultBubble>();
                bubble = made.get();
                return made;
            });
            lazyBubble = lazyBubblePort.get();
            services.resultBubble = std::move(lazyBubblePort);
            auto lazyPalettePort = std::make_unique<LazyCommandPalette>([this] {
                ++paletteBuilds;
                auto made = std::make_unique<FakeCommandPalette>();
                palette = made.get();
                return made;
            });
            lazyPalette = lazyPalettePort.get();
            services.commandPalette = std::move(lazyPalettePort);
        } else {
            if (withBubble) {
                services.resultBubble = std::move(bubblePort);
            } else {
                bubble = nullptr;
            }
            services.commandPalette = std::move(palettePort);
        }
        services.releaseMemory = [this] { ++memoryReleases; };
        services.releaseCleanPages = [this] { ++pageReleases; };
        services.endNetworkHelper = [this] { ++networkHelperEnds; };
        // When this service is absent the coordinator uses the ordinary page release for the
        // start-up too. Tests that do not care about the difference can therefore count in
        // pageReleases alone.
        if (startUpReleaseApart) {
            services.releaseAllCleanPages = [this] { ++startUpPageReleases; };
        }
        services.environment = environment;
        services.updateSession = updateSession;
        services.executors = executors;
        services.cancelHandOffs = cancelHandOffs;
        if (withStreams) {
            services.streamedActions = std::move(streamPort);
        } else {
            streams = nullptr;
        }
        services.selectionReplacer = std::move(replacerPort);
        services.clipboard = clipboard;
        services.haptic = haptic;
        services.mouseLocation = [this] { return mouse; };
        services.prepareNetwork = [this] { ++networkPreparations; };
        services.prepareCapture = [this] { ++capturePreparations; };
        if (fontsResolvedLater) {
            // The callback is stored instead of being called, which holds the coordinator in the
            // state where the fonts are not resolved yet. Without the flag the service is absent
            // and the drawing ahead does not wait for fonts.
            services.resolveFonts = [this](std::function<void()> resolved) {
                fontResolutions.push_back(std::move(resolved));
            };
        }
        // A plain pointer to an object the fixture keeps. It must be set before the first build; a
        // null pointer means that nothing is reported as missing.
        services.capabilities = capabilities.get();
        services.languageDetector = detector;
        // Keeps the answers for the test to give, so the time between asking and answering can be
        // examined. The count shows whether a second ask was sent while the first was still open.
        if (dictionaryServer) {
            services.askDictionaryServer = [this](std::function<void(DictionaryLookup::ServerState)> answer) {
                ++dictionaryAsks;
                dictionaryAnswers.push_back(std::move(answer));
            };
        }
        coordinator_ = std::make_unique<AppCoordinator>(std::move(services));
        return *coordinator_;
    }

    // A capture delivered the selection; returns it.
    SelectionContext select(SelectionContext context = capturedText("hello world")) {
        // Building first makes `capture` valid, so a test may begin with this helper. It needs
        // withCapture to be left on. The context is returned because its random id is what later
        // enrichments and comparisons refer to; calling the helper twice without an argument gives
        // two different selections with the same words.
        coordinator();
        capture->callbacks.onSelectionCaptured(context);
        return context;
    }

    // A press whose capsule showed and was dismissed: the floating windows' quiet while begins.
    void pressAndDismiss() {
        // Uses `capture` before anything has built the coordinator, so the caller must have
        // started or touched it already.
        capture->callbacks.onGestureBegan();
        select();
        coordinator().dismissFloatingUI(false);
    }

    // Gives the real panel controller, not a fake; what lies beneath it is the fake window.
    // Visibility, frames and button states read through it are therefore those of the program's
    // own logic.
    FloatingActionPanelController& capsule() { return *coordinator().floatingPanel(); }
    FeedbackState stateOf(ActionKind kind) { return capsule().viewModel().state(rawValue(kind)); }

    // Without a level it returns the whole ring in the order written. With one it keeps the lines
    // of exactly that level, not those above it.
    std::vector<std::string> logLines(std::optional<MemoryLogRing::LogLevel> level = std::nullopt) {
        std::vector<std::string> lines;
        for (const auto& entry : coordinator().logRing().entries()) {
            if (!level || entry.level == *level) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
    bool logged(const std::string& line) {
        // The lines are held in a local because the search result and end() must belong to the
        // same vector; two calls of logLines() would give iterators into two different ones. The
        // match is on the complete line.
        const auto lines = logLines();
        return std::ranges::find(lines, line) != lines.end();
    }

    // Edits through the coordinator and so builds it if need be. Fields such as `capabilities` or
    // `detector` have to be set before the first use of this helper, or they come too late.
    void setConfig(const std::function<void(AppConfig&)>& edit) { coordinator().updateConfig(edit); }

    // Update checks ask this loopback feed; set before the coordinator is made.
    void checkUpdatesAt(const testsupport::ScriptedHttpServer& feed) {
        // Replaces the empty environment and the null session this fixture starts with. Both are
        // read when the coordinator is built, so calling this later would have no effect on the
        // one in use.
        environment = {{"GLIMMET_UPDATE_URL", feed.baseURL() + "/feed.json"}};
        updateSession = loopbackUpdateSession();
    }
    // The feed's answer: this version, current.
    static testsupport::ScriptedAnswer currentRelease() {
        // A feed that offers nothing new, so the check ends without an update to announce and the
        // tests see just its effect on timing and memory.
        return testsupport::ScriptedAnswer::json(
            200, R"({"schema_version":1,"product":"glimmet","version":"0.1.0","status":"current"})");
    }
    // Runs the check in flight to its end.
    void answerUpdateCheck() {
        // The assertion guards the callers: a check that is still busy would hold the pages, and
        // the expectations that follow would then fail for a reason hard to see.
        runUpdateWork(*updateQueue, *scheduler);
        ASSERT_FALSE(coordinator().updateManager().isBusy());
    }

    std::shared_ptr<FakeConfigStore> store;
    int networkPreparations = 0;
    int capturePreparations = 0;
    // Set by a test: the fonts are resolved when it calls back what the coordinator asked.
    bool fontsResolvedLater = false;
    std::vector<std::function<void()>> fontResolutions;
    // What the session can run; none: everything.
    std::unique_ptr<FakePlatformCapabilities> capabilities;
    // None unless a test sets one: the plan then reads the translation settings alone.
    std::shared_ptr<LanguageDetector> detector;
    // Set by a test: the dictionary server is asked, and answers when the test says.
    bool dictionaryServer = false;
    int dictionaryAsks = 0;
    std::vector<std::function<void(DictionaryLookup::ServerState)>> dictionaryAnswers;
    // Drives the delays of the windows, the releases and the timed pause as well as the save
    // delay. Many tests stop 1 ms short of a delay and then step over it, which works because the
    // clock moves only when told to.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ManualSerialQueue> updateQueue = std::make_shared<ManualSerialQueue>();
    // Set by a test that lets the automatic update check answer: a loopback feed's address.
    std::map<std::string, std::string> environment;
    std::shared_ptr<HttpSession> updateSession = nullptr;
    std::shared_ptr<FakeScreenList> screens = std::make_shared<FakeScreenList>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeHapticPerformer> haptic = std::make_shared<FakeHapticPerformer>();
    std::shared_ptr<const ExecutorTable> executors;
    // With `answer` set it completes a request at once; with `answer` reset it leaves the request
    // open until the test calls complete(). The open form is how tests create an action that is
    // still running.
    ScriptedExecutor* executor = nullptr;
    // What the coordinator calls to call off the hand-offs in flight; none unless a test sets it.
    std::function<void()> cancelHandOffs;
    std::unique_ptr<LoginItemService> loginItems;
    std::shared_ptr<testing_support::ScriptedSettingsTests> settingsTests =
        std::make_shared<testing_support::ScriptedSettingsTests>();
    // Copied into the trust fake when the coordinator is built. To change the permission later,
    // set it on `trust` itself and let the poll interval pass.
    bool initiallyTrusted = true;
    bool withBubble = true;
    bool withStreams = true;
    bool withCapture = true;
    // The bubble and the palette behind the program's lazy owners; `bubble` and `palette` are then
    // the last ones built.
    bool lazyPanels = false;
    LazyResultBubble* lazyBubble = nullptr;
    LazyCommandPalette* lazyPalette = nullptr;
    int bubbleBuilds = 0;
    int paletteBuilds = 0;
    // The release counters belong to the fixture and are not reset when the coordinator is
    // rebuilt. A test that loops over several coordinators has to zero the ones it compares.
    int memoryReleases = 0;
    int pageReleases = 0;
    // Set by a test: the start-up's release (the program's code too) is a service of its own.
    bool startUpReleaseApart = false;
    int startUpPageReleases = 0;
    int networkHelperEnds = 0;
    // The pointer's position with y counted upwards from the bottom of the screen, like the panel
    // frames. Input events count from the top, so a test that starts from event coordinates has to
    // flip them first.
    ScreenPoint mouse{800, 500};

    // These point into objects the coordinator owns. They are null before the first build, and
    // after destroyCoordinator() they must not be followed until coordinator() has run again.
    FakeAccessibilityTrust* trust = nullptr;
    FakeSelectionCapture* capture = nullptr;
    FakeCapsulePanelWindow* capsuleWindow = nullptr;
    FakeResultBubble* bubble = nullptr;
    FakeCommandPalette* palette = nullptr;
    FakeStreamedActions* streams = nullptr;
    FakeSelectionReplacer* replacer = nullptr;
    std::function<AppConfig()> configProvider;

  private:
    // Private, so that derived fixtures and tests go through coordinator() and cannot skip the
    // lazy build. It stands after the services it uses and is destroyed before them, but members
    // of a derived fixture go earlier still, which such a fixture has to handle itself.
    std::unique_ptr<AppCoordinator> coordinator_;

  protected:
    // Makes the next coordinator() call start afresh with the present fields. The store, the
    // clock, the queues and the counters stay, so settings already saved and time already passed
    // carry over unless the test replaces them.
    void destroyCoordinator() { coordinator_.reset(); }

    // The plan's language is asked of a recogniser the test reads.
    std::shared_ptr<FakeLanguageRecognizer> recognizeLanguages() {
        // Sets the detector the coordinator receives, so it has to be called before the
        // coordinator is built. The recogniser records the texts it was asked about, which shows
        // how many plans were made.
        auto recognizer = std::make_shared<FakeLanguageRecognizer>();
        detector = std::make_shared<LanguageDetector>(recognizer);
        return recognizer;
    }
    // The sample plans run ahead of gestures (their text starts with the program's name).
    static std::ptrdiff_t samplePlansAsked(const FakeLanguageRecognizer& recognizer) {
        // Separates sample plans from plans for real selections by the beginning of their text. A
        // test selection must therefore not begin with the program's name, or it would be counted
        // as a sample.
        return std::ranges::count_if(recognizer.asked,
                                     [](const std::string& text) { return text.starts_with("Glimmet"); });
    }

    // A fresh coordinator, on an empty settings store, whose login item stands as `before` and
    // whose desktop refuses a change with `failure`.
    FakeLoginItemService& restartWithLoginItem(LoginItemService::Status before,
                                               std::optional<std::string> failure) {
        auto items = std::make_unique<FakeLoginItemService>();
        // The reference stays valid while the object passes from one owner to the next, as the
        // object itself does not move. It ends when the coordinator built next is destroyed, so
        // callers should read it before that.
        FakeLoginItemService& login = *items;
        login.current = before;
        login.failure = std::move(failure);
        loginItems = std::move(items);
        // Replaced before the old coordinator goes; that one keeps its own share of the former
        // store, and whatever it writes while ending cannot reach the new one.
        store = std::make_shared<FakeConfigStore>();
        destroyCoordinator();
        return login;
    }
};

// MARK: - Construction and engine state

TEST(AppCoordinatorSettingsFileTest, AMissingOrUnreadableFileGivesACompleteCoordinatorOnDefaults) {
    // Uses the real store adapter on disk, unlike the rest of the tests. The random part of the
    // name keeps runs at the same time from sharing a folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("glimmet-coordinator-" + Uuid::random().toString());
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::optional<std::string> content;
    };
    const Case cases[] = {{"missing", std::nullopt}, {"unreadable", "{ not json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / (std::string(c.name) + ".json");
        if (c.content) {
            std::ofstream(file) << *c.content;
        }
        const auto scheduler = std::make_shared<VirtualScheduler>();
        AppCoordinator coordinator(
            AppCoordinator::Services{.configStore = std::make_shared<ConfigStoreAdapter>(file),
                                     .scheduler = scheduler,
                                     .configIOQueue = std::make_shared<ManualSerialQueue>(),
                                     .userDefaults = std::make_shared<MemoryUserDefaults>(),
                                     .updateQueue = std::make_shared<ManualSerialQueue>()});
        EXPECT_EQ(coordinator.config(), AppConfig::defaultConfig());
        EXPECT_EQ(coordinator.selectedPage(), MainPage::overview);
        EXPECT_TRUE(coordinator.logEntries().empty());
        EXPECT_EQ(coordinator.uptimeClock().text(), "00:00:00");
        EXPECT_FALSE(coordinator.isEngineActive()) << "auto without accessibility";
        // Both files give the default settings, but they are not the same event: a missing file is
        // an ordinary first start and warns of nothing, while an unreadable one means that
        // settings were lost and has to be told.
        EXPECT_EQ(coordinator.startupWarning().has_value(), c.content.has_value());
    }
    std::filesystem::remove_all(folder);
}

// Hotkey-only counts as active without the accessibility permission, auto needs it, and paused is
// inactive whatever the permission. A new coordinator and store per row keep the mode of one row
// from being saved into the next.
TEST_F(CoordinatorWiringTest, TheEngineCountsAsActiveByModeAndTrust) {
    struct Case {
        TriggerMode mode;
        bool trusted;
        bool active;
    };
    const Case cases[] = {
        {TriggerMode::hotkeyOnly, false, true}, {TriggerMode::auto_, false, false},
        {TriggerMode::auto_, true, true},       {TriggerMode::paused, true, false},
        {TriggerMode::paused, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + (c.trusted ? " trusted" : " untrusted"));
        destroyCoordinator();
        AppConfig config = AppConfig::defaultConfig();
        config.triggerMode = c.mode;
        store = std::make_shared<FakeConfigStore>(config);
        initiallyTrusted = c.trusted;
        // The trust is known once the system answered the start's check.
        coordinator().start();
        EXPECT_EQ(coordinator().isEngineActive(), c.active);
    }
}

// The services behind reminders and the dictionary are asked once at start, so that the first
// capsule and every page already know them; a page asks the dictionary again, one ask at a time.
TEST_F(CoordinatorWiringTest, TheDesktopServicesAreAskedAtStart) {
    capabilities = std::make_unique<FakePlatformCapabilities>();
    dictionaryServer = true;
    int published = 0;
    QObject::connect(&coordinator(), &AppCoordinator::capabilitiesChanged, [&published] { ++published; });
    EXPECT_EQ(coordinator().dictionaryServiceState(), DictionaryServiceState::checking);
    // Building the coordinator may already have asked, so the count is cleared to show what
    // start() itself asks.
    capabilities->asks = 0;
    coordinator().start();
    EXPECT_GE(capabilities->asks, 1) << "reminders asked at start";
    ASSERT_EQ(dictionaryAsks, 1);
    coordinator().checkDictionaryService();
    EXPECT_EQ(dictionaryAsks, 1) << "one ask at a time";

    // The first answer settles the ask made at the start; after it each round asks again and must
    // keep the state just learnt in view instead of falling back to checking. Three rounds take
    // the number of asks from 1 to 4.
    const std::pair<DictionaryLookup::ServerState, DictionaryServiceState> answers[] = {
        {DictionaryLookup::ServerState::stopped, DictionaryServiceState::stopped},
        {DictionaryLookup::ServerState::running, DictionaryServiceState::running},
        {DictionaryLookup::ServerState::notInstalled, DictionaryServiceState::notInstalled},
    };
    int asks = 1;
    for (const auto& [server, state] : answers) {
        const int before = published;
        // The callback is taken out and the list emptied before it is called, so that after the
        // next ask back() is the new callback and an old one cannot be answered twice by accident.
        auto answer = std::move(dictionaryAnswers.back());
        dictionaryAnswers.clear();
        answer(server);
        EXPECT_EQ(coordinator().dictionaryServiceState(), state);
        EXPECT_EQ(published, before + 1);
        coordinator().checkDictionaryService();
        EXPECT_EQ(dictionaryAsks, ++asks);
        EXPECT_EQ(coordinator().dictionaryServiceState(), state) << "kept while asked again";
    }
    // The same answer again publishes nothing.
    const int before = published;
    // The fourth ask is answered with the state already known, so the page has nothing new to draw
    // and no signal is sent.
    dictionaryAnswers.back()(DictionaryLookup::ServerState::notInstalled);
    EXPECT_EQ(published, before);
}

// The start line tells the accessibility state the system gave; a system that answers later gets
// a line of its own with the answer, never a "not granted" said before it was asked.
TEST_F(CoordinatorWiringTest, TheStartLogSaysTheAccessibilityStateTheSystemGave) {
    const std::string started = "Glimmet " + AppCoordinator::appVersionString() + " started ";
    struct Case {
        bool trusted;
        bool answersLater;
        bool blocked;
        std::vector<std::string> lines;
    };
    // The rows pair what the system says with when it says it. An immediate answer goes into the
    // start line and adds no second one. A late answer leaves "asking" in the start line and then
    // gets its own line, in which a blocked session is named as unavailable instead of as a
    // refusal.
    const Case cases[] = {
        {true, false, false, {started + "(accessibility: granted)"}},
        {false, false, false, {started + "(accessibility: not granted)"}},
        {true, true, false, {started + "(accessibility: asking)", "Accessibility (AT-SPI): granted"}},
        {false, true, false, {started + "(accessibility: asking)", "Accessibility (AT-SPI): not granted"}},
        {false,
         true,
         true,
         {started + "(accessibility: asking)", "Accessibility (AT-SPI): unavailable in a Wayland session"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trusted ? "trusted" : "untrusted") + (c.answersLater ? ", later" : "") +
                     (c.blocked ? ", Wayland" : ""));
        destroyCoordinator();
        initiallyTrusted = c.trusted;
        coordinator();
        // The two switches live on the fake, so the coordinator has to be built before they can be
        // set and started only afterwards; start() is what asks.
        trust->answersLater = c.answersLater;
        trust->blocked = c.blocked;
        coordinator().start();
        // Called for the rows with an immediate answer as well. Their expected lists hold a single
        // line, so a repeated answer must not be logged again.
        trust->answer(c.trusted);
        std::vector<std::string> lines;
        for (const std::string& line : logLines()) {
            if (line.starts_with(started) || line.starts_with("Accessibility (AT-SPI)")) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(CoordinatorWiringTest, TrustGrantedWhileStartedStartsTheCaptureAgain) {
    initiallyTrusted = false;
    coordinator().start();
    EXPECT_EQ(capture->starts, 1);
    EXPECT_FALSE(coordinator().isEngineActive());
    EXPECT_TRUE(
        logged("Glimmet " + AppCoordinator::appVersionString() + " started (accessibility: not granted)"));
    EXPECT_TRUE(coordinator().permissionManager()->isPolling());

    // Nothing tells the coordinator about the grant; it finds out when it polls. One poll interval
    // later the capture is started a second time, without a stop in between, as the single stop
    // counted at the end shows.
    trust->trusted = true;
    scheduler->advance(PermissionManager::pollInterval);
    EXPECT_TRUE(logged("Accessibility permission granted — activating event monitor"));
    EXPECT_EQ(capture->starts, 2);
    EXPECT_TRUE(coordinator().isEngineActive());
    coordinator().stop();
    EXPECT_EQ(capture->stops, 1);
    EXPECT_FALSE(coordinator().isEngineActive());
}

TEST_F(CoordinatorWiringTest, TheCaptureReadsTheSettingsInForceAndDefaultsOnceTheCoordinatorIsGone) {
    setConfig([](AppConfig& c) { c.debounceMilliseconds = 77; });
    EXPECT_EQ(configProvider().debounceMilliseconds, 77);
    // The provider is copied because the capture could hold it longer than the coordinator lives.
    // Called after the coordinator is gone it has to return a plain default record instead of
    // reaching into a destroyed object.
    const auto provider = configProvider;
    destroyCoordinator();
    EXPECT_EQ(provider(), AppConfig::defaultConfig());
}

TEST_F(CoordinatorWiringTest, CaptureSettingsReachTheCaptureAndPausingClosesThePanels) {
    select();
    // Clipboard protection does not belong to the settings pushed to the capture, so nothing is
    // applied. A changed palette hotkey does, even where the label alone differs, and applying it
    // leaves the capsule on screen. Pausing is the edit that closes it and drops the plan.
    setConfig([](AppConfig& c) { c.clipboardProtectionEnabled = !c.clipboardProtectionEnabled; });
    EXPECT_TRUE(capture->applied.empty()) << "read at each capture";
    setConfig([](AppConfig& c) { c.paletteHotkey.displayLabel = "Ctrl+Alt+P"; });
    ASSERT_EQ(capture->applied.size(), 1u);
    EXPECT_TRUE(capsule().isVisible());

    coordinator().setTriggerMode(TriggerMode::paused);
    EXPECT_FALSE(capsule().isVisible());
    EXPECT_FALSE(coordinator().currentPlan().has_value());
    EXPECT_FALSE(coordinator().isEngineActive());
}

// The capsule is drawn ahead, and a sample's plan run, once the start is over: the session's first
// gesture drew it at its press, on the main thread while the gesture went on, and its release waited
// behind it. The palette and the network library still wait for the first press; a press before
// then draws the capsule itself, and a stopped or paused program draws nothing.
TEST_F(CoordinatorWiringTest, TheCapsuleIsDrawnAheadOnceTheStartIsOverAndThePaletteAfterTheFirstPress) {
    const auto recognizer = recognizeLanguages();
    const auto samplePlans = [&] { return samplePlansAsked(*recognizer); };
    coordinator().start();
    // Stops 1 ms before the start's turn, then steps onto it. Three things happen in that turn:
    // the capsule is drawn, one sample plan is run and the capture's connections are prepared.
    scheduler->advance(AppCoordinator::capsuleAheadDelay - 1ms);
    EXPECT_FALSE(capsule().hasPrewarmed()) << "not during the start-up's own work";
    EXPECT_EQ(capturePreparations, 0);
    scheduler->advance(1ms);
    EXPECT_TRUE(capsule().hasPrewarmed());
    EXPECT_EQ(samplePlans(), 1);
    EXPECT_EQ(capturePreparations, 1) << "the capture's connections and threads opened beside it";
    EXPECT_EQ(networkPreparations, 0) << "the tray at rest does without the network library";
    EXPECT_TRUE(palette->prewarmedChinese.empty()) << "nor the palette";
    ASSERT_TRUE(capture->callbacks.onGestureBegan);
    capture->callbacks.onGestureBegan();
    EXPECT_EQ(networkPreparations, 0) << "not beside the first capsule";
    // Two presses fall within one prewarm delay. The network and the palette are still prepared
    // once, and after the delay instead of during the press, so that they do not compete with the
    // capsule.
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_EQ(networkPreparations, 1) << "opened ahead once, after the first press";
    EXPECT_EQ(palette->prewarmedChinese.size(), 1u);

    // A press during the start-up draws it; the start's turn then adds nothing.
    destroyCoordinator();
    // The recogniser outlives the coordinator, so its record is cleared to count the sample plans
    // of this second run alone.
    recognizer->asked.clear();
    coordinator().start();
    capture->callbacks.onGestureBegan();
    EXPECT_TRUE(capsule().hasPrewarmed());
    EXPECT_EQ(samplePlans(), 1);
    scheduler->advance(AppCoordinator::capsuleAheadDelay);
    EXPECT_EQ(samplePlans(), 1);

    destroyCoordinator();
    coordinator().start();
    coordinator().stop();
    scheduler->advance(AppCoordinator::capsuleAheadDelay);
    capture->callbacks.onGestureBegan();
    scheduler->advance(1ms);
    EXPECT_FALSE(capsule().hasPrewarmed()) << "stopped";

    destroyCoordinator();
    setConfig([](AppConfig& config) { config.triggerMode = TriggerMode::paused; });
    coordinator().start();
    scheduler->advance(AppCoordinator::capsuleAheadDelay);
    EXPECT_FALSE(capsule().hasPrewarmed()) << "paused: no capsule to show";
    // The counter has not been reset since the beginning of the test. It still holds the one
    // preparation of the first run, so neither the early press nor the stopped or paused program
    // added another.
    EXPECT_EQ(capturePreparations, 1) << "nor a capture";
}

// With a desktop's thousands of fonts the capsule drawn with fonts not yet resolved matched them on
// the main thread; and an accessibility answer that came after the start's turn left the capsule to
// the first press. It is drawn ahead once its turn came, the fonts are resolved and a capsule can
// show, in whichever order these come, and only once.
TEST_F(CoordinatorWiringTest, TheCapsuleIsDrawnAheadOnceTheFontsAreResolvedAndACapsuleCanShow) {
    fontsResolvedLater = true;
    // The three conditions for drawing ahead. The test plays them in four different orders; in
    // each the capsule must stay undrawn before every step and be drawn by the last one, so none
    // of the conditions may be skipped or start the drawing by itself.
    enum class Step { turn, fonts, trust };
    const auto name = [](const std::vector<Step>& order) {
        std::string text;
        for (const Step step : order) {
            text += step == Step::turn ? "turn " : step == Step::fonts ? "fonts " : "trust ";
        }
        return text;
    };
    const std::vector<std::vector<Step>> orders = {{Step::turn, Step::fonts, Step::trust},
                                                   {Step::fonts, Step::turn, Step::trust},
                                                   {Step::turn, Step::trust, Step::fonts},
                                                   {Step::trust, Step::fonts, Step::turn}};
    for (const auto& order : orders) {
        SCOPED_TRACE(name(order));
        destroyCoordinator();
        fontResolutions.clear();
        // Starts without the permission and with an answer that comes later, so that the trust
        // step can be played at a chosen moment. In the orders where the start's turn passes
        // first, the drawing must be made up for when the missing condition arrives.
        initiallyTrusted = false;
        coordinator();
        trust->answersLater = true;
        coordinator().start();
        ASSERT_EQ(fontResolutions.size(), 1u) << "asked at the start";
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_FALSE(capsule().hasPrewarmed()) << "before step " << i;
            switch (order[i]) {
                case Step::turn:
                    scheduler->advance(AppCoordinator::capsuleAheadDelay);
                    break;
                case Step::fonts:
                    fontResolutions[0]();
                    break;
                case Step::trust:
                    trust->answer(true);
                    break;
            }
        }
        EXPECT_TRUE(capsule().hasPrewarmed());
        EXPECT_EQ(capturePreparations, 1);
        // Drawn once: the engine paused and active again draws nothing more.
        coordinator().setTriggerMode(TriggerMode::paused);
        coordinator().setTriggerMode(TriggerMode::auto_);
        EXPECT_EQ(capturePreparations, 1);
        capturePreparations = 0;
    }

    // A press before then draws it itself; the fonts' answer afterwards adds nothing.
    destroyCoordinator();
    // The waiting fonts hold back the start's turn but not a press: the person is about to need
    // the capsule, so it is drawn at once. When the fonts are reported afterwards, the turn that
    // was held back has nothing left to do.
    fontResolutions.clear();
    initiallyTrusted = true;
    coordinator().start();
    scheduler->advance(AppCoordinator::capsuleAheadDelay);
    EXPECT_FALSE(capsule().hasPrewarmed()) << "the fonts are not resolved yet";
    capture->callbacks.onGestureBegan();
    EXPECT_TRUE(capsule().hasPrewarmed());
    fontResolutions[0]();
    EXPECT_EQ(capturePreparations, 0) << "the press drew it";
}

// The capsule drawn ahead is a sample in the person's language, whether the start's turn or a press
// draws it: one in Chinese made an English capsule load and keep the CJK fonts (3 MiB of the heap).
TEST_F(CoordinatorWiringTest, TheCapsuleDrawnAheadIsInThePersonsLanguage) {
    for (const bool chinese : {false, true}) {
        for (const bool byAPress : {false, true}) {
            SCOPED_TRACE(std::string(chinese ? "Chinese" : "English") +
                         (byAPress ? ", a press" : ", the start"));
            destroyCoordinator();
            setConfig([chinese](AppConfig& config) { config.language = chinese ? "zh-Hans" : "en"; });
            std::vector<ActionBarPlan> laidOut;
            coordinator().start();
            // Connected after the start and before the drawing. The plan also changes when it is
            // emptied, so empty plans are filtered out and what remains is the sample that was
            // laid out, one per run.
            QObject::connect(&capsule().viewModel(), &ActionCapsuleViewModel::planChanged, [&] {
                if (!capsule().viewModel().plan().isEmpty()) {
                    laidOut.push_back(capsule().viewModel().plan());
                }
            });
            if (byAPress) {
                capture->callbacks.onGestureBegan();
            } else {
                scheduler->advance(AppCoordinator::capsuleAheadDelay);
            }
            ASSERT_EQ(laidOut.size(), 1u);
            EXPECT_EQ(laidOut[0], ActionCapsulePreviewModel::defaultSamplePlan(chinese));
        }
    }
}

// Building the palette again fell on the next hotkey's first frame: it stays built like the capsule,
// and is drawn ahead again after the next press (its pages may have gone meanwhile).
TEST_F(CoordinatorWiringTest, AfterAQuietWhileTheBubbleIsLetGoAndTheCapsuleAndThePaletteStay) {
    lazyPanels = true;
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    coordinator().start();
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    ASSERT_EQ(paletteBuilds, 1) << "drawn ahead after the first press";
    select();
    // Remembered to compare identities later: the same pointer after the quiet while means that
    // the window was kept and not rebuilt.
    FakeCapsulePanelWindow* const capsuleBuilt = capsuleWindow;
    // As a stream's first words open it.
    lazyBubble->show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
    ASSERT_EQ(bubbleBuilds, 1);
    // Three quiet whiles pass with the bubble and the capsule showing. The count has to begin at
    // the dismissal and not at the last use, so nothing may be let go here.
    scheduler->advance(quiet * 3);
    EXPECT_TRUE(lazyBubble->isBuilt()) << "never while it shows";
    EXPECT_TRUE(lazyPalette->isBuilt());

    coordinator().dismissFloatingUI(false);
    scheduler->advance(quiet - 1ms);
    EXPECT_TRUE(lazyBubble->isBuilt());
    EXPECT_EQ(memoryReleases, 0);
    // The millisecond that completes the quiet while after the dismissal. The bubble goes, the
    // heap's memory is released once, and the palette and the capsule's window stay.
    scheduler->advance(1ms);
    EXPECT_FALSE(lazyBubble->isBuilt());
    EXPECT_TRUE(lazyPalette->isBuilt()) << "building it again would cost the next opening";
    EXPECT_EQ(memoryReleases, 1) << "after the windows went";
    EXPECT_EQ(capsuleWindow, capsuleBuilt) << "rebuilding it would cost the next capsule's first frame";
    EXPECT_TRUE(capsule().hasPrewarmed());
    scheduler->advance(quiet * 3);
    EXPECT_EQ(memoryReleases, 1) << "once per quiet while";

    // The next press draws the same palette ahead again; an open palette is kept however long it
    // shows.
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    ASSERT_EQ(paletteBuilds, 1);
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u);
    capture->callbacks.onPaletteSelectionCaptured(capturedText("hello"), std::nullopt);
    ASSERT_TRUE(palette->showing);
    scheduler->advance(quiet * 3);
    EXPECT_TRUE(lazyPalette->isBuilt());
    // Closing the palette counts as the end of a use like the capsule's dismissal. A new quiet
    // while begins and ends in the second memory release.
    palette->dismiss(false);
    scheduler->advance(quiet);
    EXPECT_TRUE(lazyPalette->isBuilt());
    EXPECT_EQ(paletteBuilds, 1);
    EXPECT_EQ(bubbleBuilds, 1) << "nothing built that was not used";
    EXPECT_EQ(memoryReleases, 2);

    // After the stop a press prepares nothing and no further quiet while is counted, however long
    // the clock runs.
    coordinator().stop();
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay + quiet);
    EXPECT_EQ(memoryReleases, 2) << "stopped";
}

TEST_F(CoordinatorWiringTest, WhatStillRunsWithNothingShownKeepsTheWindowsUntilItEnds) {
    lazyPanels = true;
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    struct Case {
        const char* name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    // Both rows leave work going on with no window visible. Looking at visibility alone would
    // start the quiet while and take away what the work still needs, so the coordinator must also
    // ask whether something is running and whether the bubble owns an open window.
    const Case cases[] = {
        {"a polish replacing the selection",
         [&] {
             setConfig([](AppConfig& config) { config.ai.polish.autoReplaceEditable = true; });
             SelectionContext context = capturedText("some text");
             context.isEditable = true;
             select(context);
             coordinator().performAction(descriptorOf(ActionKind::polish), {});
             ASSERT_EQ(streams->runs.size(), 1u);
             EXPECT_EQ(streams->runs.back(), "replace polish natural");
             capsule().dismiss(false);
         },
         [&] { streams->hooks.runFinished(); }},
        {"a dialog the bubble opened",
         [&] {
             lazyBubble->show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
             bubble->ownedWindow = SelectionRect{10, 10, 200, 100};
             bubble->dismiss(false);
         },
         [&] { bubble->ownedWindow.reset(); }},
    };
    coordinator().start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->callbacks.onGestureBegan();
        scheduler->advance(AppCoordinator::palettePrewarmDelay);
        ASSERT_TRUE(lazyPalette->isBuilt());
        const int releases = memoryReleases;
        c.begin();
        // Guards the point of the test: if a panel were still visible, the windows would be kept
        // for that reason and the rest would prove nothing.
        ASSERT_FALSE(coordinator().isAnyFloatingPanelVisible());
        scheduler->advance(quiet * 3);
        EXPECT_TRUE(lazyPalette->isBuilt());
        EXPECT_EQ(memoryReleases, releases);
        c.end();
        scheduler->advance(quiet);
        EXPECT_TRUE(lazyPalette->isBuilt()) << "the palette stays built";
        EXPECT_FALSE(lazyBubble->isBuilt());
        EXPECT_EQ(memoryReleases, releases + 1);
    }
}

TEST_F(CoordinatorWiringTest, AfterTheStartThePagesGoOnceNothingShowsOrRuns) {
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    const auto startup = AppCoordinator::startupQuietWhile;
    struct Case {
        const char* name;
        // What holds the release at the start-up's quiet moment; empty: nothing.
        std::function<void()> hold;
        std::function<void()> letGo;
        // A floating window showed: its own release hands the pages back instead.
        bool floating = false;
    };
    // The rows differ in who holds the pages at the start-up's moment: nobody, a window of the
    // program, a floating window, or an action running after its window closed. The last two are
    // marked as floating since the release that follows a gesture then replaces the start-up's.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"the main window", [&] { coordinator().setMainWindowVisible(true); },
         [&] { coordinator().setMainWindowVisible(false); }},
        {"the tray's popover", [&] { coordinator().setPopoverVisible(true); },
         [&] { coordinator().setPopoverVisible(false); }},
        {"the capsule", [&] { select(); }, [&] { capsule().dismiss(false); }, true},
        {"an action still running",
         [&] {
             select();
             coordinator().performAction(descriptorOf(ActionKind::polish), {});
             ASSERT_EQ(streams->runs.size(), 1u);
             capsule().dismiss(false);
         },
         [&] { streams->hooks.runFinished(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyCoordinator();
        pageReleases = 0;
        memoryReleases = 0;
        // With the automatic check on, its request would hold the pages too and shift the moments
        // measured here.
        setConfig([](AppConfig& config) { config.autoCheckUpdates = false; });
        coordinator().start();
        if (c.hold) {
            c.hold();
        }
        scheduler->advance(startup - 1ms);
        EXPECT_EQ(pageReleases, 0);
        scheduler->advance(1ms);
        if (c.hold) {
            EXPECT_EQ(pageReleases, 0) << "held";
            scheduler->advance(quiet * 3);
            EXPECT_EQ(pageReleases, 0) << "held";
            c.letGo();
            // A floating window's pages stay for the reading's while after the windows went.
            scheduler->advance(c.floating ? AppCoordinator::usedPagesQuietWhile : quiet);
        }
        EXPECT_EQ(pageReleases, 1);
        EXPECT_EQ(memoryReleases, 1) << "the heap's free pages too";
        scheduler->advance(quiet * 10);
        // Without a floating window the start-up hands its pages back a second time at its end,
        // which makes two. A gesture has taken the start-up's releases over, so in those rows it
        // stays at one.
        EXPECT_EQ(pageReleases, c.floating ? 1 : 2)
            << (c.floating ? "once" : "once more at the start-up's end, then no more");
        coordinator().stop();
    }
}

// A plan after a quiet while read its code and the language recogniser's tables back from their
// files: a sample's plan reads them at the press, while the gesture goes on, at the first press and
// at the first after each quiet while.
TEST_F(CoordinatorWiringTest, APressBeforeWhichThePlansPagesMayHaveGoneRunsASamplePlan) {
    const auto recognizer = recognizeLanguages();
    const auto samplePlans = [&] { return samplePlansAsked(*recognizer); };
    coordinator().start();
    // One second is still before the start's own turn to draw ahead, so the first sample plan
    // counted below comes from the press.
    scheduler->advance(1s);
    EXPECT_EQ(samplePlans(), 0) << "nothing at the start";
    capture->callbacks.onGestureBegan();
    EXPECT_EQ(samplePlans(), 1);
    capture->callbacks.onGestureBegan();
    // A real selection also asks the recogniser, but its text does not begin like a sample, so the
    // count stays at 1. After the quiet while the plan's pages may have gone, and the next press
    // runs a second sample.
    select(capturedText("Wo ist die Bücherei heute?"));
    EXPECT_EQ(samplePlans(), 1) << "once until the pages may have gone";
    coordinator().dismissFloatingUI(false);
    scheduler->advance(AppCoordinator::floatingWindowsQuietWhile);
    capture->callbacks.onGestureBegan();
    EXPECT_EQ(samplePlans(), 2);
}

// What the start-up ran does not run again: its release takes the program's own code too. A release
// after use keeps it, as the next gesture runs through it.
TEST_F(CoordinatorWiringTest, TheStartUpsReleaseTakesTheProgramsCodeAndLaterOnesKeepIt) {
    startUpReleaseApart = true;
    setConfig([](AppConfig& config) { config.autoCheckUpdates = false; });
    coordinator().start();
    // With the separate service present the two kinds of release can be told apart. The start-up's
    // goes to startUpPageReleases alone; the one after the gesture goes to pageReleases alone, a
    // reading's while after the dismissal.
    scheduler->advance(AppCoordinator::startupQuietWhile);
    EXPECT_EQ(startUpPageReleases, 1);
    EXPECT_EQ(pageReleases, 0);

    pressAndDismiss();
    scheduler->advance(AppCoordinator::usedPagesQuietWhile);
    EXPECT_EQ(pageReleases, 1);
    EXPECT_EQ(startUpPageReleases, 1);
}

// The start-up's pages go as soon as its own work is over, and what the automatic update check read
// goes once the check has answered; after a press the floating windows' release hands the pages
// back instead, keeping the code the gestures run.
TEST_F(CoordinatorWiringTest, TheStartUpsPagesGoAtOnceAndTheUpdateChecksOnceItAnswered) {
    startUpReleaseApart = true;
    testsupport::ScriptedHttpServer feed;
    checkUpdatesAt(feed);
    // Checks first that the automatic request is really waiting. If it had not been due, the
    // release expected afterwards could come for another reason and the test would pass without
    // having tested anything.
    const auto answerCheck = [&] {
        ASSERT_EQ(updateQueue->pendingCount(), 1u) << "the automatic check runs";
        answerUpdateCheck();
    };
    const auto checkDelay = UpdateManager::deferredCheckDelay;
    for (const bool pressBetween : {false, true}) {
        SCOPED_TRACE(pressBetween ? "a press between the two" : "nothing between the two");
        destroyCoordinator();
        // A check that answered is not due again at the next start.
        store = std::make_shared<FakeConfigStore>(AppConfig::defaultConfig());
        startUpPageReleases = 0;
        pageReleases = 0;
        feed.enqueue(currentRelease());
        coordinator().start();
        scheduler->advance(AppCoordinator::startupQuietWhile - 1ms);
        EXPECT_EQ(startUpPageReleases, 0);
        scheduler->advance(1ms);
        EXPECT_EQ(startUpPageReleases, 1) << "the start-up's own work is over";
        if (pressBetween) {
            pressAndDismiss();
        }

        // Brings the clock to the moment of the automatic check, counted from the start, since
        // startupQuietWhile has already passed. The request is then left unanswered for a whole
        // quiet while before it gets its reply.
        scheduler->advance(checkDelay - AppCoordinator::startupQuietWhile);
        // A slow feed: the floating windows were let go before its answer.
        scheduler->advance(AppCoordinator::floatingWindowsQuietWhile);
        answerCheck();
        scheduler->advance(AppCoordinator::updateCheckQuietWhile - 1ms);
        EXPECT_EQ(startUpPageReleases, 1);
        scheduler->advance(1ms);
        // Without a press the check's end brings a second start-up release, making 2. With a press
        // in between the count stays at 1, because from the first gesture on the releases are
        // those that keep the program's code.
        EXPECT_EQ(startUpPageReleases, pressBetween ? 1 : 2) << "what the check read";
        scheduler->advance(AppCoordinator::floatingWindowsQuietWhile * 10);
        EXPECT_EQ(startUpPageReleases, pressBetween ? 1 : 2) << "no more";
        coordinator().stop();
    }
}

// What held the pages as the floating windows went holds them only until it is over.
TEST_F(CoordinatorWiringTest, PagesHeldAsTheFloatingWindowsWentGoOnceWhatHeldThemIsOver) {
    startUpReleaseApart = true;
    testsupport::ScriptedHttpServer feed;
    checkUpdatesAt(feed);
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> letGo;
    };
    // In both rows the hold begins after the floating windows were dismissed, so it is in place
    // when their release falls due. The release must be put off and tried again, not dropped.
    const Case cases[] = {
        {"an update check",
         [&] {
             feed.enqueue(currentRelease());
             coordinator().updateManager().checkForUpdates(true);
             ASSERT_TRUE(coordinator().updateManager().isBusy());
         },
         [&] { answerUpdateCheck(); }},
        {"the tray's menu", [&] { coordinator().setPopoverVisible(true); },
         [&] { coordinator().setPopoverVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyCoordinator();
        pageReleases = 0;
        setConfig([](AppConfig& config) { config.autoCheckUpdates = false; });
        coordinator().start();
        scheduler->advance(AppCoordinator::startupQuietWhile);
        pressAndDismiss();
        c.hold();
        // Goes past the moment of the release by a whole quiet while. The attempts made meanwhile
        // find the pages still held and release nothing.
        scheduler->advance(AppCoordinator::usedPagesQuietWhile + quiet);
        EXPECT_EQ(pageReleases, 0) << "held";
        c.letGo();
        scheduler->advance(quiet);
        EXPECT_EQ(pageReleases, 1) << "once it is over";
        scheduler->advance(quiet * 5);
        EXPECT_EQ(pageReleases, 1);
        coordinator().stop();
    }
}

// A press while the pages wait for the tray's menu holds them to its own quiet while: the wait's
// next try would drop what the press has just read back.
TEST_F(CoordinatorWiringTest, APressWhilePagesWaitForTheMenuHoldsThemToItsOwnQuietWhile) {
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    setConfig([](AppConfig& config) { config.autoCheckUpdates = false; });
    coordinator().start();
    scheduler->advance(AppCoordinator::startupQuietWhile);
    pressAndDismiss();
    coordinator().setPopoverVisible(true);
    // Stops half a quiet while after the release was first put off, so its next attempt lies half
    // a quiet while ahead when the menu closes. The press that follows has to cancel that attempt,
    // or it would fall inside the press's own while.
    scheduler->advance(AppCoordinator::usedPagesQuietWhile + quiet / 2);
    coordinator().setPopoverVisible(false);
    // Clears what the start-up released, so that the count below belongs to the second press.
    pageReleases = 0;

    pressAndDismiss();
    scheduler->advance(AppCoordinator::usedPagesQuietWhile - 1ms);
    EXPECT_EQ(pageReleases, 0) << "the menu's wait tried again meanwhile";
    scheduler->advance(1ms);
    EXPECT_EQ(pageReleases, 1) << "the press's own quiet while";
    scheduler->advance(quiet * 5);
    EXPECT_EQ(pageReleases, 1);
}

// Someone reading what they selected for a minute between gestures keeps the pages the gestures read.
TEST_F(CoordinatorWiringTest,
       AfterAPressThePagesGoAReadingsWhileAfterTheFloatingWindowsAndNotAtTheStartUpsMoment) {
    lazyPanels = true;
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    const auto reading = AppCoordinator::usedPagesQuietWhile;
    setConfig([](AppConfig& config) { config.autoCheckUpdates = false; });
    coordinator().start();
    // The press comes one second before the start-up's release. From then on the release belongs
    // to the gesture: it does not happen at the start-up's moment, nor while the capsule shows,
    // however long that is.
    scheduler->advance(AppCoordinator::startupQuietWhile - 1s);
    capture->callbacks.onGestureBegan();
    select();
    scheduler->advance(reading);
    EXPECT_EQ(pageReleases, 0) << "the capsule shows";
    coordinator().dismissFloatingUI(false);
    // Two delays run from the same dismissal. After the shorter one the floating windows and heap
    // memory go; the pages, and with them the drawn capsule, wait for the longer one.
    scheduler->advance(quiet);
    EXPECT_EQ(memoryReleases, 1) << "the floating windows went";
    EXPECT_EQ(pageReleases, 0);
    EXPECT_TRUE(capsule().hasPrewarmed());

    // A press within the while counts it again from its own dismissal.
    scheduler->advance((reading - quiet) / 2);
    pressAndDismiss();
    scheduler->advance(reading - 1ms);
    EXPECT_EQ(pageReleases, 0);
    scheduler->advance(1ms);
    EXPECT_EQ(pageReleases, 1);
    EXPECT_TRUE(lazyPalette->isBuilt()) << "kept, drawn ahead again after the next press";
    EXPECT_FALSE(capsule().hasPrewarmed()) << "its drawing's pages went";
    FakeCapsulePanelWindow* const capsuleBuilt = capsuleWindow;

    // Windows let go while the main window shows keep their pages: its pages would come straight back.
    coordinator().setMainWindowVisible(true);
    capture->callbacks.onGestureBegan();
    EXPECT_TRUE(capsule().hasPrewarmed()) << "drawn ahead again at the next press, while the gesture goes on";
    EXPECT_EQ(capsuleWindow, capsuleBuilt) << "the same window";
    scheduler->advance(reading);
    EXPECT_TRUE(lazyPalette->isBuilt()) << "the palette stays";
    EXPECT_EQ(pageReleases, 1);
    EXPECT_TRUE(capsule().hasPrewarmed());
}

TEST_F(CoordinatorWiringTest, AClosedMainWindowsConnectionsGoOnceTheLastActionsWereKeptTheirWhile) {
    // The time for which connections are kept after an action ends, so that a next action finds
    // them open. Closing the main window may end the network helper, but not before this time has
    // passed.
    const auto kept = AppCoordinator::actionConnectionsKeptWarm;
    setConfig([](AppConfig& config) {
        config.autoCheckUpdates = false;
        config.ai.polish.autoReplaceEditable = true;
    });
    coordinator().start();
    // Shows the window, hides it and then asks for the release, in the order in which closing a
    // window leads to it. The release decides by itself whether to act now, later or not at all.
    const auto closeMainWindow = [&] {
        coordinator().setMainWindowVisible(true);
        coordinator().setMainWindowVisible(false);
        coordinator().releaseNetworkAfterMainWindow();
    };
    // A polish replacing the selection: its request runs with nothing shown until it finishes.
    const auto beginAction = [&] {
        SelectionContext context = capturedText("some text");
        context.isEditable = true;
        select(context);
        coordinator().performAction(descriptorOf(ActionKind::polish), {});
        ASSERT_EQ(streams->runs.back(), "replace polish natural");
        capsule().dismiss(false);
    };

    closeMainWindow();
    scheduler->runPosted();
    EXPECT_EQ(networkHelperEnds, 1) << "no action ran: at once";

    beginAction();
    streams->hooks.runFinished();
    // The action ended 30 s before the window closes, and the time kept counts from the action's
    // end. After kept − 30 s − 1 ms nothing has happened yet, and 1 ms later the helper ends.
    scheduler->advance(30s);
    closeMainWindow();
    scheduler->advance(kept - 30s - 1ms);
    EXPECT_EQ(networkHelperEnds, 1) << "the action's connections are kept their while";
    scheduler->advance(1ms);
    EXPECT_EQ(networkHelperEnds, 2);

    closeMainWindow();
    // Reopening the window before the wait is over calls the pending end off; it does not come
    // later by itself, even after twice the time.
    coordinator().setMainWindowVisible(true);
    scheduler->advance(kept * 2);
    EXPECT_EQ(networkHelperEnds, 2) << "shown again first";
    coordinator().setMainWindowVisible(false);

    // The window closes while the request is still running. The waiting time has to start when the
    // request finishes and not when the window closed, or a long answer could lose its connection
    // midway.
    beginAction();
    closeMainWindow();
    scheduler->advance(kept + kept / 2);
    EXPECT_EQ(networkHelperEnds, 2) << "the action still runs";
    streams->hooks.runFinished();
    scheduler->advance(kept - 1ms);
    EXPECT_EQ(networkHelperEnds, 2) << "kept their while from its end";
    scheduler->advance(1ms);
    EXPECT_EQ(networkHelperEnds, 3);

    // The last action's time is over, so the close alone would end the helper at once, as in the
    // first step. The press makes the difference: the network is in use for the action it may lead
    // to, and the count stays at 3.
    scheduler->advance(kept);
    capture->callbacks.onGestureBegan();
    closeMainWindow();
    scheduler->advance(kept * 2);
    EXPECT_EQ(networkHelperEnds, 3) << "a press opened the network for what it begins";
}

// MARK: - Visibility

TEST_F(CoordinatorWiringTest, DismissingWithNothingShownDoesNothing) {
    // The request to give the focus back changes nothing here. With no panel up, neither the
    // panels nor the window nor the capture may be told of a dismissal, since a capture informed
    // of one could take it for a change of state.
    coordinator();
    coordinator().dismissFloatingUI(true);
    EXPECT_TRUE(capture->panelVisibility.empty());
    EXPECT_TRUE(bubble->dismissals.empty());
    EXPECT_TRUE(palette->dismissals.empty());
    EXPECT_TRUE(capsuleWindow->log.empty());
}

TEST_F(CoordinatorWiringTest, AKeyPressIsIgnoredWhileThePaletteShowsAndOtherReasonsClose) {
    select();
    // Set directly on the fake, so that the capsule and the palette show together, a state the
    // ordinary opening would avoid. A key is then meant for the palette and closes neither; a
    // click outside closes both, without giving the focus back.
    palette->showing = true;
    EXPECT_TRUE(capture->callbacks.isPanelVisible());
    capture->callbacks.onDismissRequested(DismissReason::keyDown);
    EXPECT_TRUE(capsule().isVisible());
    EXPECT_TRUE(palette->dismissals.empty());

    capture->callbacks.onDismissRequested(DismissReason::outsideClick);
    EXPECT_FALSE(capsule().isVisible());
    EXPECT_EQ(palette->dismissals, std::vector{false});
    EXPECT_FALSE(capture->panelVisibility.empty());
    EXPECT_FALSE(capture->panelVisibility.back());
    EXPECT_TRUE(coordinator().currentContext().has_value()) << "a dismissal keeps the selection";
    EXPECT_FALSE(coordinator().currentPlan().has_value());
}

TEST_F(CoordinatorWiringTest, PointsInsideAShowingPanelCount) {
    select();
    const SelectionRect frame = capsule().panelFrame();
    // Two points inside the capsule's corner and two points to its left. The palette is then
    // tested the same way, so the answer must combine the frames of whatever is showing.
    EXPECT_TRUE(capture->callbacks.isPointInsidePanel({frame.x + 2, frame.y + 2}));
    EXPECT_FALSE(capture->callbacks.isPointInsidePanel({frame.x - 2, frame.y}));
    palette->showing = true;
    EXPECT_TRUE(
        capture->callbacks.isPointInsidePanel({palette->currentFrame.x + 5, palette->currentFrame.y + 5}));
}

// The bubble's language menu may reach past it and "Save PNG…" opens a dialog: clicks there are no
// clicks outside, keys and the wheel are meant for them, and the bubble stays while they are up.
TEST_F(CoordinatorWiringTest, TheBubblesMenusAndDialogsBelongToItAndTakeKeysAndTheWheel) {
    select();
    bubble->showing = true;
    // The menu's rectangle lies 10 points below the bubble: it starts 120 under the bubble's
    // origin and is 110 high. The tested point is therefore outside the bubble's own frame and can
    // count as inside only through the owned window.
    const SelectionRect menu{bubble->currentFrame.x, bubble->currentFrame.y - 120, 160, 110};
    const ScreenPoint onMenu{menu.x + 10, menu.y + 10};
    EXPECT_FALSE(capture->callbacks.isPointInsidePanel(onMenu));
    bubble->ownedWindow = menu;
    EXPECT_TRUE(capture->callbacks.isPointInsidePanel(onMenu));
    EXPECT_FALSE(capture->callbacks.isPointInsidePanel({menu.x + 200, menu.y + 10}));

    // A click elsewhere closes the menu (or leaves the dialog), and the focus going back to the
    // other program as a dialog closes is reported as one too.
    const std::size_t dismissals = bubble->dismissals.size();
    // All three reasons that would otherwise close the bubble are refused while it owns a window,
    // and no dismissal is even attempted. The last part removes that window and shows that the
    // same key then closes the bubble.
    for (const DismissReason reason :
         {DismissReason::keyDown, DismissReason::scroll, DismissReason::outsideClick}) {
        capture->callbacks.onDismissRequested(reason);
        EXPECT_TRUE(bubble->showing) << rawValue(reason);
    }
    EXPECT_EQ(bubble->dismissals.size(), dismissals);

    bubble->ownedWindow.reset();
    bubble->showing = true;
    capture->callbacks.onDismissRequested(DismissReason::keyDown);
    EXPECT_FALSE(bubble->showing) << "without one, a key closes the bubble";
}

TEST_F(CoordinatorWiringTest, FrontmostChangesArePublishedOnlyWhileThePopoverOrTheRulesPageShows) {
    int published = 0;
    QObject::connect(&coordinator(), &AppCoordinator::frontmostAppChanged, [&] { ++published; });
    // The change is remembered at once but not shown to anyone, as no page displays it. When the
    // rules page or the popover opens, the newest value is published in one step.
    capture->callbacks.onFrontmostAppChanged(std::string("org.example.one"), std::string("One"));
    EXPECT_EQ(coordinator().frontmostBundleID(), std::nullopt);
    coordinator().setMainWindowVisible(true);
    EXPECT_EQ(coordinator().frontmostBundleID(), std::nullopt) << "overview page";
    coordinator().setSelectedPage(MainPage::rules);
    EXPECT_EQ(coordinator().frontmostBundleID(), "org.example.one");
    capture->callbacks.onFrontmostAppChanged(std::string("org.example.two"), std::string("Two"));
    EXPECT_EQ(coordinator().frontmostAppName(), "Two");
    coordinator().setMainWindowVisible(false);
    capture->callbacks.onFrontmostAppChanged(std::string("org.example.three"), std::nullopt);
    EXPECT_EQ(coordinator().frontmostBundleID(), "org.example.two");
    coordinator().setPopoverVisible(true);
    EXPECT_EQ(coordinator().frontmostBundleID(), "org.example.three");
    EXPECT_EQ(coordinator().frontmostAppName(), std::nullopt);
    // The three publications are the opening of the rules page with the first program, the change
    // to the second while that page showed, and the opening of the popover, which catches up with
    // the third. The change made while everything was hidden sent no signal by itself.
    EXPECT_EQ(published, 3);
}

TEST_F(CoordinatorWiringTest, LogsArePublishedAtMostOncePerRefreshPeriod) {
    int refreshes = 0;
    QObject::connect(&coordinator(), &AppCoordinator::logEntriesChanged, [&] { ++refreshes; });
    coordinator().logRing().append(MemoryLogRing::LogLevel::info, MemoryLogRing::LogCategory::engine,
                                   "hidden");
    coordinator().noteLogsChanged();
    scheduler->advance(1s);
    EXPECT_EQ(refreshes, 0) << "nobody sees the logs page";

    coordinator().setMainWindowVisible(true);
    coordinator().setSelectedPage(MainPage::logs);
    // Opening the logs page publishes at once, since a line was written while it was hidden.
    // Further lines are then gathered per period.
    EXPECT_EQ(refreshes, 1);
    for (int i = 0; i < 20; ++i) {
        coordinator().logRing().append(MemoryLogRing::LogLevel::info, MemoryLogRing::LogCategory::engine,
                                       "line " + std::to_string(i));
        coordinator().noteLogsChanged();
        scheduler->advance(10ms);
    }
    // 200 ms of appends: one refresh at 150 ms, the next due at 350 ms.
    EXPECT_EQ(refreshes, 2);
    scheduler->advance(150ms);
    EXPECT_EQ(refreshes, 3);
    // The list is newest first, so the front is the last of the twenty lines. The quiet second
    // that follows brings no further refresh, as nothing was appended.
    EXPECT_EQ(coordinator().logEntries().front().message, "line 19");
    scheduler->advance(1s);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(CoordinatorWiringTest, ClipboardRestoresCountAndArePublishedWhileSomethingShows) {
    coordinator();
    // Two sets of numbers are involved: the live ones count at once, while the published ones are
    // renewed when something is there to show them. The first restore leaves 1 live and 0
    // published; after the second, with the popover open, 2 are published, of which 1 succeeded.
    capture->callbacks.onClipboardRestoreRecorded(true);
    EXPECT_EQ(coordinator().liveMetrics().clipboardRestoreTotalCount, 1);
    EXPECT_EQ(coordinator().runtimeMetrics().clipboardRestoreTotalCount, 0);
    coordinator().setPopoverVisible(true);
    capture->callbacks.onClipboardRestoreRecorded(false);
    EXPECT_EQ(coordinator().runtimeMetrics().clipboardRestoreTotalCount, 2);
    EXPECT_EQ(coordinator().runtimeMetrics().clipboardRestoreSuccessCount, 1);
}

// MARK: - From a selection to the capsule

TEST_F(CoordinatorWiringTest, AnEmptyPlanChangesNothing) {
    // An action is left running and the bubble is up before the second selection comes. Its plan
    // is empty because all built-in and custom actions are switched off. An empty plan has to be
    // recognised before anything is cancelled, closed or counted, so each of these is checked to
    // be as before.
    const SelectionContext first = select();
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    bubble->showing = true;
    setConfig([](AppConfig& c) {
        for (auto& preference : c.actionOrder) {
            preference.enabled = false;
        }
        c.customActions.clear();
    });
    const auto triggers = coordinator().liveMetrics().todayTriggerCount;
    select(capturedText("another"));
    EXPECT_EQ(coordinator().currentContext()->id, first.id);
    EXPECT_TRUE(capsule().isVisible());
    EXPECT_TRUE(bubble->showing);
    EXPECT_TRUE(coordinator().isExecuting());
    EXPECT_EQ(coordinator().liveMetrics().todayTriggerCount, triggers);
}

// The second capsule takes over the first one's window. The generation rises by one, so timers of
// the first presentation can be told from the second, but the window's log holds no "out", which a
// close would have left.
TEST_F(CoordinatorWiringTest, TwoSelectionsInARowMoveTheCapsuleAndCountTwoTriggers) {
    select(capturedText("hello", SelectionRect{300, 400, 60, 18}));
    const SelectionRect firstFrame = capsule().panelFrame();
    const auto generation = capsule().presentationGeneration();
    const SelectionContext second = select(capturedText("world", SelectionRect{900, 200, 60, 18}));
    EXPECT_TRUE(capsule().isVisible());
    EXPECT_NE(capsule().panelFrame(), firstFrame);
    EXPECT_EQ(capsule().presentationGeneration(), generation + 1) << "moved, not closed and reopened";
    EXPECT_EQ(std::ranges::count(capsuleWindow->log, "out"), 0);
    EXPECT_EQ(coordinator().liveMetrics().todayTriggerCount, 2);
    EXPECT_EQ(coordinator().currentContext()->id, second.id);
}

TEST_F(CoordinatorWiringTest, TheAnchorFallsBackToTheMouseAndThenThePointer) {
    // Without a selection rectangle the mouse position recorded with the capture is used, and
    // without that too the pointer's present position. The first anchor is 1 wide and starts at
    // 600, so its centre is 600.5; the pointer stands at 800. The two frames must lie clearly
    // apart to show that different anchors were used.
    SelectionContext atMouse = capturedText("hello", std::nullopt);
    atMouse.mouseLocation = SelectionRect{600, 300, 1, 1};
    select(atMouse);
    const SelectionRect mouseFrame = capsule().panelFrame();
    SelectionContext nowhere = capturedText("hello", std::nullopt);
    select(nowhere);
    const SelectionRect pointerFrame = capsule().panelFrame();
    // Centred over the anchor: the 1 × 1 mouse rectangle, then the 2 × 18 one around the pointer.
    EXPECT_NEAR(mouseFrame.x + mouseFrame.width / 2, 600.5, 1);
    EXPECT_NEAR(pointerFrame.x + pointerFrame.width / 2, mouse.x, 1);
    EXPECT_GT(std::abs(mouseFrame.x - pointerFrame.x), 100);
}

// Strict comparison, so rectangles that merely touch do not count as overlapping: with one
// spanning 0 to 10 and the other 10 to 20, the test 10 < 10 fails. A panel may therefore sit
// directly against the line.
bool overlaps(const SelectionRect& a, const SelectionRect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// xterm gives no selection rectangle: the pointer anchors the capsule and the bubble, and the
// pointer may sit at the top, the middle or the bottom of the selected line. Neither panel may
// cover that line, in the middle of the screen or at any of its edges.
TEST_F(CoordinatorWiringTest, PanelsAtThePointerNeverCoverItsLine) {
    constexpr double screenHeight = 900;
    constexpr double lineHeight = 18;
    struct Pointer {
        const char* where;
        double x;
        double y;  // from the top of the screen, as the input events give it
    };
    const Pointer pointers[] = {{"middle", 700, 450},        {"top edge", 700, 14},
                                {"bottom edge", 700, 886},   {"left edge", 3, 450},
                                {"right edge", 1437, 450},   {"top-left", 4, 6},
                                {"bottom-right", 1436, 894}, {"below the top", 700, 60}};
    struct Bubble {
        double width;
        double height;
    };
    const Bubble bubbles[] = {{360, 136}, {420, 260}};
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    executor->answer = ActionExecutionResult::showBubble(content);
    for (const Pointer& pointer : pointers) {
        // The pointer at the top, in the middle and at the bottom of its line.
        for (const double offset : {0.0, lineHeight / 2, lineHeight}) {
            SCOPED_TRACE(std::string(pointer.where) + " " + std::to_string(offset));
            // Event coordinates run down from the top and panel frames up from the bottom. For the
            // pointer at 450 in the middle of its line the offset is 9, so the line begins 441
            // from the top; turned over, its lower edge is 900 − 441 − 18 = 441 and it spans 441
            // to 459.
            const double lineTop = pointer.y - offset;
            const SelectionRect line{0, screenHeight - lineTop - lineHeight, 1440, lineHeight};
            // As the capture delivers a double-click in xterm.
            SelectionContext context = capturedText("selected", std::nullopt);
            // The click's anchor serves as mouse position and as selection rectangle. The
            // coordinator thus has a rectangle, but one that says nothing about where in the line
            // the pointer was, which is why its height has to allow for all three offsets.
            context.mouseLocation = SelectionCoordinator::clickAnchor({pointer.x, pointer.y}, screenHeight);
            context.selectionRect = context.mouseLocation;
            mouse = {pointer.x, screenHeight - pointer.y};
            select(context);
            ASSERT_TRUE(capsule().isVisible());
            EXPECT_FALSE(overlaps(capsule().panelFrame(), line)) << capsule().panelFrame().y;

            // Marked as closed so that the result opens the bubble and records a new anchor; a
            // bubble that is showing would be updated in place and leave the anchor of an earlier
            // round at the end of the list.
            bubble->showing = false;
            coordinator().performAction(descriptorOf(ActionKind::math), {});
            // Two anchors are collected for the same pointer: one with the capsule still up, which
            // has to be avoided as well, and one after it was dismissed. Both must lead to a place
            // off the line.
            const BubbleAnchor besideCapsule = bubble->anchors.back();
            bubble->showing = false;
            capsule().dismiss(false);
            coordinator().presentResultBubble(content, context);
            const BubbleAnchor alone = bubble->anchors.back();
            for (const Bubble& size : bubbles) {
                for (const BubbleAnchor& anchor : {besideCapsule, alone}) {
                    // The fake bubble does not place itself, so the program's placement is
                    // computed here from the recorded anchor for a small and a large bubble. The
                    // large one is the harder case near the edges, where it may have to change
                    // sides.
                    const SelectionRect frame =
                        BubblePlacement::compute(size.width, size.height, size.height, anchor,
                                                 screens->screens(), screens->mainScreenIndex())
                            .frame;
                    EXPECT_FALSE(overlaps(frame, line)) << size.height << " at " << frame.y;
                }
            }
        }
    }
}

TEST_F(CoordinatorWiringTest, ANewSelectionCancelsTheRunningActionAndClosesTheBubble) {
    select();
    // Leaves the copy action open, so that there is something to cancel. Its answer is delivered
    // after the new selection has arrived; by then it must change neither the button, nor the log,
    // nor the capsule of the new selection.
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    bubble->showing = true;
    bubble->dismissals.clear();
    select(capturedText("next"));
    EXPECT_EQ(bubble->dismissals, std::vector{false});
    EXPECT_FALSE(coordinator().isExecuting());
    executor->complete(ActionExecutionResult::failure("late"));
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::idle) << "a late result is dropped";
    EXPECT_FALSE(logged("Action copy failed in 0ms: late"));
    EXPECT_TRUE(capsule().isVisible());
    EXPECT_EQ(coordinator().currentContext()->text, "next");
}

TEST_F(CoordinatorWiringTest, EnrichmentIsMatchedByIdentity) {
    // A misspelt word in an editable field, so that suggestions arriving later can add an action.
    // The enrichment is a copy of the selection and keeps its id, by which it is recognised.
    SelectionContext misspelt = capturedText("helo");
    misspelt.isEditable = true;
    const SelectionContext first = select(misspelt);
    const ActionBarPlan before = *coordinator().currentPlan();
    SelectionContext enriched = first;
    enriched.spellingSuggestions = {"hello", "help"};
    capture->callbacks.onContextEnriched(enriched);
    EXPECT_EQ(coordinator().currentContext()->spellingSuggestions, enriched.spellingSuggestions);
    EXPECT_NE(*coordinator().currentPlan(), before) << "the spelling action joins the plan";
    EXPECT_EQ(capsule().viewModel().plan(), *coordinator().currentPlan());

    const SelectionContext second = select(capturedText("world"));
    // The same enrichment again, now that another selection is current. Its id no longer matches,
    // and applying it would put the old words back.
    capture->callbacks.onContextEnriched(enriched);
    EXPECT_EQ(coordinator().currentContext()->id, second.id) << "stale enrichment";

    // This time the id does match, but neither the capsule nor the bubble shows any more. There is
    // nothing left to enrich, and the closed selection must not come back to life through a late
    // answer.
    SelectionContext late = second;
    late.isEditable = true;
    capsule().dismiss(false);
    bubble->showing = false;
    capture->callbacks.onContextEnriched(late);
    EXPECT_FALSE(coordinator().currentContext().has_value()) << "closed: nothing to enrich";
}

// A selection shown from PRIMARY ahead of its program's bus answer: the answer joins it in place
// (its actions; its place only where the capsule would cover the selection), or takes it away.
TEST_F(CoordinatorWiringTest, ASelectionShownAheadTakesItsAnswerInPlaceOrGoes) {
    // Three things may happen to a selection already on screen. An answer with a slightly
    // different box changes the plan and leaves the capsule where it is; a box that lies under the
    // capsule moves it; a withdrawal closes it and forgets the selection, provided the id is that
    // of the selection shown.
    const SelectionContext shown = select(capturedText("hello world", SelectionRect{300, 400, 80, 18}));
    ASSERT_TRUE(capsule().isVisible());
    const SelectionRect placed = capsule().panelFrame();
    const ActionBarPlan before = *coordinator().currentPlan();

    SelectionContext joined = shown;
    joined.isEditable = true;
    joined.selectionRect = SelectionRect{296, 401, 90, 16};  // the words' own box, a little apart
    capture->callbacks.onContextEnriched(joined);
    EXPECT_NE(*coordinator().currentPlan(), before) << "Replace and Cut join the plan";
    EXPECT_EQ(capsule().viewModel().plan(), *coordinator().currentPlan());
    EXPECT_EQ(capsule().panelFrame().y, placed.y) << "moved though it covers nothing";

    // The words' box lies where the capsule shows: it moves beside them.
    joined.selectionRect = SelectionRect{placed.x, placed.y, placed.width, placed.height};
    capture->callbacks.onContextEnriched(joined);
    EXPECT_NE(capsule().panelFrame().y, placed.y);

    capture->callbacks.onSelectionWithdrawn(Uuid::random());
    EXPECT_TRUE(capsule().isVisible()) << "another selection's withdrawal";
    capture->callbacks.onSelectionWithdrawn(shown.id);
    EXPECT_FALSE(capsule().isVisible());
    EXPECT_FALSE(coordinator().currentContext().has_value());
}

// Ids in the order of allActions(), which makes it possible to ask for an action by name without
// caring where in the bar it stands.
std::vector<std::string> planIDs(const ActionBarPlan& plan) {
    std::vector<std::string> ids;
    for (const ActionDescriptor& action : plan.allActions()) {
        ids.push_back(action.id);
    }
    return ids;
}

bool plans(const ActionBarPlan& plan, std::string_view id) {
    // Kept in a local so that the search and end() refer to the same vector. The ids are compared
    // whole, so a custom action has to be given with its "custom:" prefix.
    const std::vector<std::string> ids = planIDs(plan);
    return std::ranges::find(ids, id) != ids.end();
}

// The translate button names the language the translator will take this text to, as the detector
// sees it: a Spanish text, already in the target language, goes to the secondary one.
TEST_F(CoordinatorWiringTest, TheTranslateButtonNamesTheLanguageTheTextGoesTo) {
    const auto recognizer = std::make_shared<FakeLanguageRecognizer>();
    detector = std::make_shared<LanguageDetector>(recognizer);
    // With Spanish as the target and English as the secondary language, German text goes to
    // Spanish, but Spanish text would be translated into itself and so goes to English. The
    // recogniser's scripted answer decides; the sample sentences do not.
    setConfig([](AppConfig& config) {
        config.translate.targetLanguage = "es";
        config.translate.secondaryLanguage = "en";
    });
    const auto translateTitle = [this] {
        // The actions are copied into a local because the search result points into them. "none"
        // is returned when the action is absent, so the test then fails with a readable text
        // instead of following end().
        const std::vector<ActionDescriptor> all = coordinator().currentPlan()->allActions();
        const auto found = std::ranges::find(all, std::string("translate"), &ActionDescriptor::id);
        return found != all.end() ? found->title : std::string("none");
    };
    recognizer->answer = "de";
    select(capturedText("Wo ist die Bücherei heute?"));
    EXPECT_EQ(translateTitle(), "译为西班牙文");
    recognizer->answer = "es";
    select(capturedText("¿Dónde está la biblioteca hoy?"));
    EXPECT_EQ(translateTitle(), "译为英文");
    // The title is made when a plan is built, so a new selection is needed to see it in the new
    // language.
    setConfig([](AppConfig& config) { config.language = "en"; });
    select(capturedText("¿Dónde está la biblioteca hoy?"));
    EXPECT_EQ(translateTitle(), "To English");
}

TEST_F(CoordinatorWiringTest, ActionsWhoseBackendIsMissingAreNotOfferedUntilItAnswers) {
    // Set before setConfig() builds the coordinator. Missing abilities affect the plan alone: the
    // settings keep the custom action and the enabled flag, so that they work again once the
    // backend is there.
    capabilities = std::make_unique<FakePlatformCapabilities>();
    capabilities->missing = {Capability::reminders, Capability::appleScript, Capability::shortcuts};
    CustomActionConfig script;
    script.id = "note";
    script.name = "Note";
    script.executionKind = CustomActionExecutionKind::appleScript;
    setConfig([&script](AppConfig& config) { config.customActions = {script}; });
    select(capturedText("Buy milk tomorrow"));
    EXPECT_FALSE(plans(*coordinator().currentPlan(), "reminders"));
    EXPECT_FALSE(plans(*coordinator().currentPlan(), "custom:note"));
    EXPECT_EQ(coordinator().config().customActions, std::vector{script}) << "its settings are kept";
    EXPECT_TRUE(coordinator().config().isActionEnabled(ActionKind::reminders));

    // The desktop's task lists began to answer: the capsule on screen gets the button.
    capabilities->setSupported(Capability::reminders, true);
    EXPECT_TRUE(plans(*coordinator().currentPlan(), "reminders"));
    EXPECT_EQ(capsule().viewModel().plan(), *coordinator().currentPlan());
    EXPECT_FALSE(plans(*coordinator().currentPlan(), "custom:note"));

    // Reminders turned off in the settings: the desktop is not even asked.
    setConfig([](AppConfig& config) {
        for (ActionPreference& entry : config.actionOrder) {
            if (entry.id == ActionKind::reminders) {
                entry.enabled = false;
            }
        }
    });
    // Counts the questions asked for one plan. Reminders, switched off just before, must not be
    // among the three, as asking the desktop for something that cannot be offered would be wasted
    // work during a gesture.
    capabilities->asks = 0;
    select(capturedText("Buy bread"));
    EXPECT_EQ(capabilities->asks, 3) << "the two script kinds and the on-device translation engine";
}

// On-device translation is offered only where its engine is installed; another engine is a service
// asked when used, and always offered.
TEST_F(CoordinatorWiringTest, OnDeviceTranslationIsOfferedOnlyWhereItsEngineIsInstalled) {
    // Three stages: the local engine chosen but missing, so no translate action; another engine
    // chosen, so the action is there although the local one is still missing; and the local engine
    // chosen and installed. The answer thus depends on the chosen engine and the ability together.
    capabilities = std::make_unique<FakePlatformCapabilities>();
    capabilities->missing = {Capability::onDeviceTranslation};
    setConfig([](AppConfig& config) { config.translate.engine = TranslationEngine::apertium; });
    select(capturedText("Where is the library today?"));
    EXPECT_FALSE(plans(*coordinator().currentPlan(), "translate"));
    EXPECT_FALSE(coordinator().actionAvailability().translate);
    EXPECT_TRUE(coordinator().config().isActionEnabled(ActionKind::translate)) << "its settings are kept";

    setConfig([](AppConfig& config) { config.translate.engine = TranslationEngine::deepL; });
    select(capturedText("Where is the library today?"));
    EXPECT_TRUE(plans(*coordinator().currentPlan(), "translate"));

    // Cleared directly on the fake, which announces nothing, so a new selection has to follow
    // before the plan can be expected to show it.
    capabilities->missing.clear();
    setConfig([](AppConfig& config) { config.translate.engine = TranslationEngine::apertium; });
    select(capturedText("Where is the library today?"));
    EXPECT_TRUE(plans(*coordinator().currentPlan(), "translate"));
}

TEST_F(CoordinatorWiringTest, EnrichmentWhileOnlyTheBubbleShowsEnablesItsReplacement) {
    const SelectionContext first = select();
    // With the bubble up, dismissing the capsule keeps the selection, since the bubble's buttons
    // still act on it. When the program then reports that the text is editable, there is no
    // capsule to refill, but the bubble has to learn that it may replace.
    bubble->showing = true;
    capsule().dismiss(false);
    ASSERT_TRUE(coordinator().currentContext().has_value()) << "kept for the bubble";
    SelectionContext enriched = first;
    enriched.isEditable = true;
    capture->callbacks.onContextEnriched(enriched);
    EXPECT_EQ(bubble->canReplaceCalls, std::vector{true});
    EXPECT_TRUE(coordinator().currentContext()->isEditable);
}

// MARK: - Action dispatch

TEST_F(CoordinatorWiringTest, ShiftAndOptionChooseTheRoad) {
    // An extra target is added next to the default ones, and its mode answers inside the program.
    // Rows choose it by its id in the payload; "nobody" names no target and falls back to the
    // active one, which is not handled by the streamed road.
    AskAITargetConfig inlineTarget = AppConfig::defaultConfig().ai.activeAskAITarget();
    inlineTarget.id = "inline-one";
    inlineTarget.launchMode = AskAILaunchMode::inlineAPI;
    setConfig([&](AppConfig& c) { c.ai.askAI.targets.push_back(inlineTarget); });
    struct Case {
        const char* name;
        ActionDescriptor descriptor;
        ActionModifierState modifiers;
        bool editable;
        bool autoReplace;
        std::string stream;  // empty: the executor runs
    };
    // Shift sends an action to its executor. For polish the option key reverses the automatic
    // replacement: on an editable text, option without the setting replaces, and so does the
    // setting without option, while both together show the result in the bubble. A read-only text
    // is shown in any case. An unknown style becomes natural, and the language " ja " is trimmed.
    const Case cases[] = {
        {"translate",
         descriptorOf(ActionKind::translate, " ja "),
         {},
         false,
         false,
         "translate translate ja"},
        {"shift translate", descriptorOf(ActionKind::translate), ActionModifierState::shift, false, false,
         ""},
        {"ask inline",
         descriptorOf(ActionKind::askAI, "inline-one"),
         {},
         false,
         false,
         "ask askAI inline-one"},
        {"shift ask", descriptorOf(ActionKind::askAI, "inline-one"), ActionModifierState::shift, false, false,
         ""},
        {"ask web", descriptorOf(ActionKind::askAI, "nobody"), {}, false, false, ""},
        {"polish", descriptorOf(ActionKind::polish, "concise"), {}, false, false, "polish polish concise"},
        {"polish bad style",
         descriptorOf(ActionKind::polish, "shouty"),
         {},
         false,
         false,
         "polish polish natural"},
        {"option polish editable", descriptorOf(ActionKind::polish), ActionModifierState::option, true, false,
         "replace polish natural"},
        {"option polish auto", descriptorOf(ActionKind::polish), ActionModifierState::option, true, true,
         "polish polish natural"},
        {"auto polish", descriptorOf(ActionKind::polish), {}, true, true, "replace polish natural"},
        {"option polish read-only", descriptorOf(ActionKind::polish), ActionModifierState::option, false,
         false, "polish polish natural"},
        {"shift polish", descriptorOf(ActionKind::polish), ActionModifierState::shift, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig([&](AppConfig& config) { config.ai.polish.autoReplaceEditable = c.autoReplace; });
        SelectionContext context = capturedText("some text");
        context.isEditable = c.editable;
        select(context);
        // Both records are cleared after the selection and before the action, so each row sees
        // what its own click caused. The two must exclude each other: either a stream ran or the
        // executor got the request.
        streams->runs.clear();
        executor->requests.clear();
        executor->answer = ActionExecutionResult::success("ok", false);
        coordinator().performAction(c.descriptor, c.modifiers);
        if (c.stream.empty()) {
            EXPECT_TRUE(streams->runs.empty());
            ASSERT_EQ(executor->requests.size(), 1u);
            EXPECT_EQ(executor->requests.front().modifiers, c.modifiers);
        } else {
            EXPECT_EQ(streams->runs, std::vector{c.stream});
            EXPECT_TRUE(executor->requests.empty());
        }
    }
}

TEST_F(CoordinatorWiringTest, AskAIFallsBackToTheActiveTarget) {
    coordinator();
    const auto active = coordinator().config().ai.activeAskAITarget();
    EXPECT_EQ(coordinator().resolveAskAITarget(descriptorOf(ActionKind::askAI)).id, active.id);
    // An id that is no longer in the settings is treated like no id at all. For translation a
    // payload of nothing but white space likewise means that no language was asked for, so the
    // settings decide.
    EXPECT_EQ(coordinator().resolveAskAITarget(descriptorOf(ActionKind::askAI, "missing")).id, active.id);
    EXPECT_EQ(AppCoordinator::explicitTargetLanguage(descriptorOf(ActionKind::translate, " \n")),
              std::nullopt);
}

TEST_F(CoordinatorWiringTest, ASuccessClosesTheCapsule280msLaterUnlessANewActionCame) {
    select();
    // Five milliseconds pass between the selection and the click. The logged 42 ms must not
    // contain them, as the time is counted from the action's start.
    scheduler->advance(5ms);
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::loading);
    scheduler->advance(42ms);
    executor->complete(ActionExecutionResult::success("Copied"));
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::success);
    EXPECT_TRUE(logged("Action copy completed in 42ms"));
    scheduler->advance(279ms);
    EXPECT_TRUE(capsule().isVisible());
    scheduler->advance(1ms);
    EXPECT_FALSE(capsule().isVisible());

    select();
    executor->answer = ActionExecutionResult::success("Copied");
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    // Steps 100 ms into the 280 ms after a success, then begins a second action that stays open.
    // The close scheduled by the first would otherwise take the capsule away from under the
    // running one.
    scheduler->advance(100ms);
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::search), {});
    scheduler->advance(1s);
    EXPECT_TRUE(capsule().isVisible()) << "the new action cancelled the close";
}

TEST_F(CoordinatorWiringTest, AFailureMarkReturnsToIdleAfter700ms) {
    select();
    // A failure carries two texts, one for the person and one for the log. The log line has to use
    // the second, so that details left out of it do not end up in the log.
    executor->answer = ActionExecutionResult::failure("No link", "No link (redacted)");
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::failure);
    EXPECT_TRUE(logged("Action copy failed in 0ms: No link (redacted)"));
    scheduler->advance(699ms);
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::failure);
    scheduler->advance(1ms);
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::idle);
    EXPECT_TRUE(capsule().isVisible());
}

// A Remind that failed showed no reason: its button went as the failure told the program there was
// no list. A failure the executor wants said in the bubble opens it with the reason, beside the mark.
TEST_F(CoordinatorWiringTest, AFailureMeantForTheBubbleIsSaidThere) {
    // The failure asks to be shown in the bubble and gives it a title. The mark on the button is
    // set as well, so the two ways do not replace each other. A failure without this request is
    // told by the mark alone.
    select();
    executor->answer = ActionExecutionResult::failure("No task list yet").inBubble("Reminders");
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    EXPECT_EQ(stateOf(ActionKind::copy), FeedbackState::failure);
    ASSERT_EQ(bubble->shown.size(), 1u);
    EXPECT_EQ(bubble->shown[0].kind, BubbleContentKind::info);
    EXPECT_EQ(bubble->shown[0].title, "Reminders");
    EXPECT_EQ(bubble->shown[0].errorMessage, "No task list yet");

    // A failure the mark speaks for opens nothing.
    bubble->shown.clear();
    executor->answer = ActionExecutionResult::failure("No link");
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    EXPECT_TRUE(bubble->shown.empty());
}

// Ask AI's one target, a desktop program, with the interface in English.
void useDesktopAITarget(AppConfig& config, std::string name, std::string bundleIdentifier = {}) {
    // The target is appended to the list and not made the active one; the tests choose it by
    // giving "desk" as the action's payload. Leaving out the bundle identifier gives a target
    // known by its name alone.
    config.language = "en";
    AskAITargetConfig target;
    target.id = "desk";
    target.name = std::move(name);
    target.launchMode = AskAILaunchMode::desktopApp;
    target.bundleIdentifier = std::move(bundleIdentifier);
    config.ai.askAI.targets.push_back(target);
}

// Ask AI's hand-off to a desktop program brings that program forward, which closes the capsule:
// the run goes on, and a failure it ends in reaches the person on the desktop, as nothing of ours
// shows any more. What the person called off, or a new selection replaced, shows nothing.
TEST_F(CoordinatorWiringTest, AHandOffsFailureAfterItsProgramCameForwardIsToldOnTheDesktop) {
    // What happens between the click and the hand-off's end. The program coming forward closes the
    // capsule but is part of the plan; a key or a new selection is the person's doing and ends the
    // run.
    enum class Meanwhile { nothing, programInFront, personPressesAKey, programInFrontThenNewSelection };
    const std::string refused =
        "Nothing was typed into XTerm: nothing shows that Ctrl+V pastes where its focus is";
    const std::string notInFront = "The window of XTerm could not be brought forward";
    const std::string notFound =
        "XTerm was not found: check its program on the AI Assistant page, or choose another AI target";
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        ActionExecutionResult result;
        std::vector<std::string> notified;
        // The run's log line, when the run counted.
        std::optional<std::string> logLine;
        bool capsuleShows;
    };
    // Read the rows as a rule: a desktop notification appears when the run failed, its program had
    // come forward and the person did not call it off. With the capsule still showing, its mark is
    // enough. A run that was called off leaves no log line either, while success after coming
    // forward is logged and not notified.
    const std::vector<Case> cases{
        {"typed",
         Meanwhile::programInFront,
         ActionExecutionResult::success("Brought the text to XTerm"),
         {},
         "Action askAI completed in 40ms",
         false},
        {"refused",
         Meanwhile::programInFront,
         ActionExecutionResult::failure(refused).withNotice(),
         {refused},
         "Action askAI failed in 40ms: " + refused,
         false},
        {"lost the front again",
         Meanwhile::programInFront,
         ActionExecutionResult::failure(notInFront),
         {notInFront},
         "Action askAI failed in 40ms: " + notInFront,
         false},
        {"never in front",
         Meanwhile::nothing,
         ActionExecutionResult::failure(notInFront),
         {},
         "Action askAI failed in 40ms: " + notInFront,
         true},
        {"not installed",
         Meanwhile::nothing,
         ActionExecutionResult::failure(notFound),
         {},
         "Action askAI failed in 40ms: " + notFound,
         true},
        {"called off by a key",
         Meanwhile::personPressesAKey,
         ActionExecutionResult::failure(refused).withNotice(),
         {},
         std::nullopt,
         false},
        {"a new selection came",
         Meanwhile::programInFrontThenNewSelection,
         ActionExecutionResult::failure(refused).withNotice(),
         {},
         std::nullopt,
         true},
    };
    std::vector<std::string> notified;
    coordinator().onDesktopNotification = [&](const std::string& text) { notified.push_back(text); };
    setConfig([](AppConfig& config) { useDesktopAITarget(config, "XTerm"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notified.clear();
        // Cleared so that a line written for an earlier row, which may have the same text, cannot
        // satisfy this one.
        coordinator().logRing().clear();
        select();
        executor->answer.reset();
        coordinator().performAction(descriptorOf(ActionKind::askAI, "desk"), {});
        scheduler->advance(40ms);
        switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::programInFront:
                capture->callbacks.onAnotherApplicationInFront();
                break;
            case Meanwhile::personPressesAKey:
                capture->callbacks.onDismissRequested(DismissReason::keyDown);
                break;
            case Meanwhile::programInFrontThenNewSelection:
                capture->callbacks.onAnotherApplicationInFront();
                select();
                break;
        }
        EXPECT_EQ(capsule().isVisible(), c.meanwhile == Meanwhile::nothing ||
                                             c.meanwhile == Meanwhile::programInFrontThenNewSelection);
        executor->complete(c.result);
        // Leaves time for a successful result's delayed close and for a failure mark to fade, so
        // that the final visibility is the settled one.
        scheduler->advance(1s);
        EXPECT_EQ(notified, c.notified);
        const auto lines = logLines();
        const bool ranLogged = std::ranges::any_of(
            lines, [](const std::string& line) { return line.starts_with("Action askAI"); });
        EXPECT_EQ(ranLogged, c.logLine.has_value());
        if (c.logLine) {
            EXPECT_TRUE(logged(*c.logLine));
        }
        EXPECT_EQ(capsule().isVisible(), c.capsuleShows);
        coordinator().dismissFloatingUI(false);
    }

    // Another program taking the front while any other action runs calls that action off.
    notified.clear();
    select();
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    capture->callbacks.onAnotherApplicationInFront();
    EXPECT_FALSE(capsule().isVisible());
    executor->complete(ActionExecutionResult::failure("No link"));
    EXPECT_FALSE(logged("Action copy failed in 0ms: No link"));
    EXPECT_TRUE(notified.empty());
}

// The ask-AI executor and its hand-off as the program has them, over a desktop of fakes: the
// program is running, and its message field takes Ctrl+V.
class CoordinatorHandOffTest : public CoordinatorWiringTest {
  protected:
    // Process numbers of the two programs on the fake desktop. The editor is where the person
    // selected the text, and the AI program runs already, so the hand-off has to bring it forward
    // and not launch it.
    static constexpr std::int32_t aiPID = 500;
    static constexpr std::int32_t editorPID = 42;

    // Replaces the scripted executor of the base fixture with the real one for Ask AI. The body
    // runs after the members below are made, so it may refer to them, and before the coordinator
    // is built, so the table and the cancel callback still reach it.
    CoordinatorHandOffTest() {
        auto table = std::make_shared<ExecutorTable>();
        table->add(
            std::make_unique<AskAIExecutor>(chat, worker, *scheduler, *clipboard, *haptic, opener, handOff));
        ask = static_cast<AskAIExecutor*>(table->executorFor(ActionKind::askAI));
        executors = table;
        // Without this callback the coordinator could drop the result of a hand-off but not stop
        // its remaining steps, and the key press would still follow.
        cancelHandOffs = [this] { ask->cancel(); };
        catalogue.entries.push_back(DesktopEntry{"claude-desktop", "Claude", {}, "claude", "claude-desktop"});
        workspace.addApplication(editorPID, "org.gnome.texteditor");
        workspace.frontmostPID = editorPID;
        workspace.addApplication(aiPID, "claude-desktop");
        WindowDescription window;
        window.ownerPID = aiPID;
        window.ownerName = "Claude";
        window.number = 7;
        workspace.windows->push_back(window);
        bus.programs[aiPID] = {"text", ProcessFacts{{.gtkOrQt = true, .chromiumEngine = true}, {"claude"}}};
        // Text that belongs to the person. The hand-off sends its prompt through the clipboard and
        // has to put this back, which each row of the test checks.
        clipboard->items = {ClipboardItem{{"text/plain;charset=utf-8", "user's own"}}};
    }
    // The members below are destroyed before those of the base class, and the base owns the
    // coordinator. As the coordinator reaches the executor and the hand-off, which refer to these
    // members, it has to be taken down here while they still exist.
    ~CoordinatorHandOffTest() override { destroyCoordinator(); }

    std::string clipboardText() {
        return ClipboardSnapshotter::readPlainText(*clipboard->beginReading({})).value_or("");
    }

    // Declared in the order of their use: the members from here to the hand-off are built from the
    // ones above them, and most hold references to those. Moving one up would hand out a reference
    // to an object not yet constructed.
    test::FakeAIChatService chat;
    ManualSerialQueue worker;
    FakeURLOpener opener;
    FakeApplicationCatalogue catalogue;
    FakeDesktopAppLauncher launcher;
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys{keyboard};
    InlineSerialQueue clipboardQueue;
    ClipboardReader clipboardReader{clipboardQueue, *scheduler};
    ClipboardSnapshotter snapshotter{*clipboard, keys, *scheduler, clipboardReader};
    TransientPaste transientPaste{*clipboard, snapshotter, keys, *scheduler};
    ProgramsOnTheBus bus;
    InlineSerialQueue busQueue;
    // Reads where the keyboard focus is through the fake bus, on a queue that runs its work
    // inline, so the answer is there without a further step in the test.
    KeyTargetReader keyTargets{bus, busQueue, *scheduler};
    DesktopAIHandOff handOff{
        {catalogue, launcher, workspace, keys, *clipboard, transientPaste, *scheduler, *haptic, keyTargets}};
    AskAIExecutor* ask = nullptr;
};

// Once the person called the hand-off off, nothing of it reaches the AI program: no key, no
// prompt on the clipboard, nothing shown. Its own program coming forward calls nothing off.
TEST_F(CoordinatorHandOffTest, ThePersonCallingTheHandOffOffStopsItBeforeAnyKey) {
    enum class Meanwhile { escape, click, newSelection, programInFront, programInFrontThenNewSelection };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool typed;
    };
    const Case cases[] = {
        {"Escape", Meanwhile::escape, false},
        {"a click elsewhere", Meanwhile::click, false},
        {"a new selection", Meanwhile::newSelection, false},
        {"its program came forward", Meanwhile::programInFront, true},
        {"its program came forward, then a new selection", Meanwhile::programInFrontThenNewSelection, false},
    };
    std::vector<std::string> notified;
    coordinator().onDesktopNotification = [&](const std::string& text) { notified.push_back(text); };
    setConfig(
        [](AppConfig& config) { useDesktopAITarget(config, "Claude", "com.anthropic.claudefordesktop"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notified.clear();
        keyboard.posted.clear();
        coordinator().logRing().clear();
        // A row in which keys were typed may leave another program in front, so the starting state
        // is restored for each.
        workspace.frontmostPID = editorPID;
        select();
        const int writesBefore = clipboard->writes;
        coordinator().performAction(descriptorOf(ActionKind::askAI, "desk"), {});
        // Within the settle delay: the program was asked forward, nothing is written or typed yet.
        scheduler->advance(DesktopAIHandOff::settleRunning - 40ms);
        switch (c.meanwhile) {
            case Meanwhile::escape:
                capture->callbacks.onDismissRequested(DismissReason::keyDown);
                break;
            case Meanwhile::click:
                capture->callbacks.onDismissRequested(DismissReason::outsideClick);
                break;
            case Meanwhile::newSelection:
                select();
                break;
            case Meanwhile::programInFront:
                capture->callbacks.onAnotherApplicationInFront();
                break;
            case Meanwhile::programInFrontThenNewSelection:
                capture->callbacks.onAnotherApplicationInFront();
                select();
                break;
        }
        // Long enough for the remaining settle delay, the paste and the return of the clipboard.
        // In the rows that were called off it shows that no step was merely late.
        scheduler->advance(5s);
        EXPECT_EQ(handOff.pendingCount(), 0u);
        EXPECT_EQ(clipboardText(), "user's own");
        EXPECT_TRUE(notified.empty());
        EXPECT_TRUE(bubble->shown.empty());
        if (c.typed) {
            EXPECT_EQ(keyboard.posted, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{9, 0x100}}));
            EXPECT_GT(clipboard->writes, writesBefore) << "the prompt went through the clipboard";
        } else {
            // The text on the clipboard alone would not prove that nothing was written, as a write
            // could have been taken back since. The unchanged write count excludes that too.
            EXPECT_TRUE(keyboard.posted.empty());
            EXPECT_EQ(clipboard->writes, writesBefore);
        }
        const auto lines = logLines();
        EXPECT_EQ(std::ranges::any_of(
                      lines,
                      [](const std::string& line) { return line.starts_with("Action askAI completed in "); }),
                  c.typed);
        coordinator().dismissFloatingUI(false);
    }
}

TEST_F(CoordinatorWiringTest, ElapsedTimeIgnoresWallClockSteps) {
    select();
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    // Sets the wall clock back three hours in the middle of the action. The logged 15 ms show that
    // durations come from a clock that such a step does not affect; with the wall clock the result
    // would be negative.
    scheduler->stepWallClock(-3 * 3600.0);
    scheduler->advance(15ms);
    executor->complete(ActionExecutionResult::success("ok", false));
    EXPECT_TRUE(logged("Action copy completed in 15ms"));
}

TEST_F(CoordinatorWiringTest, ATranslationIsCopiedWhenTheInlineBubbleIsOff) {
    // With the bubble switched off a translation has nowhere to be read, so it is put on the
    // clipboard and the capsule closes.
    setConfig([](AppConfig& c) { c.translate.showInlineBubble = false; });
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.bodyText = "你好";
    struct Case {
        std::string body;
        int writes;
    };
    // The second row returns an empty translation. It must not wipe what the person has on the
    // clipboard, so there is no write and no haptic tap: over both rows the tap count is 1.
    for (const Case& c : {Case{"你好", 1}, Case{"", 0}}) {
        SCOPED_TRACE(c.body);
        clipboard->writes = 0;
        select();
        content.bodyText = c.body;
        executor->answer = ActionExecutionResult::showBubble(content);
        coordinator().performAction(descriptorOf(ActionKind::translate), {});
        EXPECT_EQ(clipboard->writes, c.writes);
        if (c.writes > 0) {
            EXPECT_EQ(clipboard->items.at(0).at(0).second, c.body);
        }
        EXPECT_TRUE(bubble->shown.empty());
        EXPECT_FALSE(capsule().isVisible());
    }
    EXPECT_EQ(haptic->count, 1);
}

TEST_F(CoordinatorWiringTest, TheBubbleIsAnchoredAtTheCapsuleAndTheSelectionOrElseTheSelection) {
    const SelectionContext context = select();
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    executor->answer = ActionExecutionResult::showBubble(content);
    coordinator().performAction(descriptorOf(ActionKind::math), {});
    ASSERT_EQ(bubble->anchors.size(), 1u);
    // Placed beside both, it covers neither the capsule nor what was selected.
    EXPECT_EQ(bubble->anchors.front(), BubbleAnchor(*context.selectionRect, capsule().panelFrame()));
    EXPECT_TRUE(logged("Action math rendered bubble in 0ms"));

    // The second result arrives while the bubble shows. It is filled into the open bubble and adds
    // no new anchor, so the bubble does not jump.
    coordinator().performAction(descriptorOf(ActionKind::math), {});
    EXPECT_EQ(bubble->updated.size(), 1u) << "a showing bubble is updated in place";

    // A bubble that has to take the capsule's place sends the capsule away.
    ASSERT_TRUE(bubble->handlers.onCapsuleInTheWay);
    bubble->handlers.onCapsuleInTheWay();
    scheduler->advance(std::chrono::seconds(1));
    EXPECT_FALSE(capsule().isVisible());
    EXPECT_TRUE(coordinator().currentContext().has_value()) << "the bubble still acts on the selection";

    bubble->showing = false;
    coordinator().presentResultBubble(content, context);
    EXPECT_EQ(bubble->anchors.back(), BubbleAnchor(*context.selectionRect));
}

TEST_F(CoordinatorWiringTest, AReplacementGoesToTheFreshestCopyOfTheSelection) {
    // The action starts with a selection not yet known to be editable, and the enrichment arrives
    // while it runs. The replacement has to use the current copy and not the one the request began
    // with, or it would be refused as read-only.
    const SelectionContext context = select();
    SelectionContext enriched = context;
    enriched.isEditable = true;
    executor->answer.reset();
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    capture->callbacks.onContextEnriched(enriched);
    executor->complete(ActionExecutionResult::replaceSelection("HELLO", "Replaced"));
    ASSERT_EQ(replacer->replaced.size(), 1u);
    EXPECT_EQ(replacer->replaced.front().first, "HELLO");
    EXPECT_TRUE(replacer->replaced.front().second.isEditable);
    EXPECT_TRUE(logged("Action copy replaced selection in 0ms"));
}

TEST_F(CoordinatorWiringTest, AnActionWithoutARoadWarnsAndLeavesTheButton) {
    // Terminal is missing from the scripted executor's kinds. Translate is among them, yet a plain
    // click takes the streamed road, and without the streaming service it is refused as well
    // instead of falling back on the executor. In both cases the button must not stay in its
    // loading state.
    withStreams = false;
    select();
    coordinator().performAction(descriptorOf(ActionKind::terminal), {});
    coordinator().performAction(descriptorOf(ActionKind::translate), {});
    EXPECT_EQ(logLines(MemoryLogRing::LogLevel::warning),
              (std::vector<std::string>{"No executor registered for terminal",
                                        "No executor registered for translate"}));
    EXPECT_EQ(stateOf(ActionKind::translate), FeedbackState::idle);
    EXPECT_TRUE(executor->requests.empty());
}

// No selection has been made, so there is nothing to act on. The click is dropped before the
// executor is looked up, which is why not even a warning appears.
TEST_F(CoordinatorWiringTest, AClickWithoutASelectionIsIgnored) {
    coordinator().performAction(descriptorOf(ActionKind::copy), {});
    EXPECT_TRUE(executor->requests.empty());
    EXPECT_TRUE(logLines(MemoryLogRing::LogLevel::warning).empty());
}

TEST_F(CoordinatorWiringTest, StopClosesEverythingAndForgetsTheSelection) {
    // Started, so that the permission polling is running and has to be ended too. The bubble is
    // invalidated and not just dismissed, as it must not be used again after the stop.
    coordinator().start();
    select();
    bubble->showing = true;
    coordinator().stop();
    EXPECT_FALSE(capsule().isVisible());
    EXPECT_EQ(bubble->invalidations, 1);
    EXPECT_FALSE(coordinator().currentContext().has_value());
    EXPECT_FALSE(coordinator().currentPlan().has_value());
    EXPECT_FALSE(coordinator().permissionManager()->isPolling());
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lastLines(AppCoordinator& coordinator, std::size_t count) {
    const auto entries = coordinator.logRing().entries();
    std::vector<std::string> lines;
    // Sizes are unsigned, so the comparison comes before the subtraction: with 3 entries and a
    // count of 5 the loop starts at 0 and returns all three, with 10 entries and a count of 1 it
    // starts at 9.
    for (std::size_t i = entries.size() > count ? entries.size() - count : 0; i < entries.size(); ++i) {
        lines.push_back(entries[i].message);
    }
    return lines;
}

// MARK: - Timed pause

TEST_F(CoordinatorWiringTest, APauseOfZeroMinutesLastsOneAndSpeaksTheInterfaceLanguage) {
    // The second language code is written in unusual case and must still give the Chinese text.
    // Zero minutes are raised to one: the pause still holds at 59 s and ends at 60 s, in the
    // notice, the log and the behaviour alike.
    for (const auto& [language, notice] :
         {std::pair{"en", "Paused for 1 min"}, std::pair{"ZH-hans", "已临时暂停 1 分钟"}}) {
        SCOPED_TRACE(language);
        destroyCoordinator();
        AppConfig config = AppConfig::defaultConfig();
        config.language = language;
        store = std::make_shared<FakeConfigStore>(config);
        coordinator().pauseTemporarily(0);
        EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused);
        EXPECT_TRUE(logged("Temporarily paused Glimmet for 1 minute(s)"));
        EXPECT_EQ(coordinator().noticeMessage(), notice);
        scheduler->advance(59s);
        EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused);
        scheduler->advance(1s);
        EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::auto_);
    }
}

TEST_F(CoordinatorWiringTest, ASecondPauseReplacesTheFirstAndResumesTheModeBefore) {
    // The first pause would end at 5 min. The second begins at 1 min and lasts until 11 min. At 6
    // min the first time is past and the program is still paused. At 11 min the mode from before
    // the first pause returns: the second one must not take "paused", which it finds in force, as
    // the mode to resume.
    setConfig([](AppConfig& c) {
        c.triggerMode = TriggerMode::hotkeyOnly;
        c.language = "en";
    });
    coordinator().pauseTemporarily(5);
    scheduler->advance(1min);
    coordinator().pauseTemporarily(10);
    scheduler->advance(5min);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused) << "the first task never acts";
    EXPECT_FALSE(logged("Timed pause expired — resumed hotkeyOnly mode"));
    scheduler->advance(5min);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::hotkeyOnly);
    EXPECT_TRUE(logged("Timed pause expired — resumed hotkeyOnly mode"));
    EXPECT_EQ(coordinator().noticeMessage(), "Timed pause ended — resumed");
    EXPECT_FALSE(coordinator().timedPauseResumeDate().has_value());
    setConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    coordinator().pauseTemporarily(1);
    scheduler->advance(1min);
    EXPECT_EQ(coordinator().noticeMessage(), "临时暂停结束，已自动恢复");
}

TEST_F(CoordinatorWiringTest, APauseBegunWhilePausedByHandResumesAuto) {
    // The mode in force is already paused, and returning to it would make the timed pause endless.
    // The mode to resume is therefore auto.
    coordinator().setTriggerMode(TriggerMode::paused);
    coordinator().pauseTemporarily(2);
    scheduler->advance(2min);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::auto_);
}

TEST_F(CoordinatorWiringTest, ChoosingAModeDuringATimedPauseEndsIt) {
    // Choosing paused while a timed pause runs looks like no change of mode, but it has a meaning:
    // the pause no longer ends by itself. The timer has to be removed even though the mode stays
    // the same.
    coordinator().pauseTemporarily(3);
    coordinator().setTriggerMode(TriggerMode::paused);
    EXPECT_FALSE(coordinator().timedPauseResumeDate().has_value()) << "a pause without end";
    scheduler->advance(10min);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused);

    coordinator().pauseTemporarily(3);
    const auto lines = coordinator().logRing().count();
    coordinator().setTriggerMode(TriggerMode::auto_);
    scheduler->advance(10min);
    EXPECT_EQ(coordinator().logRing().count(), lines) << "the cancelled expiry logs nothing";
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::auto_);
}

TEST_F(CoordinatorWiringTest, AutoPopupOnLeavesThePauseAndStopKeepsItPaused) {
    coordinator().setTriggerMode(TriggerMode::paused);
    coordinator().setAutoPopup(true);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::auto_);
    coordinator().toggleAutoPopup();
    EXPECT_FALSE(coordinator().config().autoPopupEnabled);

    // Quitting ends the timer but does not resume the mode. What is written to the store is the
    // paused mode, and ten minutes later nothing has changed it.
    coordinator().start();
    coordinator().pauseTemporarily(5);
    coordinator().stop();
    EXPECT_FALSE(coordinator().timedPauseResumeDate().has_value());
    EXPECT_EQ(store->load().triggerMode, TriggerMode::paused) << "quitting leaves the pause in the file";
    scheduler->advance(10min);
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused);
}

// MARK: - Commands and the URL table

TEST_F(CoordinatorWiringTest, TheURLTableDispatchesByHostOnly) {
    int windowRequests = 0;
    coordinator().onRequestShowMainWindow = [&] { ++windowRequests; };
    coordinator().handleIncomingURL("glimmet://PAUSE");
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::paused);
    coordinator().handleIncomingURL("glimmet://trigger");
    EXPECT_EQ(capture->manualCaptures, 1) << "captures while paused";
    coordinator().handleIncomingURL("GLIMMET://resume?x=1");
    EXPECT_EQ(coordinator().config().triggerMode, TriggerMode::auto_);
    coordinator().setSelectedPage(MainPage::logs);
    coordinator().handleIncomingURL("glimmet:");
    EXPECT_EQ(coordinator().selectedPage(), MainPage::overview);
    coordinator().setSelectedPage(MainPage::logs);
    coordinator().handleIncomingURL("glimmet://custom");
    EXPECT_EQ(coordinator().selectedPage(), MainPage::overview);
    coordinator().handleIncomingURL("glimmet://updates");
    EXPECT_EQ(coordinator().selectedPage(), MainPage::settings);
    // The three requests come from the empty host, the unknown host and the updates host, which
    // lead to pages. Pausing, resuming and triggering a capture work without opening the window,
    // and a foreign scheme with a known host does nothing.
    EXPECT_EQ(windowRequests, 3);
    coordinator().handleIncomingURL("other://trigger");
    EXPECT_EQ(capture->manualCaptures, 1);
}

// MARK: - Command palette

TEST_F(CoordinatorWiringTest, ThePaletteListsOnlyWhatTheSessionCanRun) {
    capabilities = std::make_unique<FakePlatformCapabilities>();
    // Two abilities are missing and one of the script kinds is left in place, so the three flags
    // must be read separately and a single "scripts" answer would not do.
    capabilities->missing = {Capability::reminders, Capability::shortcuts};
    coordinator();
    capture->callbacks.onPaletteSelectionCaptured(capturedText("Buy milk"), std::nullopt);
    ASSERT_TRUE(palette->shownAvailability.has_value());
    EXPECT_FALSE(palette->shownAvailability->reminders);
    EXPECT_TRUE(palette->shownAvailability->appleScript);
    EXPECT_FALSE(palette->shownAvailability->shortcuts);
}

// A palette capture as the capture delivers it.
class CoordinatorPaletteTest : public CoordinatorWiringTest {
  protected:
    void openPalette(std::optional<SelectionContext> context,
                     std::optional<RunningApplication> previous = RunningApplication{42, {}, {}}) {
        // Plays the end of a palette capture without the request that would come before it, so
        // paletteCaptures stays untouched. No context stands for a capture that was refused or
        // found nothing; `previous` is the program that had the focus.
        coordinator();
        capture->callbacks.onPaletteSelectionCaptured(context, previous);
    }

    // The id is the same for all entries because the coordinator acts on the payload. An entry's
    // title and place in the list play no part in these tests.
    static PaletteItem itemOf(PaletteItem::ExecutionPayload payload) {
        PaletteItem item;
        item.id = "entry";
        item.execution = std::move(payload);
        return item;
    }
    static PaletteItem actionItem(ActionKind kind) {
        return itemOf({PaletteItem::ExecutionPayload::action{descriptorOf(kind)}});
    }
};

TEST_F(CoordinatorPaletteTest, TheToggleCapturesOpensOverTheCapsuleAndClosesWithTheFocusReturned) {
    // Begins with a capsule on screen and a search still running, the state in which the person
    // presses the palette's hotkey. The capsule goes at the request, before the capture has ended;
    // the running action is found cancelled once the palette has opened.
    const SelectionContext first = select();
    executor->answer = std::nullopt;
    coordinator().performAction(descriptorOf(ActionKind::search), {});
    ASSERT_TRUE(coordinator().isExecuting());
    const std::int64_t triggers = coordinator().liveMetrics().todayTriggerCount;

    coordinator().triggerCommandPalette();
    EXPECT_EQ(capture->paletteCaptures, 1);
    EXPECT_FALSE(capsule().isVisible()) << "closed without animation";

    const SelectionContext context = capturedText("palette words");
    openPalette(context);
    EXPECT_FALSE(coordinator().isExecuting()) << "the running action is cancelled";
    EXPECT_TRUE(coordinator().isCommandPaletteVisible());
    EXPECT_EQ(palette->shownContext, context);
    EXPECT_TRUE(palette->shownChinese);
    ASSERT_TRUE(palette->shownPrevious.has_value());
    EXPECT_EQ(palette->shownPrevious->pid, 42);
    EXPECT_EQ(coordinator().currentContext(), context);
    EXPECT_FALSE(coordinator().currentPlan().has_value());
    // Opening the palette with a selection counts as a trigger like a capsule does. The difference
    // is taken from the value after the first selection, which was counted already.
    EXPECT_EQ(coordinator().liveMetrics().todayTriggerCount, triggers + 1);
    // The capture counts the palette among the panels, and a click on it as a click inside.
    EXPECT_TRUE(capture->panelVisibility.back());
    EXPECT_TRUE(capture->callbacks.isPanelVisible());
    EXPECT_TRUE(
        capture->callbacks.isPointInsidePanel({palette->currentFrame.x + 5, palette->currentFrame.y + 5}));
    EXPECT_FALSE(
        capture->callbacks.isPointInsidePanel({palette->currentFrame.x - 5, palette->currentFrame.y}));

    // The toggle again closes it and gives the focus back; no second capture.
    coordinator().triggerCommandPalette();
    EXPECT_EQ(palette->dismissals, std::vector{true});
    EXPECT_EQ(capture->paletteCaptures, 1);
    EXPECT_FALSE(capture->panelVisibility.back());
    EXPECT_FALSE(coordinator().currentContext().has_value()) << "closing with nothing else up forgets it";
    EXPECT_NE(first.id, context.id);
}

// A palette capture that ends while the palette already shows fills in its selection: the palette
// is not opened again over what was typed, and its entries act on the new selection.
TEST_F(CoordinatorPaletteTest, ACaptureEndingWhileThePaletteShowsFillsInItsSelection) {
    // The palette opens without a selection first, and a second capture result arrives while it
    // shows. It is handed over through the fill-in call; opening again would clear what the person
    // has typed. The entry run at the end proves that the coordinator's own selection was updated
    // too.
    openPalette(std::nullopt);
    ASSERT_TRUE(coordinator().isCommandPaletteVisible());
    const SelectionContext late = capturedText("late words");
    openPalette(late);
    EXPECT_EQ(palette->shows, 1);
    ASSERT_EQ(palette->filledIn.size(), 1U);
    EXPECT_EQ(palette->filledIn.front(), late);
    EXPECT_EQ(coordinator().currentContext(), late);
    executor->answer = ActionExecutionResult::success("searched");
    palette->run(actionItem(ActionKind::search));
    ASSERT_FALSE(executor->requests.empty());
    EXPECT_EQ(executor->requests.back().context.text, "late words");
}

// The window manager lets the palette take the keyboard only for a request newer than the
// focused window's last input: the hotkey's press time travels to the palette's activation.
TEST_F(CoordinatorPaletteTest, ThePaletteAsksForTheKeyboardWithTheTimeOfTheHotkeyPress) {
    coordinator();
    // The time given with the hotkey is kept until the palette opens. The second press closes the
    // palette, so its time is not used for an activation.
    capture->callbacks.onPaletteHotkey(777000);
    EXPECT_EQ(capture->paletteCaptures, 1);
    openPalette(capturedText("words"));
    EXPECT_EQ(palette->activationTimes, std::vector<std::uint32_t>{777000});
    capture->callbacks.onPaletteHotkey(778000);  // closes it
    EXPECT_FALSE(coordinator().isCommandPaletteVisible());

    // A request from the menu carries no key press, and must not reuse an older one.
    capture->callbacks.onPaletteHotkey(779000);
    coordinator().triggerCommandPalette();
    openPalette(capturedText("words"));
    EXPECT_EQ(palette->activationTimes, (std::vector<std::uint32_t>{777000, 0}));
}

TEST_F(CoordinatorPaletteTest, TheClosingWaysTellThePaletteWhetherToGiveTheFocusBack) {
    struct Case {
        const char* name;
        std::function<void(AppCoordinator&)> close;
        bool restore;
    };
    // Ways of closing that belong to the palette itself give the focus back to the program the
    // person came from. A click outside has already moved the focus, and after a pause or a quit
    // nothing should be brought forward, so those three do not.
    const Case cases[] = {
        {"palette command", [](AppCoordinator& c) { c.handleIncomingURL("glimmet://palette"); }, true},
        {"palette hotkey", [this](AppCoordinator&) { capture->callbacks.onPaletteHotkey(0); }, true},
        {"popover button",
         [this](AppCoordinator& c) {
             CoordinatorControlSurface surface(c, *scheduler);
             EXPECT_TRUE(surface.isPaletteOpen());
             surface.closePalette();
         },
         true},
        {"outside click", [](AppCoordinator& c) { c.dismissFloatingUI(true); }, false},
        {"pause", [](AppCoordinator& c) { c.setTriggerMode(TriggerMode::paused); }, false},
        {"quit", [](AppCoordinator& c) { c.stop(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new coordinator gives a new palette and capture, so that the dismissals and captures
        // of one way are not counted for the next.
        destroyCoordinator();
        openPalette(capturedText("words"));
        c.close(coordinator());
        ASSERT_FALSE(palette->dismissals.empty());
        EXPECT_EQ(palette->dismissals.front(), c.restore);
        EXPECT_FALSE(coordinator().isCommandPaletteVisible());
        EXPECT_EQ(capture->paletteCaptures, 0) << "closing is no new capture";
    }
}

TEST_F(CoordinatorPaletteTest, KeysTypedIntoThePaletteNeverCloseIt) {
    // The capture sees keys wherever they are typed, also those meant for the palette's search
    // field. A key is therefore ignored while the palette shows, whereas scrolling elsewhere
    // closes it without returning the focus.
    openPalette(capturedText("words"));
    capture->callbacks.onDismissRequested(DismissReason::keyDown);
    EXPECT_TRUE(palette->showing);
    EXPECT_TRUE(palette->dismissals.empty());
    capture->callbacks.onDismissRequested(DismissReason::scroll);
    EXPECT_EQ(palette->dismissals, std::vector{false});
}

TEST_F(CoordinatorPaletteTest, ClosingKeepsTheSelectionOnlyWhileTheBubbleShows) {
    // The selection belongs to whatever still uses it. With the bubble up, closing the palette
    // keeps it. Running an entry hides the palette as well, but the entry acts on the selection,
    // so it has to survive even without a bubble.
    openPalette(capturedText("words"));
    bubble->showing = true;
    palette->dismiss(true);
    EXPECT_TRUE(coordinator().currentContext().has_value());

    bubble->showing = false;
    openPalette(capturedText("more words"));
    palette->run(itemOf({PaletteItem::ExecutionPayload::copyValue{"42", std::nullopt}}));
    EXPECT_TRUE(coordinator().currentContext().has_value()) << "running an entry is no close";
}

TEST_F(CoordinatorPaletteTest, ARefusedCaptureOpensWithoutASelectionAndOnlySelectionFreeEntriesAct) {
    // The earlier selection has to be forgotten when the palette opens without one. Otherwise the
    // entries would act on words the person selected some time ago and no longer has in mind.
    select();
    const std::int64_t triggers = coordinator().liveMetrics().todayTriggerCount;
    openPalette(std::nullopt, std::nullopt);
    EXPECT_TRUE(palette->showing);
    EXPECT_FALSE(palette->shownContext.has_value());
    EXPECT_FALSE(coordinator().currentContext().has_value());
    EXPECT_EQ(coordinator().liveMetrics().todayTriggerCount, triggers);

    for (const PaletteItem& item :
         {actionItem(ActionKind::search), actionItem(ActionKind::copy),
          itemOf({PaletteItem::ExecutionPayload::textTransform{TextTransformKind::uppercase}}),
          itemOf({PaletteItem::ExecutionPayload::textStats{}})}) {
        openPalette(std::nullopt, std::nullopt);
        palette->run(item);
    }
    // Some entries run after a short wait for the focus. The second gives them the time, so the
    // empty request list means that they were refused and not just late.
    scheduler->advance(1s);
    EXPECT_TRUE(executor->requests.empty());
    EXPECT_TRUE(bubble->shown.empty());

    openPalette(std::nullopt, std::nullopt);
    // The option key asks for the value to be written over the selection. With no selection there
    // is nothing to write over, so the value goes to the clipboard; this entry works because it
    // needs no selected text.
    palette->run(itemOf({PaletteItem::ExecutionPayload::copyValue{"7", std::string("7")}}),
                 ActionModifierState::option);
    EXPECT_EQ(clipboard->items.at(0).at(0).second, "7");
    EXPECT_TRUE(replacer->replaced.empty());
}

TEST_F(CoordinatorPaletteTest, ClipboardActionsWaitFortyFiveMillisecondsForTheFocus) {
    const struct {
        ActionKind kind;
        // True for the kinds that send keys to the other program or touch its clipboard: that
        // program must have the focus back first. Search and calculation do not depend on it and
        // run at once.
        bool waits;
    } cases[] = {{ActionKind::copy, true},     {ActionKind::cut, true},     {ActionKind::paste, true},
                 {ActionKind::spelling, true}, {ActionKind::search, false}, {ActionKind::math, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        executor->requests.clear();
        const SelectionContext context = capturedText("words");
        openPalette(context);
        palette->run(actionItem(c.kind), ActionModifierState::shift);
        EXPECT_EQ(coordinator().currentContext(), context);
        if (c.waits) {
            EXPECT_TRUE(executor->requests.empty());
            scheduler->advance(44ms);
            EXPECT_TRUE(executor->requests.empty());
            scheduler->advance(1ms);
        }
        ASSERT_EQ(executor->requests.size(), 1u);
        EXPECT_EQ(executor->requests[0].action.kind, c.kind);
        EXPECT_EQ(executor->requests[0].context, context);
        EXPECT_EQ(executor->requests[0].modifiers, ActionModifierState::shift);
        // A further second shows that the delayed run happens once. For the kinds that run at once
        // it shows that no delayed second run was scheduled as well.
        scheduler->advance(1s);
        EXPECT_EQ(executor->requests.size(), 1u);
    }
}

TEST_F(CoordinatorPaletteTest, AWaitingCopyDiesWithASelectionThatCameMeanwhile) {
    // The copy waits its 45 ms when a new capsule selection arrives. Running it then would act on
    // the wrong text, so the selection's change has to cancel it.
    openPalette(capturedText("first"));
    palette->run(actionItem(ActionKind::copy));
    const SelectionContext later = select(capturedText("second"));
    scheduler->advance(100ms);
    EXPECT_TRUE(executor->requests.empty()) << "it would have copied the new selection";
    EXPECT_EQ(coordinator().currentContext(), later);

    openPalette(capturedText("third"));
    palette->run(actionItem(ActionKind::paste));
    // The second way for the wait to lose its meaning: the coordinator itself is gone. The delayed
    // task must not call into it. The executor can still be asked afterwards, because the
    // fixture's table owns it.
    destroyCoordinator();
    scheduler->advance(100ms);
    EXPECT_TRUE(executor->requests.empty());
}

TEST_F(CoordinatorPaletteTest, ATransformRunsAsATransformActionOnANonBlankSelection) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    // Nothing but white space counts as no text for a transform, so no request is made.
    openPalette(capturedText(" \n\t "));
    palette->run(itemOf({PaletteItem::ExecutionPayload::textTransform{TextTransformKind::snakeCase}}));
    EXPECT_TRUE(executor->requests.empty());

    const SelectionContext context = capturedText("Two Words");
    openPalette(context);
    palette->run(itemOf({PaletteItem::ExecutionPayload::textTransform{TextTransformKind::snakeCase}}),
                 ActionModifierState::option);
    ASSERT_EQ(executor->requests.size(), 1u);
    // The palette has no button for a transform, so the coordinator makes a descriptor for it. The
    // id carries the transform's raw name after a prefix, the payload the raw name alone, by which
    // the executor finds the transform, and the title follows the interface language.
    const ActionDescriptor& descriptor = executor->requests[0].action;
    EXPECT_EQ(descriptor.id, "transform:snakeCase");
    EXPECT_EQ(descriptor.kind, ActionKind::textTransform);
    EXPECT_EQ(descriptor.title, title(TextTransformKind::snakeCase, false));
    EXPECT_EQ(descriptor.payload, "snakeCase");
    EXPECT_FALSE(descriptor.isPrimary);
    EXPECT_FALSE(descriptor.requiresConfirmation);
    EXPECT_EQ(executor->requests[0].modifiers, ActionModifierState::option);
    EXPECT_EQ(executor->requests[0].context, context);
}

TEST_F(CoordinatorPaletteTest, AnInstantResultIsCopiedOrWrittenOverAnEditableSelection) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    struct Case {
        const char* name;
        bool editable;
        ActionModifierState modifiers;
        std::optional<std::string> replaceValue;
        bool replaces;
    };
    // Replacing needs three things together: the option key, an editable selection and a
    // replacement text. Each of the other rows lacks one of them and falls back to copying. The
    // copied text is the plain value 42, not the replacement "= 42".
    const Case cases[] = {
        {"option over editable", true, ActionModifierState::option, "= 42", true},
        {"without option", true, {}, "= 42", false},
        {"not editable", false, ActionModifierState::option, "= 42", false},
        {"no replacement", true, ActionModifierState::option, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replacer->replaced.clear();
        // Emptied so that a replacement can be seen to leave the clipboard alone, and so that a
        // copy is found as the single item.
        clipboard->items.clear();
        const int taps = haptic->count;
        SelectionContext context = capturedText("6*7");
        context.isEditable = c.editable;
        openPalette(context);
        palette->run(itemOf({PaletteItem::ExecutionPayload::copyValue{"42", c.replaceValue}}), c.modifiers);
        if (c.replaces) {
            ASSERT_EQ(replacer->replaced.size(), 1u);
            EXPECT_EQ(replacer->replaced[0].first, "= 42");
            EXPECT_EQ(replacer->replaced[0].second, context);
            EXPECT_TRUE(clipboard->items.empty());
        } else {
            EXPECT_TRUE(replacer->replaced.empty());
            ASSERT_EQ(clipboard->items.size(), 1u);
            EXPECT_EQ(clipboard->items[0].at(0).second, "42");
            EXPECT_EQ(coordinator().noticeMessage(), "Copied 42");
            EXPECT_EQ(haptic->count, taps + 1);
        }
    }
    // With haptic feedback switched off the copy is still announced by the notice, but the tap
    // count stays the same.
    setConfig([](AppConfig& c) {
        c.language = "zh-Hans";
        c.hapticFeedbackEnabled = false;
    });
    const int taps = haptic->count;
    openPalette(capturedText("1+1"));
    palette->run(itemOf({PaletteItem::ExecutionPayload::copyValue{"2", std::nullopt}}));
    EXPECT_EQ(coordinator().noticeMessage(), "已复制 2");
    EXPECT_EQ(haptic->count, taps);
}

TEST_F(CoordinatorPaletteTest, AColourPeekShowsItsTagAndWithoutASelectionAnchorsAtThePointer) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    // The tag depends on the alpha part. Six digits, or eight ending in FF, mean an opaque colour
    // and give sRGB; any other alpha gives RGBA, so FE, one step below opaque, already does. The
    // digits are shown in upper case, with the alpha kept as written.
    const struct {
        const char* hex;
        const char* shown;
        const char* tag;
    } cases[] = {{"#ff8800", "#FF8800", "sRGB"},
                 {"#FF8800FF", "#FF8800FF", "sRGB"},
                 {"#FF8800FE", "#FF8800FE", "RGBA"},
                 {"#ff880080", "#FF880080", "RGBA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        bubble->shown.clear();
        bubble->showing = false;
        SelectionContext context = capturedText(c.hex);
        context.isEditable = true;
        openPalette(context);
        // The detected colour carries red, green and blue alone, which is why the tag has to be
        // taken from the text and not from these values.
        const DetectedColor color{c.hex, 0xFF, 0x88, 0};
        palette->run(itemOf({PaletteItem::ExecutionPayload::showColor{color}}));
        ASSERT_EQ(bubble->shown.size(), 1u);
        const BubbleContent& content = bubble->shown[0];
        EXPECT_EQ(content.kind, BubbleContentKind::colorSwatch);
        EXPECT_EQ(content.title, "Color Peek");
        EXPECT_EQ(content.engineTag, c.tag);
        EXPECT_EQ(content.subtitle, c.shown);
        EXPECT_EQ(content.bodyText, content.subtitle);
        EXPECT_EQ(content.sourceText, content.subtitle);
        EXPECT_EQ(content.detectedColor, color);
        EXPECT_TRUE(content.canReplaceOriginal);
        EXPECT_FALSE(content.isLoading);
        EXPECT_EQ(coordinator().currentContext(), context);
    }

    bubble->shown.clear();
    bubble->showing = false;
    // Without a selection the bubble needs something to hang on, so a context is made up around
    // the pointer. From (700, 300) it becomes a box from 699, 2 wide, and from 282, 36 high: 1 to
    // each side and 18 above and below. It is not editable, so the bubble offers no replacement.
    mouse = {700, 300};
    const int taps = haptic->count;
    openPalette(std::nullopt, std::nullopt);
    palette->run(
        itemOf({PaletteItem::ExecutionPayload::showColor{DetectedColor{"#abcdef", 0xAB, 0xCD, 0xEF}}}));
    ASSERT_EQ(bubble->shown.size(), 1u);
    EXPECT_FALSE(bubble->shown[0].canReplaceOriginal);
    EXPECT_EQ(haptic->count, taps + 1);
    ASSERT_TRUE(coordinator().currentContext().has_value());
    const SelectionContext& synthetic = *coordinator().currentContext();
    EXPECT_EQ(synthetic.text, "#ABCDEF");
    EXPECT_FALSE(synthetic.isEditable);
    EXPECT_FALSE(synthetic.selectionRect.has_value());
    EXPECT_EQ(synthetic.mouseLocation, (SelectionRect{699, 282, 2, 36}));
    EXPECT_EQ(synthetic.captureLatencyMs, 0);
    EXPECT_EQ(bubble->anchors.back(), (SelectionRect{699, 282, 2, 36}));
}

TEST_F(CoordinatorPaletteTest, TextStatisticsNeedANonBlankSelection) {
    openPalette(capturedText("   "));
    palette->run(itemOf({PaletteItem::ExecutionPayload::textStats{}}));
    EXPECT_TRUE(bubble->shown.empty());

    // Space at both ends and a line break make the difference visible between counting the text as
    // selected and counting a trimmed copy.
    const std::string text = " one two\nthree ";
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese);
        setConfig([chinese](AppConfig& c) { c.language = chinese ? "zh-Hans" : "en"; });
        bubble->shown.clear();
        bubble->showing = false;
        SelectionContext context = capturedText(text);
        context.isEditable = true;
        openPalette(context);
        palette->run(itemOf({PaletteItem::ExecutionPayload::textStats{}}));
        ASSERT_EQ(bubble->shown.size(), 1u);
        const BubbleContent& content = bubble->shown[0];
        // The expected numbers come from the same function the program uses. The test is thus
        // about what is handed to the bubble and in which language, not about how words are
        // counted.
        const TextStatistics stats = TextTransformer::statistics(text);
        EXPECT_EQ(content.kind, BubbleContentKind::info);
        EXPECT_EQ(content.title, chinese ? "字数与文本统计" : "Word & Character Count");
        EXPECT_EQ(content.subtitle, stats.compactSummary(chinese));
        EXPECT_EQ(content.engineTag, "Stats");
        EXPECT_EQ(content.sourceText, text) << "untrimmed";
        EXPECT_EQ(content.bodyText, stats.detailedReport(chinese));
        EXPECT_FALSE(content.canReplaceOriginal);
    }
}

TEST_F(CoordinatorPaletteTest, WithoutACaptureThePaletteOpensAtOnceWithoutASelection) {
    // `capture` stays null in this test, so the helpers that deliver a selection cannot be used.
    // With nobody to ask for the selection, the request itself opens the palette, and an entry
    // that needs text does nothing.
    withCapture = false;
    coordinator().triggerCommandPalette();
    EXPECT_TRUE(palette->showing);
    EXPECT_FALSE(palette->shownContext.has_value());
    EXPECT_FALSE(palette->shownPrevious.has_value());
    palette->run(actionItem(ActionKind::search));
    EXPECT_TRUE(executor->requests.empty());
}

// The palette is drawn ahead after the first press, and again when the interface changes to or from
// Chinese, whose fonts the earlier drawing did not load; a palette never drawn is not drawn for a
// new language.
TEST_F(CoordinatorPaletteTest, ThePaletteIsPreparedAtTheFirstPressAndAgainForANewLanguage) {
    // The record holds one value per drawing, true for Chinese. A language change draws again only
    // after a first drawing took place, and only when it crosses between Chinese and other
    // languages: from zh-Hans to zh-Hant the fonts are the same and nothing is added.
    setConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().start();
    scheduler->advance(1ms);
    EXPECT_TRUE(palette->prewarmedChinese.empty()) << "nothing at the start";
    setConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    scheduler->advance(1ms);
    EXPECT_TRUE(palette->prewarmedChinese.empty()) << "nothing drawn yet";
    setConfig([](AppConfig& c) { c.language = "en"; });
    capture->callbacks.onGestureBegan();
    EXPECT_TRUE(palette->prewarmedChinese.empty()) << "the capsule first";
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_EQ(palette->prewarmedChinese, std::vector<bool>{false});
    capture->callbacks.onGestureBegan();
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_EQ(palette->prewarmedChinese.size(), 1u) << "once";
    setConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    scheduler->advance(1ms);
    EXPECT_EQ(palette->prewarmedChinese, (std::vector<bool>{false, true}));
    setConfig([](AppConfig& c) { c.language = "zh-Hant"; });
    scheduler->advance(1ms);
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "the same fonts";
    coordinator().stop();
    setConfig([](AppConfig& c) { c.language = "en"; });
    scheduler->advance(1ms);
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "stopped";
}

// The hotkey opens the palette when its key goes up; the tens of milliseconds it is held are idle.
// A palette not drawn for a quiet while (or never) is drawn ahead then, so that what its drawing
// reads is back before it opens; one shown or drawn within the quiet while is not drawn again.
TEST_F(CoordinatorPaletteTest, AColdPaletteIsDrawnAheadWhileItsHotkeyIsHeld) {
    const auto quiet = AppCoordinator::floatingWindowsQuietWhile;
    setConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().start();
    ASSERT_TRUE(capture->callbacks.onPaletteHotkeyDown);
    // The press of the key and its release are two events. This one may draw the palette ahead but
    // must not open it; the release asks for the capture, and the palette opens when that ends.
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese, std::vector<bool>{false}) << "never drawn";
    EXPECT_FALSE(coordinator().isCommandPaletteVisible()) << "opened by the release alone";
    capture->callbacks.onPaletteHotkey(1000);
    openPalette(capturedText("words"));
    // A second release closes the palette. The quiet while is counted from here, since the palette
    // was in use until now.
    capture->callbacks.onPaletteHotkey(2000);
    ASSERT_FALSE(coordinator().isCommandPaletteVisible());

    // One millisecond short of the quiet while the earlier drawing still counts as fresh. At the
    // full while the palette is drawn again, and that drawing is itself fresh, so a press straight
    // after adds nothing.
    scheduler->advance(quiet - 1ms);
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese.size(), 1u) << "shown within the quiet while";
    scheduler->advance(1ms);
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "after a quiet while";
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "drawn just now";

    scheduler->advance(quiet);
    // The palette stays open for a whole quiet while. Its last drawing is old by then, but
    // redrawing an open palette as a sample would overwrite what it shows.
    openPalette(capturedText("words"));
    scheduler->advance(quiet);
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "never while it shows";
    palette->dismiss(false);
    coordinator().stop();
    scheduler->advance(quiet);
    capture->callbacks.onPaletteHotkeyDown();
    EXPECT_EQ(palette->prewarmedChinese.size(), 2u) << "stopped";
}

// A language changed before the first press's preparations ran keeps them: the network library
// still opens ahead, and the palette is drawn once, in the new language.
TEST_F(CoordinatorPaletteTest, ALanguageChangeRightAfterTheFirstPressKeepsItsPreparations) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().start();
    capture->callbacks.onGestureBegan();
    // Half of the delay passes before the language changes. The change must neither cancel the
    // preparations nor add its own drawing to theirs: the palette has not been drawn yet, so one
    // drawing in the language then in force is enough.
    scheduler->advance(AppCoordinator::palettePrewarmDelay / 2);
    setConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    scheduler->advance(AppCoordinator::palettePrewarmDelay);
    EXPECT_EQ(networkPreparations, 1);
    EXPECT_EQ(palette->prewarmedChinese, std::vector<bool>{true});
}

// Each opening leaves one timing line, from the request to the first frame; a palette closed
// before it drew leaves none.
TEST_F(CoordinatorPaletteTest, AnOpeningIsTimedFromTheRequestToThePalettesFirstFrame) {
    const auto timingLines = [this] {
        std::vector<std::string> found;
        for (const std::string& line : logLines(MemoryLogRing::LogLevel::debug)) {
            if (line.starts_with("Palette timings:")) {
                found.push_back(line);
            }
        }
        return found;
    };
    // The request starts the count. The capture ends 5 ms later and the palette is shown in the
    // same instant, so both stand at 5.00; the first frame follows after another 20 ms, at 25.00,
    // which is also the total.
    coordinator().triggerCommandPalette();
    scheduler->advance(5ms);
    openPalette(capturedText("words"));
    scheduler->advance(20ms);
    palette->drawFrame();
    EXPECT_EQ(timingLines(), std::vector<std::string>{
                                 "Palette timings: captured=5.00 shown=5.00 painted=25.00 totalMs=25.00"});

    coordinator().triggerCommandPalette();  // closes it
    coordinator().triggerCommandPalette();
    openPalette(capturedText("words"));
    // Closes the palette between its opening and its first frame. The frame that comes afterwards
    // belongs to no opening being timed, so the number of lines stays at one.
    coordinator().dismissCommandPalette(false);
    palette->drawFrame();
    EXPECT_EQ(timingLines().size(), 1u);
}

TEST_F(CoordinatorWiringTest, TheCapsuleIsTimedFromTheCapturesStartToItsFirstFrame) {
    SelectionContext context = capturedText("hello world");
    // The count begins when the capture began and not when its result arrived. The 12 ms of
    // latency are therefore in each of the first figures, and 3 ms until the frame make 15 in all.
    context.captureLatencyMs = 12;
    select(context);
    scheduler->advance(3ms);
    capsuleWindow->drawFrame();
    std::vector<std::string> found;
    for (const std::string& line : logLines(MemoryLogRing::LogLevel::debug)) {
        if (line.starts_with("Capsule timings:")) {
            found.push_back(line);
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{"Capsule timings: captured=12.00 planned=12.00 shown=12.00 "
                                              "painted=15.00 totalMs=15.00"});

    // A new selection while it shows: filled in place, timed to the show.
    select(capturedText("other words"));
    capsuleWindow->drawFrame();
    found.clear();
    for (const std::string& line : logLines(MemoryLogRing::LogLevel::debug)) {
        if (line.starts_with("Capsule timings:")) {
            found.push_back(line);
        }
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.back(), "Capsule timings: captured=12.00 planned=12.00 shown=12.00 totalMs=12.00");
}

TEST_F(CoordinatorWiringTest, TheCapsulesShowingIsLoggedStageByStage) {
    const auto stageLines = [this] {
        std::vector<std::string> found;
        for (const std::string& line : logLines(MemoryLogRing::LogLevel::debug)) {
            if (line.starts_with("Capsule stages:")) {
                found.push_back(line);
            }
        }
        return found;
    };
    select(capturedText("hello world"));
    // The stages are durations and do not add up as the timing line does: 2 ms until the window
    // was mapped, then 3 ms from there to the frame. Plan and layout take no time because the
    // virtual clock stands still while they run.
    scheduler->advance(2ms);
    capsuleWindow->map();
    scheduler->advance(3ms);
    capsuleWindow->drawFrame();
    EXPECT_EQ(stageLines(),
              std::vector<std::string>{"Capsule stages: plan=0.00 layout=0.00 map=2.00 paint=3.00"});

    // Refilled in place: no showing of the window to break down.
    select(capturedText("other words"));
    // A frame drawn after a refill comes from a window that was already mapped. There are no
    // stages to report, so the count of lines stays at one.
    capsuleWindow->drawFrame();
    EXPECT_EQ(stageLines().size(), 1u);
}

TEST_F(CoordinatorWiringTest, NoticesReplaceEachOtherAndHotkeyNoticesUseTheFullWidthColon) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().showNotice("one");
    scheduler->advance(1s);
    coordinator().showNotice("two");
    scheduler->advance(2s);
    EXPECT_EQ(coordinator().noticeMessage(), "two");
    scheduler->advance(600ms);
    EXPECT_EQ(coordinator().noticeMessage(), std::nullopt);

    // The stored label uses other symbols than the desktop's names, and the notices use neither
    // the label nor its order of keys: both hotkeys are announced as Ctrl+Alt+G, made from the
    // code and the modifiers.
    const HotkeyConfig hotkey{5, 0x100 | 0x800, "⌥⌘G"};
    coordinator().updateHotkey(hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "Global shortcut updated: Ctrl+Alt+G");
    coordinator().updatePaletteHotkey(hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "Command Palette shortcut updated: Ctrl+Alt+G");
}

// The desktop may refuse a combination (Alt+Space is often the window manager's): the setting is
// kept, but the notice must not claim the hotkey works.
TEST_F(CoordinatorWiringTest, ARefusedHotkeyIsStoredAndTheNoticeSaysItIsNotBound) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    const HotkeyConfig taken{49, 2048 | 256, "⌥⌘ Space"};
    // The fake refuses one hotkey at a time, so the notice for the global shortcut and the one for
    // the palette are tested separately. The setting is stored before and regardless of the
    // registration, which the comparison right after the refused update shows.
    capture->refusesHotkey = true;
    coordinator().updateHotkey(taken);
    EXPECT_EQ(coordinator().config().hotkey, taken);
    EXPECT_EQ(coordinator().noticeMessage(),
              "Global shortcut saved, but it could not be registered: Ctrl+Alt+Space (another program may be "
              "using it)");
    capture->refusesHotkey = false;
    capture->refusesPaletteHotkey = true;
    coordinator().updatePaletteHotkey(taken);
    EXPECT_EQ(coordinator().noticeMessage(),
              "Command Palette shortcut saved, but it could not be registered: "
              "Ctrl+Alt+Space (another program may be using it)");
    capture->refusesPaletteHotkey = false;
    setConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    // With both refusals lifted the ordinary sentence returns, so an earlier refusal leaves no
    // trace in the next notice.
    coordinator().updateHotkey(HotkeyConfig::defaultOptionSpace());
    EXPECT_EQ(coordinator().noticeMessage(), "全局快捷键已更新：Alt+Space");
}

TEST_F(CoordinatorWiringTest, TheFrontmostApplicationIsExcludedAndResumed) {
    setConfig([](AppConfig& c) { c.language = "en"; });
    // No frontmost program has been reported yet, so there is nothing to exclude and the command
    // stays silent. After that it works as a switch: the first call adds a rule, the second
    // removes it, with a log line and a notice each time.
    coordinator().toggleFrontmostAppExclusion();
    EXPECT_EQ(coordinator().noticeMessage(), std::nullopt) << "no frontmost application: nothing";

    capture->callbacks.onFrontmostAppChanged(std::string("org.example.editor"), std::string("Editor"));
    coordinator().toggleFrontmostAppExclusion();
    EXPECT_TRUE(coordinator().isFrontmostAppExcluded());
    EXPECT_EQ(lastLines(coordinator(), 1), std::vector<std::string>{"Excluded app: org.example.editor"});
    EXPECT_EQ(coordinator().noticeMessage(), "Editor Auto pop-up paused");
    coordinator().toggleFrontmostAppExclusion();
    EXPECT_FALSE(coordinator().isFrontmostAppExcluded());
    EXPECT_EQ(lastLines(coordinator(), 1), std::vector<std::string>{"Resumed app: org.example.editor"});
    EXPECT_EQ(coordinator().noticeMessage(), "Editor Auto pop-up resumed");

    // A copy of the rules for comparison. For a protected program the command must not store a
    // rule, since a stored one could be taken away again later; the protection holds without it
    // and shows as excluded.
    const AppRuleConfig rules = coordinator().config().rules;
    capture->callbacks.onFrontmostAppChanged(std::string("com.1password.1password"),
                                             std::string("1Password"));
    ASSERT_TRUE(coordinator().isFrontmostAppProtected());
    coordinator().toggleFrontmostAppExclusion();
    EXPECT_EQ(coordinator().noticeMessage(), "Password managers and security apps are always protected");
    EXPECT_EQ(coordinator().config().rules, rules);
    EXPECT_TRUE(coordinator().isFrontmostAppExcluded()) << "protected counts as excluded";
}

TEST_F(CoordinatorWiringTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    // Runs against the real autostart item in a folder of its own, so that the entry file on disk
    // can be checked without touching the desktop of the person running the tests.
    const auto home =
        std::filesystem::temp_directory_path() / ("glimmet-autostart-" + Uuid::random().toString());
    std::filesystem::create_directories(home);
    loginItems = std::make_unique<XdgAutostartLoginItem>(home, "/usr/bin/glimmet");
    const auto entry = home / "autostart" / "glimmet.desktop";
    coordinator().setLaunchAtLogin(true);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(coordinator().config().launchAtLogin);
    coordinator().setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(coordinator().config().launchAtLogin);

    // A plain file now stands where the folder has to be, so the entry cannot be written. The
    // setting must stay off in that case: it tells what the desktop has, not what was asked for.
    std::filesystem::remove_all(home / "autostart");
    std::ofstream(home / "autostart") << "a file where the folder belongs";
    coordinator().setLaunchAtLogin(true);
    EXPECT_FALSE(coordinator().config().launchAtLogin) << "unchanged";
    ASSERT_TRUE(coordinator().errorMessage().has_value());
    EXPECT_TRUE(lastLines(coordinator(), 1).front().starts_with("Launch at login error: "));
    std::filesystem::remove_all(home);
}

// A reset puts the login item back to its default with the setting: the autostart entry goes,
// and where the desktop keeps it, the setting says so instead of pretending it is off.
TEST_F(CoordinatorWiringTest, ResetTakesTheLoginItemToItsDefaultOrSaysWhatTheDesktopKept) {
    struct Case {
        const char* name;
        LoginItemService::Status before;
        std::optional<std::string> failure;
        bool expectedFlag;
        int expectedUnregistrations;
    };
    // A waiting approval is taken back like a registration, while an item that was never
    // registered is left alone, with no call at all. Where the desktop refuses, the flag stays on
    // after the reset, because the program will in fact still start at login.
    const Case cases[] = {
        {"registered", LoginItemService::Status::enabled, std::nullopt, false, 1},
        {"waiting for approval", LoginItemService::Status::requiresApproval, std::nullopt, false, 1},
        {"not registered", LoginItemService::Status::notRegistered, std::nullopt, false, 0},
        {"the desktop refuses", LoginItemService::Status::enabled, "read-only folder", true, 1},
    };
    // The rows expect the default to be off. Should that default ever change, this stops the test
    // with a clear reason.
    ASSERT_FALSE(AppConfig::defaultConfig().launchAtLogin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoginItemService& login = restartWithLoginItem(c.before, c.failure);
        coordinator().updateConfig([&](AppConfig& config) {
            config.launchAtLogin = c.before == LoginItemService::Status::enabled;
            // A second setting away from its default shows that a refused login item does not hold
            // up the rest of the reset: the threshold goes back in each row.
            config.dragThresholdPoints = 9;
        });
        coordinator().resetConfigToDefaults();
        EXPECT_EQ(login.unregistrations, c.expectedUnregistrations);
        EXPECT_EQ(coordinator().config().launchAtLogin, c.expectedFlag);
        EXPECT_EQ(coordinator().permissionManager()->launchAtLoginEnabled(), c.expectedFlag);
        EXPECT_EQ(coordinator().config().dragThresholdPoints, AppConfig::defaultConfig().dragThresholdPoints);
        queue->runAll();  // the reset's write, on the settings queue
        scheduler->runPosted();
        ASSERT_FALSE(store->saves().empty());
        EXPECT_EQ(store->saves().back().launchAtLogin, c.expectedFlag);
        EXPECT_EQ(coordinator().errorMessage().has_value(), c.failure.has_value());
        destroyCoordinator();
    }
}

// An import sets the login item as the imported settings say, so the switch, the setting and the
// autostart entry agree; where the desktop refuses, the setting says what it kept and the notice
// says what the import could not do.
TEST_F(CoordinatorWiringTest, ImportSetsTheLoginItemAsTheFileSays) {
    struct Case {
        const char* name;
        LoginItemService::Status before;
        bool imported;
        std::optional<std::string> failure;
        bool expectedFlag;
        int registrations;
        int unregistrations;
        std::string notice;
    };
    // The item is changed only when the file and the desktop differ, so the row with both already
    // on makes no call. In the refused row one attempt is made, the flag returns to off, and the
    // import itself still counts as done, with a notice naming the part that failed.
    const Case cases[] = {
        {"turned on", LoginItemService::Status::notRegistered, true, std::nullopt, true, 1, 0,
         "Configuration imported"},
        {"turned off", LoginItemService::Status::enabled, false, std::nullopt, false, 0, 1,
         "Configuration imported"},
        {"already on", LoginItemService::Status::enabled, true, std::nullopt, true, 0, 0,
         "Configuration imported"},
        {"refused", LoginItemService::Status::notRegistered, true, "read-only folder", false, 1, 0,
         "Configuration imported, but launch at login could not be turned on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoginItemService& login = restartWithLoginItem(c.before, c.failure);
        AppConfig file = withLanguage("en");
        file.launchAtLogin = c.imported;
        coordinator().importConfigData(store->exportJSON(file));
        EXPECT_EQ(login.registrations, c.registrations);
        EXPECT_EQ(login.unregistrations, c.unregistrations);
        EXPECT_EQ(coordinator().config().launchAtLogin, c.expectedFlag);
        EXPECT_EQ(coordinator().permissionManager()->launchAtLoginEnabled(), c.expectedFlag);
        EXPECT_EQ(coordinator().noticeMessage(), c.notice);
        EXPECT_EQ(coordinator().errorMessage().has_value(), c.failure.has_value());
        // The edit delay is let out as well as the queue, so the stored record is read after
        // whatever writes the import caused have taken place, including one that corrects the
        // flag.
        scheduler->advance(AppCoordinator::configSaveDelay);
        queue->runAll();
        EXPECT_EQ(store->stored().launchAtLogin, c.expectedFlag) << "the file says what the desktop has";
        destroyCoordinator();
    }
}

// MARK: - Settings tests

TranslationOutput sampleTranslation(bool cacheHit) {
    // The cache flag is the one part that varies, and it decides between the two forms of the log
    // line. The character count in those lines is passed separately and is not taken from this
    // text.
    return TranslationOutput{"你好", "en", "zh-Hans", "DeepL", cacheHit};
}

TEST_F(CoordinatorWiringTest, TranslationDiagnosticLines) {
    struct Case {
        bool cacheHit;
        std::optional<std::int64_t> ttft;
        double total;
        bool streamed;
        std::string line;
    };
    // Times are rounded to whole milliseconds: 12.6 becomes 13, 912.5 becomes 913 and 40.2 becomes
    // 40. A cache hit under one millisecond is written as "< 1ms", and a negative time as 0. A
    // streamed answer without a time to the first token is logged as completed, since there is no
    // such figure to give.
    const Case cases[] = {
        {true, std::nullopt, 0.4, false,
         "Action translate cache hit (DeepL, en→zh-Hans, 5 chars, cacheHit: true, < 1ms)"},
        {true, std::nullopt, 12.6, false,
         "Action translate cache hit (DeepL, en→zh-Hans, 5 chars, cacheHit: true, 13ms)"},
        {false, 180, 912.5, true,
         "Action translate streamed (DeepL, en→zh-Hans, 5 chars, cacheHit: false, ttft: 180ms, total: "
         "913ms)"},
        {false, std::nullopt, 40.2, true,
         "Action translate completed (DeepL, en→zh-Hans, 5 chars, cacheHit: false, total: 40ms)"},
        {false, std::nullopt, -3, false,
         "Action translate completed (DeepL, en→zh-Hans, 5 chars, cacheHit: false, total: 0ms)"},
    };
    for (const auto& c : cases) {
        coordinator().logTranslationDiagnostics(sampleTranslation(c.cacheHit), 5, c.ttft, c.total,
                                                c.streamed);
        EXPECT_EQ(lastLines(coordinator(), 1).front(), c.line);
    }
}

TEST_F(CoordinatorWiringTest, ATestTranslationLogsItsTimeAndAFailureNothing) {
    coordinator();
    // The scripted service moves the test's clock by 12.6 ms while it translates, so the measured
    // time is known and appears rounded to 13 ms. The 5 characters in the line are those of the
    // text without its outer spaces and line break.
    settingsTests->clock = scheduler.get();
    settingsTests->translateTime = 12600us;
    settingsTests->translation = {sampleTranslation(true), nullptr};
    std::optional<bool> succeeded;
    coordinator().testTranslate("  hello\n", std::nullopt,
                                [&](auto outcome) { succeeded = outcome.succeeded(); });
    EXPECT_EQ(succeeded, true);
    EXPECT_EQ(lastLines(coordinator(), 1).front(),
              "Action translate cache hit (DeepL, en→zh-Hans, 5 chars, cacheHit: true, 13ms)");

    const auto lines = coordinator().logRing().count();
    // A failed test is reported to the caller, who shows it on the settings page. Comparing the
    // count before and after shows that no line is added to the log.
    settingsTests->translation = {std::nullopt, std::make_exception_ptr(UserFacingError("offline"))};
    coordinator().testTranslate("hello", std::nullopt,
                                [&](auto outcome) { succeeded = outcome.succeeded(); });
    EXPECT_EQ(succeeded, false);
    EXPECT_EQ(coordinator().logRing().count(), lines);
}

TEST_F(CoordinatorWiringTest, APolishTestOfOnlySpacesFailsWithoutARequest) {
    coordinator();
    // The error is carried out of the callback and examined afterwards, because its type matters:
    // it has to be the chat error the page knows how to explain. No polish request reaches the
    // service for a text of spaces.
    std::exception_ptr error;
    coordinator().testPolishStreaming(
        "   ", PolishStyle::concise, {}, [&](auto outcome) { error = outcome.error; }, CancellationToken());
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), AIChatError);
    EXPECT_TRUE(settingsTests->polished.empty());
    EXPECT_TRUE(
        lastLines(coordinator(), 1).front().starts_with("Polish test failed (style: concise, 0ms): "));

    settingsTests->polish = {SettingsTestServices::PolishOutput{"Hi.", PolishStyle::concise, "gpt-4o-mini"},
                             nullptr};
    // The text is trimmed before it is measured: without its outer spaces it has 11 characters.
    // The model's name in the line comes from the service's answer and not from the settings.
    coordinator().testPolishStreaming(
        " Hello there ", PolishStyle::concise, {}, [](auto) {}, CancellationToken());
    EXPECT_EQ(lastLines(coordinator(), 1).front(),
              "Polish test completed (gpt-4o-mini, style: concise, 11 chars, 0ms)");
}

TEST_F(CoordinatorWiringTest, ModelsFetchedWithUnsavedSettingsLeaveTheConfigAlone) {
    const AppConfig before = coordinator().config();
    // Stands for what the person has typed into the form but not saved. The request has to use
    // these values so that they can be tried out, and the settings in force must be the same
    // before and after.
    AIModelConfig typed = before.ai.model;
    typed.baseURL = "http://127.0.0.1:11434/v1";
    settingsTests->models = {std::vector<std::string>{"llama", "qwen"}, nullptr};
    coordinator().fetchAvailableAIModels(typed, [](auto) {});
    ASSERT_EQ(settingsTests->modelRequests.size(), 1u);
    EXPECT_EQ(settingsTests->modelRequests.front().baseURL, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(coordinator().config(), before);
    EXPECT_EQ(lastLines(coordinator(), 1).front(), "Fetched 2 available AI model(s)");

    // The connection test takes no model and so uses the settings in force. The model name and the
    // 321 ms are passed through from the service; the virtual clock has not moved.
    settingsTests->connection = {SettingsTestServices::ConnectionCheck{"gpt-4o-mini", 321}, nullptr};
    coordinator().testAIConnection([](auto) {});
    EXPECT_EQ(lastLines(coordinator(), 1).front(), "AI connection test passed (gpt-4o-mini, 321ms)");
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// MARK: - Published log list

class AppCoordinatorLogsTest : public AppCoordinatorTest {
  protected:
    // Each reset writes one line to the log.
    void logOneLine() { coordinator().resetConfigToDefaults(); }

    // Counts the signals sent since countPublications() was called. The connection is made on
    // request, so a test can open the logs page first and leave that step's publication out of its
    // count.
    int publications = 0;
    void countPublications() {
        QObject::connect(&coordinator(), &AppCoordinator::logEntriesChanged, [this] { ++publications; });
    }
};

TEST_F(AppCoordinatorLogsTest, ABurstOfLinesOnTheShownLogsPageIsPublishedOncePerInterval) {
    coordinator().setMainWindowVisible(true);
    coordinator().setSelectedPage(MainPage::logs);
    // Connected after the page was opened, so the count starts at zero with the page already
    // showing. Three lines are then written at the same instant: nothing is published for 149 ms,
    // and at 150 ms one signal brings all three.
    countPublications();
    logOneLine();
    logOneLine();
    logOneLine();
    EXPECT_TRUE(coordinator().logEntries().empty());
    scheduler->advance(149ms);
    EXPECT_EQ(publications, 0);
    scheduler->advance(1ms);
    EXPECT_EQ(publications, 1);
    ASSERT_EQ(coordinator().logEntries().size(), 3U);
    EXPECT_EQ(coordinator().logEntries(), coordinator().logRing().reversedEntries()) << "newest first";
    scheduler->advance(1s);
    EXPECT_EQ(publications, 1) << "a quiet log is not republished";
    // An explicit refresh looks at whether the ring changed since the last publication. Nothing
    // has, so the views are spared a redraw with the same content.
    coordinator().refreshLogs();
    EXPECT_EQ(publications, 1) << "an unchanged ring is not republished";
}

TEST_F(AppCoordinatorLogsTest, LinesWrittenWhileTheLogsPageIsHiddenWaitUntilItShows) {
    coordinator().setMainWindowVisible(true);
    countPublications();
    logOneLine();
    scheduler->advance(1s);
    EXPECT_EQ(publications, 0);
    // Switching to the logs page publishes without the 150 ms wait, because the person would
    // otherwise see an outdated list first.
    coordinator().setSelectedPage(MainPage::logs);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(coordinator().logEntries().size(), 1U);

    // The page stays selected while the window is hidden, which is the other way for the list to
    // be out of sight. The line written meanwhile appears when the window comes back, again at
    // once.
    coordinator().setMainWindowVisible(false);
    logOneLine();
    scheduler->advance(1s);
    EXPECT_EQ(coordinator().logEntries().size(), 1U) << "hidden window";
    coordinator().setMainWindowVisible(true);
    EXPECT_EQ(coordinator().logEntries().size(), 2U);
}

TEST_F(AppCoordinatorLogsTest, ClearingEmptiesTheRingAndTheListAndDropsAPendingRefresh) {
    coordinator().setMainWindowVisible(true);
    coordinator().setSelectedPage(MainPage::logs);
    logOneLine();
    scheduler->advance(150ms);
    // The second line leaves a refresh pending when the log is cleared. Clearing publishes the
    // empty list itself, so that refresh must not send another signal when its time comes.
    logOneLine();
    countPublications();
    coordinator().clearLogs();
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(coordinator().logEntries().empty());
    EXPECT_EQ(coordinator().logRing().count(), 0);
    EXPECT_EQ(coordinator().exportLogsText(), "");
    scheduler->advance(1s);
    EXPECT_EQ(publications, 1);
    // Clearing an empty log changes nothing that could be shown, so the count stays at 1.
    coordinator().clearLogs();
    EXPECT_EQ(publications, 1) << "an empty list is not republished";
}

}  // namespace
}  // namespace glimmet
