/*
 * Presents the application to its control surfaces through one interface, so that the pages depend
 * on ControlSurface and not on the coordinator behind it. Simple questions are forwarded inline to
 * the coordinator at the moment they are asked, while the object itself keeps only the popover
 * flag, a pending hotkey recording request and its share of the services handed in. Those services
 * come through setters after construction, so the application has to call the setters before a
 * page relies on what they supply. Longer work reports through callbacks, some with a cancellation
 * token, instead of return values.
 */
#pragma once

#include <functional>
#include <memory>

#include "app/coordinator/ActionsPageServices.h"
#include "app/models/ControlSurface.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"
#include "app/platform/LocalKeyMonitor.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

class AppCoordinator;
// Named here only for a pointer member, so the declaration is enough; code that calls through the
// pointer needs the full definition.
class PermissionManager;

// The control surfaces' view of the coordinator and of the permission manager it owns. Services
// the coordinator does not own are handed in by the application.
class CoordinatorControlSurface final : public ControlSurface {
  public:
    // Both arguments are kept as references and not owned, so the coordinator and the scheduler
    // must outlive this object. The reference members also mean that it cannot be assigned to or
    // pointed at another coordinator later.
    CoordinatorControlSurface(AppCoordinator& coordinator, Scheduler& scheduler);
    ~CoordinatorControlSurface() override;

    // Quitting is the application's.
    std::function<void()> onQuit;
    // The desktop's applications and the program's own key-downs; without them the rules page
    // lists nothing running and the recorders capture nothing.
    void setDesktopPorts(std::shared_ptr<ApplicationDirectory> directory,
                         std::shared_ptr<ApplicationCatalogue> catalogue,
                         std::shared_ptr<LocalKeyMonitor> keyMonitor);
    void setActionsPageServices(ActionsPageServices services);
    // Where the pickers' list of installed applications is read; none: on the main thread.
    // The desktop's own file dialog for the pages; none: Qt's.
    void setFileChooser(std::shared_ptr<FileChooser> chooser) { fileChooser_ = std::move(chooser); }
    // Takes a share of the queue and gives up the share in any queue set before. A queue ends with
    // its last owner, so another holder would keep it going after this object has let go.
    void setApplicationListing(std::shared_ptr<SerialQueue> queue) { listingQueue_ = std::move(queue); }

    // Hands out a reference, not a snapshot. A caller that wants to compare values before and
    // after an edit needs its own copy.
    const AppConfig& config() const override;
    const RuntimeMetrics& metrics() const override;
    std::int64_t enabledBuiltInActionCount() const override;
    bool accessibilityTrusted() const override;
    bool accessibilityBlockedBySession() const override;
    bool remindersAuthorized() const override;
    // Nothing is cached here: each call asks the coordinator again, so two calls in a row can
    // differ if its state changed in between.
    bool hotkeyTaken() const override { return coordinator_.hotkeyTaken(); }
    bool paletteHotkeyTaken() const override { return coordinator_.paletteHotkeyTaken(); }
    const UpdateState& updateState() const override;
    std::optional<FailedUpdateCheck> lastFailedUpdateCheck() const override;
    std::optional<Date> timedPauseResumeDate() const override { return coordinator_.timedPauseResumeDate(); }
    std::optional<std::string> frontmostBundleID() const override { return coordinator_.frontmostBundleID(); }
    std::optional<std::string> frontmostAppName() const override { return coordinator_.frontmostAppName(); }
    // A separate question to the coordinator from frontmostBundleID(), so the two are not
    // interchangeable and may give different answers.
    std::optional<std::string> liveFrontmostBundleID() const override {
        return coordinator_.liveFrontmostBundleID();
    }
    bool isFrontmostAppExcluded() const override { return coordinator_.isFrontmostAppExcluded(); }
    MainPage selectedPage() const override;
    // A const method can return a mutable scheduler because the constness of this object does not
    // extend to what a reference member refers to.
    Scheduler& scheduler() const override { return scheduler_; }
    std::optional<std::string> noticeMessage() const override;
    bool noticeIsWarning() const override;
    std::optional<std::string> errorMessage() const override;
    std::string appVersionString() const override;
    const UptimeClock& uptimeClock() const override;
    bool isPaletteOpen() const override;
    bool isEngineActive() const override;
    // The entries come by reference, so a page that keeps any of them past refreshLogs() or
    // clearLogs() should copy them.
    const std::vector<MemoryLogRing::LogEntry>& logEntries() const override;
    int logCapacity() const override;
    // Not part of ControlSurface, so only code that holds the concrete type can ask. It reads the
    // local flag, which is false until setPopoverVisible(true) is called.
    bool isPopoverVisible() const { return popoverVisible_; }

    void selectPage(MainPage page) override;
    // config() gives only const access, so changes are written as a function over a mutable
    // AppConfig. One edit can change several fields together.
    void updateConfig(const std::function<void(AppConfig&)>& edit) override;
    void setTriggerMode(TriggerMode mode) override;
    void toggleAutoPopup() override;
    void toggleClipboardProtection() override;
    void pauseTemporarily(std::int64_t minutes) override;
    void toggleFrontmostAppExclusion() override { coordinator_.toggleFrontmostAppExclusion(); }
    void requestAccessibilityPrompt() override;
    void refreshPermissions(std::function<void()> done) override;
    void showNotice(std::string text) override;
    void showWarningNotice(std::string text) override;
    void clearNotice() override;
    void clearError() override;
    // The local flag is set before the coordinator is told, so anything the coordinator runs in
    // response already reads the new value from isPopoverVisible(). Repeated calls with the same
    // value are passed on too; there is no check for a change.
    void setPopoverVisible(bool visible) override {
        popoverVisible_ = visible;
        coordinator_.setPopoverVisible(visible);
    }
    void showMainWindow() override;
    void openSettings() override;
    void quit() override;
    void beginManualCapture() override;
    // The popover's palette button toggles it: closing gives the focus back.
    void closePalette() override;
    void beginPaletteCapture() override;
    bool hasVerifiedDownloadReady() const override;
    void checkForUpdates() override;
    void refreshLogs() override;
    std::string exportLogsText() const override;
    void clearLogs() override;
    std::int64_t appBuildNumber() const override;
    bool launchAtLoginEnabled() const override;
    void setLaunchAtLogin(bool enabled) override;
    void setErrorMessage(std::string text) override;
    std::string exportConfigData() const override;
    ConfigImportReading readConfigImport(std::string_view bytes) const override;
    // Returns the reader as a callable that can be carried into other work, such as that given to
    // readOffMainThread(). It takes a string_view, so the work that calls it must itself keep the
    // bytes alive until it returns.
    std::function<ConfigImportReading(std::string_view)> configImportReader() const override;
    // On the queue the installed applications are listed on.
    void readOffMainThread(std::function<std::function<void()>()> work) override;
    void importConfigData(std::string_view bytes) override;
    void resetConfigToDefaults() override;
    void downloadUpdate(const AvailableUpdateInfo& info) override;
    void cancelDownload() override;
    void skipCurrentUpdate() override;
    void clearSkippedVersion() override;
    void installAndRelaunch() override;
    void revealDownloadedInstaller() override;
    UpdateLocation updateLocation() const override;
    void openExternalPage(const std::string& address) override;
    void updateHotkey(const HotkeyConfig& hotkey) override;
    void updatePaletteHotkey(const HotkeyConfig& hotkey) override;
    void recordAnotherHotkey(bool palette) override;
    // Test the result with has_value() and then read the bool. An optional that holds false still
    // counts as true in a plain if, so "a request, but not for the palette" would be mistaken for
    // a palette request.
    std::optional<bool> takeHotkeyRecordingRequest() override;
    LocalKeyMonitor& localKeyMonitor() const override;
    // A borrowed pointer, null when no chooser has been set. Do not store it: a later
    // setFileChooser() may release the object it points to.
    FileChooser* fileChooser() const override { return fileChooser_.get(); }
    std::vector<ApplicationDirectory::RunningApp> runningApplications() override;
    std::optional<ApplicationDirectory::RunningApp> installedApplication(
        const std::string& identity) override;
    std::optional<std::string> applicationFileIdentity(const std::string& path) override;
    void listInstalledApplications(std::function<void(std::vector<InstalledApplication>)> done) override;

    // The actions page's option drawers.
    bool isTerminalInstalled(TerminalApp app) override;
    std::optional<std::string> terminalProgramName(TerminalApp app) override;
    // The answer arrives through the callback, unlike isTerminalInstalled(), so the caller must
    // not count on having it when this returns.
    void checkRuvoInstalled(std::function<void(bool installed)> answer) override;
    bool isDesktopAppInstalled(const std::string& bundleIdentifier, const std::string& appPath) override;
    ActionAvailability actionAvailability() const override;
    bool isRemindersServiceAvailable() const override;
    RemindersServiceState remindersServiceState() const override;
    DictionaryServiceState dictionaryServiceState() const override;
    void recheckDictionaryService() override;
    void loadReminderListNames(std::function<void(std::vector<std::string>)> done) override;
    void requestRemindersAccess(std::function<void(bool granted)> done) override;

    // The translate page.
    void clearTranslationCache() override;
    void warmupTranslationConnection(const TranslateConfig& config) override;
    std::pair<std::string, std::string> resolveTranslationLanguages(
        const std::string& text, const TranslateConfig& config) const override;
    // The configuration is an argument and not read from config(), so a test can use values that
    // have not been stored.
    void translateForTest(const std::string& text, const TranslateConfig& config,
                          TranslationPartialHandler onPartial, std::function<void(TranslationResult)> done,
                          const CancellationToken& cancellation) override;
    // An empty ttftMs means that there is no such figure, which is different from a measured 0.
    void logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                   std::optional<std::int64_t> ttftMs, double totalMs,
                                   bool streamed) override;
    // The sense is inverted: a value is the reason it cannot be used, and an empty result means
    // there is no such reason.
    std::optional<std::string> onDeviceTranslationUnavailableReason() const override;
    void loadLanguagePacks(const std::string& target,
                           std::function<void(std::vector<OnDeviceTranslation::LanguagePack>)> done) override;
    // The AI page, the AI section of the settings page and their endpoint editor.
    KeyLocation apiKeyLocation(KeyAccount account) const override;
    bool keyringUsable() const override;
    // The view does not own the key's characters, so any work that goes on after the call returns
    // needs its own copy of them.
    void saveAPIKey(std::string_view key, KeyAccount account,
                    std::function<void(const KeyOperationOutcome&)> report) override;
    void removeAPIKey(KeyAccount account, std::function<void(const KeyOperationOutcome&)> report) override;
    std::optional<std::string> apiKeyHeldForOtherAddress(KeyAccount account) const override;
    void confirmAPIKeyAddress(KeyAccount account,
                              std::function<void(const KeyOperationOutcome&)> report) override;
    ResolvedAIConfig resolveAIConfig(const AIModelConfig& ai,
                                     const TranslateConfig& translate) const override;
    void fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                std::function<void(ModelListResult)> done) override;
    void testAIConnection(std::function<void(ConnectionTestResult)> done) override;
    void testPolishStreaming(const std::string& text, PolishStyle style,
                             TextPolishExecutor::PartialHandler onPartial,
                             std::function<void(TextPolishExecutor::PolishResult)> done,
                             const CancellationToken& cancellation) override;
    void testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                       std::function<void(TranslationResult)> done) override;
    // The AI page's ask-AI targets.
    std::optional<DesktopEntry> desktopEntryAtFile(const std::string& path) override;
    std::optional<DesktopEntry> desktopEntryFor(const std::string& identity) override;

    // The AI page.
    void warmupAIConnection() override;

  private:
    // Takes a plain pointer and so no share of ownership; a shared pointer such as catalogue_ has
    // to keep the object alive.
    void followCatalogue(ApplicationCatalogue* catalogue);
    AppCoordinator& coordinator_;
    Scheduler& scheduler_;
    // Null until assigned, and never to be deleted here, since the coordinator owns the manager.
    PermissionManager* permissions_ = nullptr;
    bool popoverVisible_ = false;
    // Has three states: empty for no request, otherwise true or false for whether the palette's
    // hotkey is the one to record.
    std::optional<bool> hotkeyRecordingRequest_;
    // This and the next two stay empty until setDesktopPorts() supplies them, so code that uses
    // them has to allow for null.
    std::shared_ptr<ApplicationDirectory> directory_;
    std::shared_ptr<ApplicationCatalogue> catalogue_;
    std::shared_ptr<LocalKeyMonitor> keyMonitor_;
    std::shared_ptr<FileChooser> fileChooser_;
    ActionsPageServices actionsPage_;
    // Last: it ends (finishing a listing that runs) before the catalogue and scheduler can go.
    std::shared_ptr<SerialQueue> listingQueue_;
};

}  // namespace glimmet
