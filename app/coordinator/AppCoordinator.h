#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/PermissionManager.h"
#include "app/capture/SelectionCapture.h"
#include "app/coordinator/ActionRoad.h"
#include "app/coordinator/CapsuleRoad.h"
#include "app/coordinator/CapsuleSession.h"
#include "app/coordinator/ConfigStoring.h"
#include "app/coordinator/DiagnosticLog.h"
#include "app/coordinator/DictionaryWatch.h"
#include "app/coordinator/DrawAhead.h"
#include "app/coordinator/FrontmostApp.h"
#include "app/coordinator/NoticeBoard.h"
#include "app/coordinator/PaletteRoad.h"
#include "app/coordinator/PresentationTrace.h"
#include "app/coordinator/QuietRelease.h"
#include "app/coordinator/ResultBubblePresenter.h"
#include "app/coordinator/SettingCommands.h"
#include "app/coordinator/SettingsChecks.h"
#include "app/coordinator/SettingsRecord.h"
#include "app/coordinator/SettingsTestServices.h"
#include "app/coordinator/StageBreakdown.h"
#include "app/coordinator/StreamedActionRunner.h"
#include "app/coordinator/TimedPause.h"
#include "app/coordinator/URLCommand.h"
#include "app/coordinator/WeakSelf.h"
#include "app/coordinator/WindowPresence.h"
#include "app/executors/ActionExecutionResult.h"
#include "app/executors/ExecutorTable.h"
#include "app/executors/TranslateExecutor.h"
#include "app/keys/AsyncKeyStore.h"
#include "app/keys/KeyStore.h"
#include "app/models/AppearanceState.h"
#include "app/models/ConfigEditing.h"
#include "app/models/DesktopServiceStates.h"
#include "app/models/MainPage.h"
#include "app/models/MainWindowModel.h"
#include "app/models/UptimeClock.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/panels/QuickPalettePresenting.h"
#include "app/platform/Clipboard.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/PlatformCapabilities.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SelfInstallHost.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/TaskSlot.h"
#include "app/platform/URLOpener.h"
#include "app/platform/UserDefaults.h"
#include "app/update/UpdateManager.h"
#include "core/actions/ActionAvailability.h"
#include "core/actions/ActionBarPlan.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/config/RuntimeMetrics.h"
#include "core/net/HttpSession.h"
#include "core/net/NetworkHelper.h"
#include "core/update/SemanticVersion.h"

namespace glimmet {

// The hub of the program: holds every long-lived service and the units that own their own state
// (SettingsRecord, DiagnosticLog, NoticeBoard, QuietRelease, PaletteRoad, CapsuleSession,
// CapsuleRoad, ActionRoad, SettingCommands, SettingsChecks, DrawAhead, WindowPresence, FrontmostApp,
// DictionaryWatch), wires them, runs the start and the stop, applies configuration changes and
// answers the commands of the windows, the tray and the URL scheme, mostly by handing them to a
// unit. Lives on the main thread. Windows never see it: they get its view models and narrow
// interfaces (ConfigEditing).
class AppCoordinator final : public QObject, public ConfigEditing {
    Q_OBJECT

  public:
    struct Services {
        std::shared_ptr<ConfigStoring> configStore;
        std::shared_ptr<Scheduler> scheduler;
        // Settings writes, one at a time, off the main thread.
        std::shared_ptr<SerialQueue> configIOQueue;
        std::shared_ptr<UserDefaults> userDefaults;
        // The updater's blocking feed requests and downloads (a queue of its own when null).
        std::shared_ptr<SerialQueue> updateQueue;
        // The process environment; the updater reads its feed address override from it.
        std::map<std::string, std::string> environment = {};
        // The updater's connections; absent, it makes its own (proxy from the environment).
        std::shared_ptr<HttpSession> updateSession = nullptr;
        // Lets the updater replace the running copy; absent, it only shows the verified package.
        std::shared_ptr<SelfInstallHost> updateInstallHost = nullptr;
        // Shows the verified package's folder and opens the release and download pages.
        std::shared_ptr<URLOpener> updateURLOpener = nullptr;

        // What follows is optional: a coordinator without it runs the settings and the windows
        // only (accessibility counts as missing, nothing is captured or shown beside a selection).
        struct PermissionPorts {
            std::unique_ptr<AccessibilityTrust> trust;
            std::unique_ptr<RemindersAccess> reminders;
            std::unique_ptr<LoginItemService> loginItems;
            std::unique_ptr<SystemSettingsPanes> settingsPanes;
        };
        PermissionPorts permissions = {};
        // Builds the capture once the coordinator can answer its settings provider.
        std::function<std::unique_ptr<SelectionCapture>(std::function<AppConfig()> configProvider,
                                                        MemoryLogRing& logRing)>
            makeSelectionCapture = nullptr;
        // The capsule's window and the screens it is placed on.
        std::shared_ptr<const ScreenList> screens = nullptr;
        FloatingActionPanelController::PanelFactory makeCapsuleWindow = nullptr;
        std::unique_ptr<ResultBubblePresenter> resultBubble = nullptr;
        // The command palette: shown after a palette capture, it hands the chosen entry back.
        std::unique_ptr<QuickPalettePresenting> commandPalette = nullptr;
        // The executor of each action kind.
        std::shared_ptr<const ExecutorTable> executors = nullptr;
        // The coordinator's own streamed runs and the replacement of the selection.
        std::unique_ptr<StreamedActionRunner> streamedActions = nullptr;
        std::unique_ptr<SelectionReplacer> selectionReplacer = nullptr;
        // The translation copied when the inline bubble is off, and the tap that confirms it.
        std::shared_ptr<Clipboard> clipboard = nullptr;
        std::shared_ptr<HapticPerformer> haptic = nullptr;
        // The pointer, bottom-left origin.
        std::function<ScreenPoint()> mouseLocation = nullptr;
        // The translation and AI services as the settings pages' tests use them.
        std::shared_ptr<SettingsTestServices> settingsTests = nullptr;
        // Open the translation engine's and the AI endpoint's connections ahead of the first
        // request; at start and when their endpoints change.
        std::function<void(const TranslateConfig&)> warmupTranslation = nullptr;
        std::function<void(const AppConfig&)> warmupAI = nullptr;
        // Calls off Ask AI's hand-offs to a desktop program still under way: no program comes
        // forward and no key goes out after the person said no. None: they run to their end.
        std::function<void()> cancelHandOffs = nullptr;
        // Opens what requests need (a library the tray at rest does without) off the main thread,
        // a moment after the first press that may begin a selection, so that the first request
        // need not wait for it.
        std::function<void()> prepareNetwork = nullptr;
        // Opens what a gesture's capture would open at its first use (the clipboards' reading
        // connections, the threads of its queues), once the start is over, beside the capsule
        // drawn ahead.
        std::function<void()> prepareCapture = nullptr;
        // Finds, off the main thread, the fonts and fallbacks the windows draw with and puts them in
        // use, then calls back on the main thread; the capsule is drawn ahead only after that. None:
        // the fonts are taken as they come.
        std::function<void(std::function<void()> resolved)> resolveFonts = nullptr;
        // The API keys the settings pages save and clear; none in tests that need no keys.
        std::shared_ptr<KeyStore> keys = nullptr;
        // Where the keyring is asked (a queue of its own when none is given): never the main
        // thread, which a keyring behind an unlock prompt would stop.
        std::shared_ptr<SerialQueue> keysQueue = nullptr;
        // The translate page: the translate executor, the language detector and the on-device backend.
        std::shared_ptr<TranslateExecutor> translateExecutor = nullptr;
        std::shared_ptr<const LanguageDetector> languageDetector = nullptr;
        std::shared_ptr<OnDeviceTranslation> onDeviceTranslation = nullptr;
        // The calling thread's CPU time, for the timing lines of the palette and the capsule.
        std::function<std::optional<std::chrono::nanoseconds>()> threadCpuTime = nullptr;
        // What this desktop session can run; outlives the coordinator. None: everything counts as
        // available.
        PlatformCapabilities* capabilities = nullptr;
        // Asks the local dictionary server whether it runs, off the main thread; the answer comes
        // on the main thread. None: the dictionary counts as running.
        std::function<void(std::function<void(DictionaryLookup::ServerState)>)> askDictionaryServer = nullptr;
        // Hands what the toolkit cached and the allocator's free pages back to the system once the
        // floating windows have been let go; none: nothing more is released.
        std::function<void()> releaseMemory = nullptr;
        // Hands back the resident pages the program can read again from their files (code, fonts)
        // once nothing shows or runs; returns at once. None: they stay.
        std::function<void()> releaseCleanPages = nullptr;
        // The same with the program's own code: at the end of the start-up and once the main window
        // closed, most of the code that ran does not run again. None: releaseCleanPages.
        std::function<void()> releaseAllCleanPages = nullptr;
        // Ends the network helper once its transfers have; the connections it keeps go with it and
        // the next request starts another. None: it ends after its own quiet while.
        std::function<void()> endNetworkHelper = nullptr;
    };

    static constexpr std::chrono::milliseconds configSaveDelay = SettingsRecord::saveDelay;
    static constexpr std::chrono::milliseconds noticeDuration{2600};
    // The start's word on settings it could not use names them: time to read it, or to close it.
    static constexpr std::chrono::seconds startupWarningDuration{20};
    static constexpr std::chrono::seconds uptimeInterval = WindowPresence::uptimeInterval;
    static constexpr int logCapacity = DiagnosticLog::capacity;
    static constexpr std::chrono::milliseconds palettePrewarmDelay = DrawAhead::palettePrewarmDelay;
    static constexpr std::chrono::seconds capsuleAheadDelay = DrawAhead::capsuleAheadDelay;
    // The quiet whiles QuietRelease counts.
    static constexpr std::chrono::seconds floatingWindowsQuietWhile = QuietRelease::floatingWindowsQuietWhile;
    static constexpr std::chrono::seconds usedPagesQuietWhile = QuietRelease::usedPagesQuietWhile;
    static constexpr std::chrono::seconds startupQuietWhile = QuietRelease::startupQuietWhile;
    static constexpr std::chrono::seconds startupEndQuietWhile = QuietRelease::startupEndQuietWhile;
    static constexpr std::chrono::seconds updateCheckQuietWhile = QuietRelease::updateCheckQuietWhile;
    static constexpr std::chrono::seconds actionConnectionsKeptWarm = QuietRelease::actionConnectionsKeptWarm;
    static constexpr std::chrono::milliseconds logRefreshDelay = DiagnosticLog::refreshDelay;
    static constexpr std::chrono::milliseconds successDismissDelay = ActionRoad::successDismissDelay;
    static constexpr std::chrono::milliseconds failureResetDelay = ActionRoad::failureResetDelay;

    // Loads the settings; starts nothing.
    explicit AppCoordinator(Services services);
    ~AppCoordinator() override;

    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    // Settings.
    const AppConfig& config() const override { return settings_.config(); }
    // Applies one edit to a copy of the settings; a changed result is published, applied and
    // written 120 ms later, so that a burst of edits gives one write.
    void updateConfig(const std::function<void(AppConfig&)>& edit) override;
    // Writes the waiting record now and waits for it.
    void flushPendingConfigSave() { settings_.flush(); }
    std::string exportConfigData() const override { return settings_.exportData(); }
    // What the bytes of a settings file hold, repaired where a value does not read. Throws when
    // they are no settings file.
    ConfigStoring::ImportReading readConfigImport(std::string_view bytes) const {
        return settings_.readImport(bytes);
    }
    // The same as a function any thread may call: it holds the store, not the coordinator.
    std::function<ConfigStoring::ImportReading(std::string_view)> configImportReader() const {
        return settings_.importReader();
    }
    // Replaces the settings by the bytes of a settings file and writes them at once on the settings
    // queue (a failed write is logged and shown, as for any edit); launch at login follows, or the
    // notice says it could not. Throws when the bytes do not read; the settings are then unchanged.
    void importConfigData(std::string_view bytes) override;
    void resetConfigToDefaults() override;
    const std::optional<AppConfig>& pendingConfigToSave() const { return settings_.pendingSave(); }
    std::uint64_t pendingConfigSaveGeneration() const { return settings_.pendingSaveGeneration(); }

    // Whether a change between two records must be pushed into the capture machinery.
    static bool captureSettingsChanged(const AppConfig& from, const AppConfig& to) {
        return SettingsRecord::captureSettingsChanged(from, to);
    }

    // Commands that switch single settings.
    // Sets the mode; any mode but paused, and paused during a timed pause, ends the timed pause.
    void setTriggerMode(TriggerMode mode) { commands_.setTriggerMode(mode); }
    // Pauses for that many minutes (at least one), then returns to the mode before.
    void pauseTemporarily(std::int64_t minutes) { commands_.pauseTemporarily(minutes); }
    // Forgets the timed pause; the mode stays.
    void cancelTimedPause() { commands_.cancelTimedPause(); }
    const std::optional<Date>& timedPauseResumeDate() const { return commands_.timedPause().resumeDate(); }
    void setAutoPopup(bool enabled) { commands_.setAutoPopup(enabled); }
    void toggleAutoPopup() { setAutoPopup(!config().autoPopupEnabled); }
    void setClipboardProtection(bool enabled) { commands_.setClipboardProtection(enabled); }
    void toggleClipboardProtection() { setClipboardProtection(!config().clipboardProtectionEnabled); }
    // Through the permission manager; a failure is logged and shown, the settings stay.
    void setLaunchAtLogin(bool enabled);
    // Excludes the frontmost application from automatic pop-up, or takes it back.
    void toggleFrontmostAppExclusion() { commands_.toggleFrontmostAppExclusion(); }
    bool isFrontmostAppProtected() const { return frontmost_.isProtected(); }
    bool isFrontmostAppExcluded() const { return frontmost_.isExcluded(config().rules); }
    void setShowInlineBubble(bool enabled) { commands_.setShowInlineBubble(enabled); }
    void updateHotkey(const HotkeyConfig& hotkey) { commands_.updateHotkey(hotkey); }
    void updatePaletteHotkey(const HotkeyConfig& hotkey) { commands_.updatePaletteHotkey(hotkey); }
    // The desktop refused the configured hotkey at its last registration: another program holds it.
    bool hotkeyTaken() const;
    bool paletteHotkeyTaken() const;
    // What the start notice says when a hotkey is taken; none when both are bound.
    std::optional<std::string> takenHotkeysNotice() const;

    // Life.
    void start();
    // Harmless on a coordinator that never started.
    void stop();
    bool isStarted() const { return started_; }
    // Capture counts as running: not paused, and accessibility granted or hotkeys only.
    bool isEngineActive() const { return engineActive_; }
    void refreshEngineActive();
    // Publishes whether the hotkeys are taken when the last registration changed that.
    void syncHotkeyRegistration();

    // Floating panels.
    // Closes the capsule, the bubble and the palette and cancels the running action; does
    // nothing when none of them shows and nothing runs.
    void dismissFloatingUI(bool animated);
    void cancelCurrentExecution() { actions_->cancel(); }
    bool isAnyFloatingPanelVisible() const;
    // Hands back the pages that can be read again from their files, unless a window shows, an
    // action runs or an update is checked or fetched; whether it did.
    // `withProgramCode`: the program's own code too (after the start-up, once the main window
    // closed).
    bool releaseCleanPagesIfQuiet(bool withProgramCode = false) {
        return quietRelease_.releaseCleanPagesIfQuiet(withProgramCode);
    }
    // The main window closed a while ago: what its pages ran goes, the program's own code with it.
    // While a floating window, the tray's menu, an action or an update holds the pages, asked again
    // each quiet while, until it is done, the window shows again or a press comes (the press's own
    // release then hands the pages back).
    void releaseClosedWindowPages() { quietRelease_.releaseClosedWindowPages(); }
    // The main window closed: the connections its pages opened (a connection check, a warm-up)
    // go with the network helper, at once, or once the last action's connections were kept their
    // while. Not while an action or the update check runs or a press holds the floating windows,
    // nor once the window shows again; the helper then ends after its own quiet while.
    void releaseNetworkAfterMainWindow() { quietRelease_.releaseNetworkAfterMainWindow(); }
    // The point, bottom-left origin, falls on a floating panel that counts as visible.
    bool isPointInsideFloatingPanel(double x, double y) const;

    // From a selection to the capsule, and the capsule's actions.
    void handleSelectionCaptured(const SelectionContext& context) {
        capsuleRoad_->selectionCaptured(context);
    }
    void handleContextEnriched(const SelectionContext& context) { capsuleRoad_->contextEnriched(context); }
    void handleSelectionWithdrawn(const Uuid& id) { capsuleRoad_->selectionWithdrawn(id); }
    // The actions this session can run, as the capsule, the palette and the pages offer them.
    ActionAvailability actionAvailability() const;
    // A backend came or went: a capsule on screen is planned again.
    void handleCapabilitiesChanged();
    // The local dictionary server as last asked; checking until its first answer.
    DictionaryServiceState dictionaryServiceState() const { return dictionary_.state(); }
    // Asks the dictionary server again (one ask at a time); a changed answer is published as
    // capabilitiesChanged.
    void checkDictionaryService() { dictionary_.check(); }
    void handleCapsuleDismissed() { capsuleRoad_->capsuleDismissed(); }
    void performAction(const ActionDescriptor& descriptor, ActionModifierState modifiers) {
        actions_->perform(descriptor, modifiers);
    }
    void presentResultBubble(BubbleContent content, const SelectionContext& context) {
        actions_->presentBubble(std::move(content), context);
    }
    AskAITargetConfig resolveAskAITarget(const ActionDescriptor& descriptor) const {
        return actions_->resolveAskAITarget(descriptor);
    }
    static std::optional<std::string> explicitTargetLanguage(const ActionDescriptor& descriptor) {
        return ActionRoad::explicitTargetLanguage(descriptor);
    }
    PolishStyle polishStyle(const ActionDescriptor& descriptor) const {
        return actions_->polishStyle(descriptor);
    }
    const std::optional<SelectionContext>& currentContext() const { return capsule_.context(); }
    const std::optional<ActionBarPlan>& currentPlan() const { return capsule_.plan(); }
    bool isExecuting() const { return capsule_.isRunning(); }

    // Windows and pages.
    void setPopoverVisible(bool visible) { presence_.setPopoverVisible(visible); }
    bool isPopoverVisible() const { return presence_.popoverVisible(); }
    void setMainWindowVisible(bool visible) { presence_.setMainWindowVisible(visible); }
    bool isMainWindowVisible() const { return presence_.mainWindowVisible(); }
    MainPage selectedPage() const { return mainWindowModel_.selectedPage(); }
    // Selects a page and refreshes what it shows.
    void setSelectedPage(MainPage page);
    void openMainWindow(std::optional<MainPage> page);
    std::function<void()> onRequestShowMainWindow;
    // A passing desktop notification, for what must reach the person when no window of ours
    // shows (a hand-off's failure after the capsule went).
    std::function<void(const std::string& text)> onDesktopNotification;

    // Commands of the tray, the menu and the URL scheme. A message of the single-instance channel
    // is read as URLMessage says (its limits, and one log line for what it dropped).
    static constexpr std::size_t maxURLsPerMessage = URLMessage::maxAddresses;
    static constexpr std::size_t maxURLLength = URLMessage::maxLength;
    void handleIncomingURLs(const std::vector<std::string>& urls);
    void handleIncomingURL(std::string_view url);
    void triggerManualPopup();
    // Closes an open palette (giving the previous application its focus back), else starts the
    // palette's capture. `userTime` is the windowing system's time of the key press that asked
    // for it (0: none, as from a menu), with which the palette asks to be activated.
    void triggerCommandPalette(std::uint32_t userTime = 0);

    // The command palette. A palette capture delivered its selection (or none) and the application
    // in front when it began: the capsule and the bubble close and the palette opens.
    void handlePaletteCapture(const std::optional<SelectionContext>& context,
                              const std::optional<RunningApplication>& previousApp);
    // An entry chosen in the palette, after the palette closed and the focus went back.
    void handlePaletteItem(const PaletteItem& item, ActionModifierState modifiers,
                           const std::optional<SelectionContext>& context) {
        actions_->runPaletteEntry(item, modifiers, context);
    }
    // The palette closed without running an entry.
    void handlePaletteDismissed();
    bool isCommandPaletteVisible() const { return paletteRoad_.isVisible(); }
    // Closes an open palette; `restorePreviousApp` gives the application before it the focus back.
    void dismissCommandPalette(bool restorePreviousApp);
    // The clipboard actions a palette entry runs wait this long for the focus to come back.
    static constexpr std::chrono::milliseconds paletteActionDelay = PaletteRoad::entryDelay;
    void checkForUpdatesFromUI(bool openSettingsWindow);
    // Hands a web page (a release or download page) to the desktop's browser; a refusal is
    // logged and said in a notice.
    void openExternalPage(const std::string& address);

    // The settings pages' tests; each writes one diagnostic line and hands the outcome back on
    // the main thread.
    void testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                       std::function<void(TestOutcome<TranslationOutput>)> done) {
        settingsChecks_.testTranslate(text, targetLanguage, std::move(done));
    }
    void logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                   std::optional<std::int64_t> ttftMs, double totalMs, bool streamed);
    // With the settings given, or those in force; `config` stays as it is.
    void fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                std::function<void(TestOutcome<std::vector<std::string>>)> done) {
        settingsChecks_.fetchAvailableAIModels(overrideModelConfig, std::move(done));
    }
    void testAIConnection(std::function<void(TestOutcome<SettingsTestServices::ConnectionCheck>)> done) {
        settingsChecks_.testAIConnection(std::move(done));
    }
    // The AI endpoint's connection opened ahead of use, with the settings in force.
    void warmupAIConnection();
    // The key store of the settings pages; null when the program was built without one. The main
    // thread asks it through keychain(), or reads only its cache.
    KeyStore* keys() const { return services_.keys.get(); }
    AsyncKeyStore* keychain() const { return keychain_.get(); }
    // A cancelled polish test ends its request and writes no line.
    void testPolishStreaming(const std::string& text, PolishStyle style,
                             SettingsTestServices::PartialHandler onPartial,
                             std::function<void(TestOutcome<SettingsTestServices::PolishOutput>)> done,
                             const CancellationToken& cancellation) {
        settingsChecks_.testPolishStreaming(text, style, std::move(onPartial), std::move(done), cancellation);
    }

    // The translate page's services; null when the program has none.
    TranslateExecutor* translateExecutor() const { return services_.translateExecutor.get(); }
    const LanguageDetector* languageDetector() const { return services_.languageDetector.get(); }
    OnDeviceTranslation* onDeviceTranslation() const { return services_.onDeviceTranslation.get(); }

    // Feedback.
    void showNotice(std::string text, std::chrono::milliseconds duration = noticeDuration) {
        notices_.show(std::move(text), duration);
    }
    // A notice of something that failed or needs the person.
    void showWarningNotice(std::string text, std::chrono::milliseconds duration = noticeDuration) {
        notices_.showWarning(std::move(text), duration);
    }
    const std::optional<std::string>& noticeMessage() const { return notices_.notice(); }
    bool noticeIsWarning() const { return notices_.isWarning(); }
    // The toast's close button: the notice goes at once and its timer with it.
    void clearNotice() { notices_.clear(); }
    const std::optional<std::string>& errorMessage() const { return notices_.error(); }
    void clearErrorMessage() { notices_.clearError(); }
    // Published for the main window's alert.
    void reportError(std::string message) { setErrorMessage(std::move(message)); }
    // The autostart entry could not be changed: a warning in the log and the description published.
    void reportLaunchAtLoginFailure(const std::exception_ptr& error);
    // Said once at start when the settings file could not be used whole: settings that did not read
    // were reset (named, the file copied aside), or the file was moved aside (and every setting
    // reset) or kept unread (and settings are not saved).
    const std::optional<std::string>& startupWarning() const { return startupWarning_; }
    // Calls `answer` with the accessibility trust once the system has answered (missing without
    // a permission manager): at once when it has.
    void whenAccessibilityKnown(std::function<void(bool trusted)> answer);

    bool isChineseUI() const;
    static std::string appVersionString();
    static std::int64_t appBuildNumber();
    // The running program's version for the updater: the version text with the build number, or
    // 0.3.2 with that build when the text is not a three-part version.
    static SemanticVersion currentSemanticVersion();

    MemoryLogRing& logRing() { return diagnosticLog_.ring(); }
    // To be called after every line added to the log ring for the coordinator; the logs page is
    // refreshed at most once per 0.15 s.
    void noteLogsChanged() { diagnosticLog_.noteChanged(); }
    void refreshLogs() { diagnosticLog_.refresh(); }
    void clearLogs() { diagnosticLog_.clear(); }
    std::string exportLogsText() const { return diagnosticLog_.exportText(); }
    // Newest first; kept fresh only while the logs page shows.
    const std::vector<MemoryLogRing::LogEntry>& logEntries() const { return diagnosticLog_.entries(); }
    // The counters as published (fresh while the window or the popover shows) and as they are.
    const RuntimeMetrics& runtimeMetrics() const { return metrics_; }
    const RuntimeMetrics& liveMetrics() const { return runtimeMetrics_; }
    // The frontmost application as published (fresh while the popover or the rules page shows).
    const std::optional<std::string>& frontmostBundleID() const { return frontmost_.bundleID(); }
    const std::optional<std::string>& frontmostAppName() const { return frontmost_.appName(); }
    // The newest frontmost identity, ahead of the published one.
    const std::optional<std::string>& liveFrontmostBundleID() const { return frontmost_.liveBundleID(); }
    PermissionManager* permissionManager() { return permissionManager_.get(); }
    FloatingActionPanelController* floatingPanel() { return floatingPanel_.get(); }
    SelectionCapture* selectionCapture() { return selectionCapture_.get(); }
    AppearanceState& appearanceState() { return appearanceState_; }
    UptimeClock& uptimeClock() { return uptimeClock_; }
    MainWindowModel& mainWindowModel() { return mainWindowModel_; }
    UpdateManager& updateManager() { return *updateManager_; }

    // At quit, after the windows closed: what this program left on the clipboard goes to the
    // desktop's clipboard manager, so it outlives the program.
    void handOverClipboard();
    static constexpr std::chrono::milliseconds clipboardHandOverLimit{2000};

  signals:
    void configChanged();
    void noticeChanged();
    void errorMessageChanged();
    void selectedPageChanged();
    void mainWindowVisibilityChanged();
    // One line was added to the diagnostic log.
    void logAppended(const MemoryLogRing::LogEntry& entry);
    void logEntriesChanged();
    void metricsChanged();
    void frontmostAppChanged();
    void engineActiveChanged();
    void timedPauseChanged();
    // A hotkey was bound or refused where it was not before.
    void hotkeyRegistrationChanged();
    // What is known of the stored keys changed (where each is, whether a keyring answered).
    void keysChanged();
    // What the session can run changed (a service began or stopped answering).
    void capabilitiesChanged();

  private:
    // Makes `updated` the settings everyone sees; `old` is the record it replaces.
    void publish(const AppConfig& old, AppConfig updated);
    void applyLanguageChange(const AppConfig& old);
    void setErrorMessage(std::string message) { notices_.setError(std::move(message)); }
    // The login item as the imported settings say; false when the desktop kept it otherwise (the
    // setting then says what the desktop has).
    bool applyImportedLaunchAtLogin();
    void perform(const URLCommand& command);
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message) {
        diagnosticLog_.append(level, category, std::move(message));
    }
    // "granted", "not granted" or why no grant can help, for the log.
    std::string accessibilityStateText() const;
    PresentationTrace::Clocks traceClocks() const;
    void refreshUptimeText();
    std::unique_ptr<UpdateManager> makeUpdateManager();
    void connectUpdateManager();
    void buildCaptureAndPanels(Services& services);
    void wireCallbacks();
    ActionRoad::Hooks actionRoadHooks();
    CapsuleRoad::Hooks capsuleRoadHooks();
    SettingCommands::Hooks settingCommandsHooks();
    DrawAhead::Hooks drawAheadHooks();
    WindowPresence::Hooks windowPresenceHooks();
    // A selection reached the capsule or the palette: the counters take it.
    void countTrigger(const SelectionContext& context);
    // Wraps `step` in a call that reaches the coordinator only while it lives.
    template <typename Step>
    auto whileAlive(Step step) const {
        return [self = weakSelf(), step = std::move(step)](auto&&... args) {
            if (AppCoordinator* coordinator = self()) {
                step(*coordinator, std::forward<decltype(args)>(args)...);
            }
        };
    }
    void syncPanelVisibility();
    bool isBubbleShowing() const;
    void publishLiveMetrics();
    void publishFrontmostApp();
    // The palette hotkey's key went down: a palette not drawn for a quiet while is drawn ahead
    // while the key is held.
    void readyCommandPalette();
    // What the quiet while's releases ask of the coordinator and do to its windows.
    QuietRelease::Hooks quietReleaseHooks();
    // An action's request ran until now: its connections are kept their while from here.
    void noteActionRan() { quietRelease_.noteActionRan(); }
    // Closes the panels at the person's input or, with `frontChanged`, at another program taking
    // the front.
    void handleDismissRequest(DismissReason reason, bool frontChanged = false);
    void warmupConnections(const AppConfig* old);
    // Gives the weak handle callbacks hold in place of the coordinator.
    std::function<AppCoordinator*()> weakSelf() const;
    // Logs a key file that exists but cannot be read.
    void watchKeyFile();

    Services services_;
    SettingsRecord settings_;
    // The record in force, as the coordinator reads it; settings_ alone changes it.
    const AppConfig& config_;
    DiagnosticLog diagnosticLog_;
    SettingsChecks settingsChecks_;
    AppearanceState appearanceState_;
    UptimeClock uptimeClock_;
    MainWindowModel mainWindowModel_;
    RuntimeMetrics runtimeMetrics_;
    std::unique_ptr<UpdateManager> updateManager_;

    bool started_ = false;
    NoticeBoard notices_;
    std::optional<std::string> startupWarning_;
    std::optional<std::string> startupWarningLog_;

    bool engineActive_ = false;
    bool hotkeyTaken_ = false;
    bool paletteHotkeyTaken_ = false;
    RuntimeMetrics metrics_;
    FrontmostApp frontmost_;
    // The selection shown, its plan and the action running for it.
    CapsuleSession capsule_;
    QuietRelease quietRelease_;
    SettingCommands commands_;
    DrawAhead drawAhead_;
    WindowPresence presence_;
    DictionaryWatch dictionary_;

    std::unique_ptr<AsyncKeyStore> keychain_;
    Services::PermissionPorts permissionPorts_;
    std::unique_ptr<PermissionManager> permissionManager_;
    std::unique_ptr<FloatingActionPanelController> floatingPanel_;
    std::unique_ptr<ResultBubblePresenter> resultBubble_;
    PaletteRoad paletteRoad_;
    // Run the capsule and the actions on the windows above; go before them.
    std::unique_ptr<ActionRoad> actions_;
    std::unique_ptr<CapsuleRoad> capsuleRoad_;
    // Last: it goes first, so nothing it reports reaches the panels after they are gone.
    std::unique_ptr<SelectionCapture> selectionCapture_;

    // Late reports of queued work check this before touching the coordinator.
    WeakSelf<AppCoordinator> alive_;
};

}  // namespace glimmet
