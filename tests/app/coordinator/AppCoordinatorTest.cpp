#include <gtest/gtest.h>

#include "app/coordinator/AppCoordinator.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/update/UpdatePackageDigest.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/app/update/UpdateTestFixtures.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

AppConfig withLanguage(std::string language) {
    AppConfig config = AppConfig::defaultConfig();
    config.language = std::move(language);
    return config;
}

class AppCoordinatorTest : public ::testing::Test {
  protected:
    explicit AppCoordinatorTest(AppConfig initial = withLanguage("zh-Hans"))
        : store(std::make_shared<FakeConfigStore>(std::move(initial))) {}

    AppCoordinator& coordinator() {
        if (!coordinator_) {
            coordinator_ =
                std::make_unique<AppCoordinator>(AppCoordinator::Services{.configStore = store,
                                                                          .scheduler = scheduler,
                                                                          .configIOQueue = queue,
                                                                          .userDefaults = defaults,
                                                                          .updateQueue = updateQueue,
                                                                          .environment = environment,
                                                                          .updateSession = updateSession});
        }
        return *coordinator_;
    }

    // Lets the debounce run out, runs the queued write and delivers its report.
    void completeWrites() {
        scheduler->advance(AppCoordinator::configSaveDelay);
        queue->runAll();
        scheduler->runPosted();
    }

    void setDragThreshold(double points) {
        coordinator().updateConfig([points](AppConfig& c) { c.dragThresholdPoints = points; });
    }

    std::vector<std::string> logMessages() {
        std::vector<std::string> messages;
        for (const auto& entry : coordinator().logRing().entries()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    std::shared_ptr<FakeConfigStore> store;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    // Feed requests wait here until a test runs them.
    std::shared_ptr<ManualSerialQueue> updateQueue = std::make_shared<ManualSerialQueue>();
    std::map<std::string, std::string> environment;
    std::shared_ptr<HttpSession> updateSession = std::make_shared<HttpSession>([] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return options;
    }());

  private:
    std::unique_ptr<AppCoordinator> coordinator_;
};

// MARK: - Debounced saving

TEST_F(AppCoordinatorTest, BurstOfEditsGivesOneWriteOfTheLastRecord) {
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

TEST_F(AppCoordinatorTest, ImportReplacesTheSettingsWritesThemAtOnceAndDropsTheWaitingWrite) {
    setDragThreshold(5);
    AppConfig file = withLanguage("en");
    file.debounceMilliseconds = 99;
    coordinator().importConfigData(store->exportJSON(file));

    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0], file);
    EXPECT_EQ(coordinator().config(), file);
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "en");
    EXPECT_EQ(coordinator().appearanceState().language(), "en");
    EXPECT_EQ(coordinator().noticeMessage(), "Configuration imported");
    EXPECT_EQ(logMessages().back(), "Configuration imported successfully");
    completeWrites();
    EXPECT_EQ(store->saves().size(), 1u) << "the superseded edit must not overwrite the import";
}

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

TEST_F(AppCoordinatorTest, ImportWhoseWriteFailsStillSavesTheSettingsInMemory) {
    setDragThreshold(5);
    store->failNextSaves(1);
    EXPECT_THROW(coordinator().importConfigData(store->exportJSON(withLanguage("en"))), std::exception);
    EXPECT_EQ(coordinator().config().dragThresholdPoints, 5);
    EXPECT_EQ(coordinator().config().language, "zh-Hans");
    completeWrites();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0], coordinator().config());
}

TEST_F(AppCoordinatorTest, ResetWritesTheDefaultsAtOnceAndDropsTheWaitingWrite) {
    setDragThreshold(5);
    coordinator().resetConfigToDefaults();
    ASSERT_EQ(store->saves().size(), 1u);
    EXPECT_EQ(store->saves()[0], AppConfig::defaultConfig());
    EXPECT_EQ(coordinator().config(), AppConfig::defaultConfig());
    EXPECT_EQ(coordinator().noticeMessage(), "已恢复默认配置");
    completeWrites();
    EXPECT_EQ(store->saves().size(), 1u);
}

TEST_F(AppCoordinatorTest, ResetWhoseWriteFailsKeepsTheDefaultsAndSaysSo) {
    setDragThreshold(5);
    store->failNextSaves(1);
    coordinator().resetConfigToDefaults();
    EXPECT_EQ(coordinator().config(), AppConfig::defaultConfig());
    EXPECT_EQ(coordinator().errorMessage(), "disk full");
    const auto messages = logMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Failed to save default config: disk full"),
              messages.end());
    EXPECT_EQ(messages.back(), "Configuration reset to defaults");
}

// MARK: - Language and commands

TEST_F(AppCoordinatorTest, LanguageReachesTheUserDefaultsAtStartAndOnChange) {
    coordinator();
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "zh-Hans");
    const int writes = defaults->writeCount();
    setDragThreshold(9);
    EXPECT_EQ(defaults->writeCount(), writes) << "only a language change writes the key";
    coordinator().updateConfig([](AppConfig& c) { c.language = "en"; });
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "en");
    EXPECT_FALSE(coordinator().isChineseUI());
}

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
        if (std::string_view(c.name) == "not-a-number threshold") {
            from.dragThresholdPoints = std::nan("");
        }
        AppConfig to = from;
        c.edit(to);
        EXPECT_EQ(AppCoordinator::captureSettingsChanged(from, to), c.counts) << c.name;
    }
}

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
    coordinator().updateHotkey(hotkey);
    EXPECT_EQ(coordinator().config().hotkey, hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "全局快捷键已更新：⌃ Space");
    coordinator().updateConfig([](AppConfig& c) { c.language = "en"; });
    coordinator().updatePaletteHotkey(hotkey);
    EXPECT_EQ(coordinator().config().paletteHotkey, hotkey);
    EXPECT_EQ(coordinator().noticeMessage(), "Command Palette shortcut updated: ⌃ Space");
    coordinator().setClipboardProtection(false);
    coordinator().setShowInlineBubble(false);
    EXPECT_FALSE(coordinator().config().clipboardProtectionEnabled);
    EXPECT_FALSE(coordinator().config().translate.showInlineBubble);
}

// A settings file that could not be used must not reset or freeze the settings without a word.
TEST_F(AppCoordinatorTest, ASettingsFileThatCouldNotBeUsedIsToldOnceAtStart) {
    struct Case {
        std::string name;
        std::optional<std::filesystem::path> backup;
        std::optional<std::string> keptError;
        std::optional<std::string> notice;
        std::string warning;
    };
    const Case cases[] = {
        {"moved aside", "/home/ann/.config/Glimmet/config.corrupt.1740816000250.json", std::nullopt,
         "设置文件无法读取，所有设置已恢复为默认值。原文件已移至：/home/ann/.config/Glimmet/"
         "config.corrupt.1740816000250.json",
         "The settings file could not be read; every setting is back to its default and the file was moved "
         "to /home/ann/.config/Glimmet/config.corrupt.1740816000250.json"},
        {"kept unread", std::nullopt, "The Glimmet settings file /x/config.json could not be read (…).",
         "设置文件无法读取，已原样保留；在它能被读取之前，设置不会被保存。",
         "The Glimmet settings file /x/config.json could not be read (…)."},
        {"read", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->backup = c.backup;
        store->keptError = c.keptError;
        AppCoordinator coordinator(AppCoordinator::Services{.configStore = store,
                                                            .scheduler = scheduler,
                                                            .configIOQueue = queue,
                                                            .userDefaults = defaults,
                                                            .updateQueue = updateQueue});
        std::vector<MemoryLogRing::LogEntry> logged;
        QObject::connect(&coordinator, &AppCoordinator::logAppended,
                         [&](const MemoryLogRing::LogEntry& entry) { logged.push_back(entry); });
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
        EXPECT_EQ(warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        coordinator.stop();
    }
}

TEST_F(AppCoordinatorTest, NoticeClearsAfterItsTimeUnlessReplaced) {
    coordinator().showNotice("one");
    scheduler->advance(1s);
    coordinator().showNotice("two");
    scheduler->advance(2s);
    EXPECT_EQ(coordinator().noticeMessage(), "two") << "the first notice's timer must not clear the second";
    scheduler->advance(600ms);
    EXPECT_FALSE(coordinator().noticeMessage().has_value());
}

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
        EXPECT_EQ(windowRequests - before, c.page ? 1 : 0) << c.url;
        EXPECT_EQ(coordinator().selectedPage(), c.page.value_or(MainPage::actions)) << c.url;
        EXPECT_EQ(coordinator().config().triggerMode, c.mode) << c.url;
    }
}

// MARK: - The updater

// The coordinator's updater against a loopback feed.
class AppCoordinatorUpdaterTest : public AppCoordinatorTest {
  protected:
    AppCoordinatorUpdaterTest() {
        environment = {{"GLIMMET_UPDATE_URL", server.baseURL() + "/feed.json"},
                       {"XDG_CACHE_HOME", (folder.path() / "cache").string()},
                       {"HOME", folder.path().string()}};
    }

    // A release newer than any this program states.
    void serveRelease(const std::string& digest = updatetest::kDigest) {
        const auto m = updatetest::manifest("99.0.0", server.baseURL() + "/Glimmet-99.0.0.tar.gz", digest);
        server.enqueue(testsupport::ScriptedAnswer::response(200, {{"Content-Type", "application/json"}},
                                                             encodeJson(m).dump()));
    }
    void settle() {
        for (int round = 0; round < 20; ++round) {
            updateQueue->runAll();
            scheduler->runPosted();
        }
    }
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

TEST_F(AppCoordinatorUpdaterTest, CheckFromTheInterfaceIsTheUsersAndPostsItsNotice) {
    serveRelease();
    coordinator().checkForUpdatesFromUI(true);
    EXPECT_EQ(coordinator().selectedPage(), MainPage::settings);
    EXPECT_TRUE(coordinator().updateManager().isChecking());
    EXPECT_TRUE(coordinator().updateManager().inFlightCheckIsUserInitiated());
    settle();
    EXPECT_EQ(coordinator().noticeMessage(), "发现新版本 v99.0.0");
}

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

    int publications = 0;
    void countPublications() {
        QObject::connect(&coordinator(), &AppCoordinator::logEntriesChanged, [this] { ++publications; });
    }
};

TEST_F(AppCoordinatorLogsTest, ABurstOfLinesOnTheShownLogsPageIsPublishedOncePerInterval) {
    coordinator().setMainWindowVisible(true);
    coordinator().setSelectedPage(MainPage::logs);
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
    coordinator().refreshLogs();
    EXPECT_EQ(publications, 1) << "an unchanged ring is not republished";
}

TEST_F(AppCoordinatorLogsTest, LinesWrittenWhileTheLogsPageIsHiddenWaitUntilItShows) {
    coordinator().setMainWindowVisible(true);
    countPublications();
    logOneLine();
    scheduler->advance(1s);
    EXPECT_EQ(publications, 0);
    coordinator().setSelectedPage(MainPage::logs);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(coordinator().logEntries().size(), 1U);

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
    logOneLine();
    countPublications();
    coordinator().clearLogs();
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(coordinator().logEntries().empty());
    EXPECT_EQ(coordinator().logRing().count(), 0);
    EXPECT_EQ(coordinator().exportLogsText(), "");
    scheduler->advance(1s);
    EXPECT_EQ(publications, 1);
    coordinator().clearLogs();
    EXPECT_EQ(publications, 1) << "an empty list is not republished";
}

}  // namespace
}  // namespace glimmet
