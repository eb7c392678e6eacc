#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ai/ConnectionTestResult.h"
#include "app/ai/ModelListResult.h"
#include "app/chat/ResolvedAIConfig.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/keys/KeyAccount.h"
#include "app/keys/KeyOperationOutcome.h"
#include "app/models/ConfigImportPreview.h"
#include "app/models/DesktopServiceStates.h"
#include "app/models/MainPage.h"
#include "app/models/UptimeClock.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"
#include "app/platform/FileChooser.h"
#include "app/platform/LocalKeyMonitor.h"
#include "app/platform/OnDeviceTranslation.h"
#include "app/platform/Scheduler.h"
#include "app/translation/TranslationResult.h"
#include "app/update/UpdateState.h"
#include "core/actions/ActionAvailability.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/config/RuntimeMetrics.h"
#include "core/config/TranslateConfig.h"
#include "core/support/CancellationToken.h"
#include "core/support/Date.h"

namespace glimmet {

// What the main window, the tray popover and the overview page read and ask of the program. The
// coordinator's adapter answers in the program, a fake in tests. Main thread.
class ControlSurface : public QObject {
    Q_OBJECT

  public:
    ~ControlSurface() override = default;

    // Published state.
    virtual const AppConfig& config() const = 0;
    virtual const RuntimeMetrics& metrics() const = 0;
    virtual std::int64_t enabledBuiltInActionCount() const = 0;
    // As the system last answered; false until it did.
    virtual bool accessibilityTrusted() const = 0;
    // No grant can help in this session: capture needs an X11 session.
    virtual bool accessibilityBlockedBySession() const = 0;
    virtual bool remindersAuthorized() const = 0;
    // The desktop refused to bind the hotkey: another program holds it.
    virtual bool hotkeyTaken() const = 0;
    virtual bool paletteHotkeyTaken() const = 0;
    virtual const UpdateState& updateState() const = 0;
    // The last update check that failed, while no later one answered.
    virtual std::optional<FailedUpdateCheck> lastFailedUpdateCheck() const = 0;
    virtual std::optional<Date> timedPauseResumeDate() const = 0;
    virtual std::optional<std::string> frontmostBundleID() const = 0;
    virtual std::optional<std::string> frontmostAppName() const = 0;
    // The newest frontmost identity, ahead of the published one; the protection test follows it.
    virtual std::optional<std::string> liveFrontmostBundleID() const = 0;
    virtual bool isFrontmostAppExcluded() const = 0;
    virtual MainPage selectedPage() const = 0;
    virtual std::optional<std::string> noticeMessage() const = 0;
    // The notice tells of something that failed or needs the person: drawn as a warning.
    virtual bool noticeIsWarning() const = 0;
    virtual std::optional<std::string> errorMessage() const = 0;
    virtual std::string appVersionString() const = 0;
    virtual const UptimeClock& uptimeClock() const = 0;
    virtual bool isPaletteOpen() const = 0;
    // The main thread's clock and delayed calls, for pages with timers of their own.
    virtual Scheduler& scheduler() const = 0;
    // Capture is running: not paused and allowed to read selections.
    virtual bool isEngineActive() const = 0;
    // The diagnostic log, newest first, while the logs page is on screen.
    virtual const std::vector<MemoryLogRing::LogEntry>& logEntries() const = 0;
    virtual int logCapacity() const = 0;

    // Commands.
    // Selects a page, also the selected one again (its page refreshes what it shows).
    virtual void selectPage(MainPage page) = 0;
    virtual void updateConfig(const std::function<void(AppConfig&)>& edit) = 0;
    virtual void setTriggerMode(TriggerMode mode) = 0;
    virtual void toggleAutoPopup() = 0;
    virtual void toggleClipboardProtection() = 0;
    virtual void pauseTemporarily(std::int64_t minutes) = 0;
    virtual void toggleFrontmostAppExclusion() = 0;
    // Both answer later: the state is published when the system has answered, then `done` runs.
    virtual void requestAccessibilityPrompt() = 0;
    virtual void refreshPermissions(std::function<void()> done) = 0;
    virtual void showNotice(std::string text) = 0;
    virtual void showWarningNotice(std::string text) = 0;
    virtual void clearNotice() = 0;
    virtual void clearError() = 0;
    virtual void setPopoverVisible(bool visible) = 0;
    virtual void showMainWindow() = 0;
    virtual void openSettings() = 0;
    virtual void quit() = 0;
    virtual void beginManualCapture() = 0;
    // Closes an open palette and returns to the previous application.
    virtual void closePalette() = 0;
    // Closes the capsule and the bubble at once, then captures for the palette.
    virtual void beginPaletteCapture() = 0;
    virtual bool hasVerifiedDownloadReady() const = 0;
    virtual void checkForUpdates() = 0;
    virtual void refreshLogs() = 0;
    // The whole log, oldest first, one line per entry; empty when the log is.
    virtual std::string exportLogsText() const = 0;
    virtual void clearLogs() = 0;

    // The settings page.
    virtual std::int64_t appBuildNumber() const = 0;
    // Whether the autostart entry is in place now, as last read.
    virtual bool launchAtLoginEnabled() const = 0;
    // Stores the live state on success; a refusal is logged and published as the error message.
    virtual void setLaunchAtLogin(bool enabled) = 0;
    virtual void setErrorMessage(std::string text) = 0;
    // The settings in memory as a settings file.
    virtual std::string exportConfigData() const = 0;
    // What the bytes would import, for the question asked before; throws when they are no settings
    // file. Changes nothing.
    virtual ConfigImportReading readConfigImport(std::string_view bytes) const = 0;
    // The same as a function any thread may call while it holds it.
    virtual std::function<ConfigImportReading(std::string_view)> configImportReader() const {
        return [this](std::string_view bytes) { return readConfigImport(bytes); };
    }
    // Runs `work` off the main thread, then what it returns on the main thread (a settings file to
    // import is read and judged there); where no queue is given for it, both at once.
    virtual void readOffMainThread(std::function<std::function<void()>()> work) { work()(); }
    // Throws when the bytes are no settings file or cannot be stored; the settings stay as they were.
    // Launch at login follows the file, or the notice says it could not.
    virtual void importConfigData(std::string_view bytes) = 0;
    virtual void resetConfigToDefaults() = 0;
    virtual void downloadUpdate(const AvailableUpdateInfo& info) = 0;
    virtual void cancelDownload() = 0;
    virtual void skipCurrentUpdate() = 0;
    virtual void clearSkippedVersion() = 0;
    virtual void installAndRelaunch() = 0;
    virtual void revealDownloadedInstaller() = 0;
    // Where the running copy lives, for the notice of the ready update.
    struct UpdateLocation {
        bool runningFromAppBundle = true;
        bool translocated = false;
        bool writable = true;
    };
    virtual UpdateLocation updateLocation() const = 0;
    virtual void openExternalPage(const std::string& address) = 0;

    // The settings page's trigger section and the rules page.
    // Stores the hotkey and says so; the notice tells when the desktop refused to bind it.
    virtual void updateHotkey(const HotkeyConfig& hotkey) = 0;
    virtual void updatePaletteHotkey(const HotkeyConfig& hotkey) = 0;
    // Opens the settings page recording a new main (or palette) hotkey.
    virtual void recordAnotherHotkey(bool palette) = 0;
    // The recording asked for and not yet begun (true: the palette's); taking it clears it.
    virtual std::optional<bool> takeHotkeyRecordingRequest() = 0;
    // Key-downs aimed at the program's windows, for the hotkey recorders.
    virtual LocalKeyMonitor& localKeyMonitor() const = 0;
    // The desktop's own file dialog; none: the program's.
    virtual FileChooser* fileChooser() const = 0;
    // Applications with a normal window now, named and drawn from their desktop files first.
    virtual std::vector<ApplicationDirectory::RunningApp> runningApplications() = 0;
    // An installed application by identity; none when no desktop file names it.
    virtual std::optional<ApplicationDirectory::RunningApp> installedApplication(
        const std::string& identity) = 0;
    // The identity an application file names; none when it is no application file.
    virtual std::optional<std::string> applicationFileIdentity(const std::string& path) = 0;
    // Every application the desktop's menus list, read off the main thread; `done` gets them on the
    // main thread (none without a catalogue).
    virtual void listInstalledApplications(std::function<void(std::vector<InstalledApplication>)> done) = 0;
    // The actions page's option drawers.
    // Installed checks, asked anew each time a drawer is built.
    virtual bool isTerminalInstalled(TerminalApp app) = 0;
    // The name of the program that runs the commands of a terminal choice (the desktop's terminal
    // for the former default); none when it is not installed.
    virtual std::optional<std::string> terminalProgramName(TerminalApp app) = 0;
    // Whether an application is registered for the routing client's "ruvo" scheme. The desktop
    // takes a while to tell: the answer comes once, later, on the main thread.
    virtual void checkRuvoInstalled(std::function<void(bool installed)> answer) = 0;
    virtual bool isDesktopAppInstalled(const std::string& bundleIdentifier, const std::string& appPath) = 0;
    // The actions this desktop session can run; the others are kept but never offered. Asking may
    // start a look at the desktop, whose answer comes as stateChanged.
    virtual ActionAvailability actionAvailability() const = 0;
    // False once the desktop is known to have no reminders service (no task list service answers).
    virtual bool isRemindersServiceAvailable() const = 0;
    // The one state of the reminders service every surface shows; a change comes as stateChanged.
    virtual RemindersServiceState remindersServiceState() const = 0;
    // The local dictionary server; a change comes as stateChanged.
    virtual DictionaryServiceState dictionaryServiceState() const = 0;
    // Asks the dictionary server again, off the main thread (a page that shows it was opened).
    virtual void recheckDictionaryService() = 0;
    // Asks the desktop again whether its reminders service answers, then hands over the list
    // titles, trimmed and each once; none without full access. `done` runs once, after this call
    // returned.
    virtual void loadReminderListNames(std::function<void(std::vector<std::string>)> done) = 0;
    // Asks for full access; `done` runs once, after this call returned, with the answer.
    virtual void requestRemindersAccess(std::function<void(bool granted)> done) = 0;
    // The translate page.
    // Its keys go through the endpoint editor's key operations below.
    virtual void clearTranslationCache() = 0;
    virtual void warmupTranslationConnection(const TranslateConfig& config) = 0;
    // The detected source and the target a translation of `text` would use.
    virtual std::pair<std::string, std::string> resolveTranslationLanguages(
        const std::string& text, const TranslateConfig& config) const = 0;
    using TranslationPartialHandler =
        std::function<void(const std::string& text, const std::string& engineLabel)>;
    // The translate action's own road (cache included); partial texts and `done` on the main thread.
    virtual void translateForTest(const std::string& text, const TranslateConfig& config,
                                  TranslationPartialHandler onPartial,
                                  std::function<void(TranslationResult)> done,
                                  const CancellationToken& cancellation) = 0;
    virtual void logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                           std::optional<std::int64_t> ttftMs, double totalMs,
                                           bool streamed) = 0;
    // Why on-device translation cannot run here, or nothing when it can.
    virtual std::optional<std::string> onDeviceTranslationUnavailableReason() const = 0;
    // The on-device engine's language packs into `target`, installed or not; `done` once, after
    // this call returned.
    virtual void loadLanguagePacks(
        const std::string& target,
        std::function<void(std::vector<OnDeviceTranslation::LanguagePack>)> done) = 0;

    // The AI page, the AI section of the settings page and their endpoint editor.
    // Where the account's key is kept; whether a system keyring answered: as last found off the
    // main thread (stateChanged() tells when that changes).
    virtual KeyLocation apiKeyLocation(KeyAccount account) const = 0;
    virtual bool keyringUsable() const = 0;
    // Store the trimmed key or remove it, off the main thread; both return at once. A key no store
    // could take throws its KeyStoreError; everything else comes to `report` on the main thread
    // (an unanswered keyring first as such, then the outcome when it comes).
    virtual void saveAPIKey(std::string_view key, KeyAccount account,
                            std::function<void(const KeyOperationOutcome&)> report) = 0;
    virtual void removeAPIKey(KeyAccount account, std::function<void(const KeyOperationOutcome&)> report) = 0;
    // The address (origin) the stored key of `account` belongs to, when the settings now give the
    // account another one: the key is then not sent until the person confirms it there. As last
    // found off the main thread.
    virtual std::optional<std::string> apiKeyHeldForOtherAddress(KeyAccount) const { return std::nullopt; }
    // Ties the stored key to the address the settings give the account now; as saveAPIKey().
    virtual void confirmAPIKeyAddress(KeyAccount, std::function<void(const KeyOperationOutcome&)> report) {
        if (report) {
            report({KeyOperationOutcome::Kind::done, KeyLocation::none, {}, {}});
        }
    }
    // The endpoint, model and key the AI requests would use with these settings.
    virtual ResolvedAIConfig resolveAIConfig(const AIModelConfig& ai,
                                             const TranslateConfig& translate) const = 0;
    // The tests; each answers once, on the main thread.
    virtual void fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                        std::function<void(ModelListResult)> done) = 0;
    virtual void testAIConnection(std::function<void(ConnectionTestResult)> done) = 0;
    // Cancelling ends the request itself; a cancelled run is not logged.
    virtual void testPolishStreaming(const std::string& text, PolishStyle style,
                                     TextPolishExecutor::PartialHandler onPartial,
                                     std::function<void(TextPolishExecutor::PolishResult)> done,
                                     const CancellationToken& cancellation) = 0;
    virtual void testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                               std::function<void(TranslationResult)> done) = 0;
    // The AI page's ask-AI targets.
    // The application entry of a desktop file the user chose; none when it is no readable one.
    virtual std::optional<DesktopEntry> desktopEntryAtFile(const std::string& path) = 0;
    // The desktop entry of an application identity (directly, or through the Linux identities a
    // well-known identifier stands for); none when this desktop has none.
    virtual std::optional<DesktopEntry> desktopEntryFor(const std::string& identity) = 0;

    // The AI page.
    // Opens the AI endpoint's connection ahead of the first request (the page came on screen).
    virtual void warmupAIConnection() = 0;

  signals:
    // Anything but the page, the notice and the error was republished.
    void stateChanged();
    void selectedPageChanged();
    void noticeChanged();
    void errorChanged();
    void logEntriesChanged();
    // recordAnotherHotkey() was asked for.
    void hotkeyRecordingRequested();
};

}  // namespace glimmet
