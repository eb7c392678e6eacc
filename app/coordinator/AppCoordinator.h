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

#include "app/coordinator/ConfigStoring.h"
#include "app/models/AppearanceState.h"
#include "app/models/ConfigEditing.h"
#include "app/models/MainPage.h"
#include "app/models/MainWindowModel.h"
#include "app/models/UptimeClock.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SelfInstallHost.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/TaskSlot.h"
#include "app/platform/URLOpener.h"
#include "app/platform/UserDefaults.h"
#include "app/update/UpdateManager.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/config/RuntimeMetrics.h"
#include "core/net/HttpSession.h"
#include "core/update/SemanticVersion.h"

namespace glimmet {

// The hub of the program: owns the settings and every long-lived service, applies and saves
// configuration changes and answers the commands of the windows, the tray and the URL scheme.
// Lives on the main thread. Windows never see it: they get its view models and narrow interfaces
// (ConfigEditing).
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
        // Shows the verified package's folder.
        std::shared_ptr<URLOpener> updateURLOpener = nullptr;
    };

    static constexpr std::chrono::milliseconds configSaveDelay{120};
    static constexpr std::chrono::milliseconds noticeDuration{2600};
    static constexpr std::chrono::seconds uptimeInterval{1};
    static constexpr int logCapacity = 300;

    // Loads the settings; starts nothing.
    explicit AppCoordinator(Services services);
    ~AppCoordinator() override;

    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    // Settings.
    const AppConfig& config() const override { return config_; }
    // Applies one edit to a copy of the settings; a changed result is published, applied and
    // written 120 ms later, so that a burst of edits gives one write.
    void updateConfig(const std::function<void(AppConfig&)>& edit) override;
    // Writes the waiting record now and waits for it.
    void flushPendingConfigSave();
    std::string exportConfigData() const override;
    // Replaces the settings by the bytes of a settings file and writes them at once. Throws when
    // the bytes do not read or cannot be written; the settings are then unchanged.
    void importConfigData(std::string_view bytes) override;
    void resetConfigToDefaults() override;
    const std::optional<AppConfig>& pendingConfigToSave() const { return pendingConfigToSave_; }
    std::uint64_t pendingConfigSaveGeneration() const { return pendingConfigSaveGeneration_; }

    // Whether a change between two records must be pushed into the capture machinery.
    static bool captureSettingsChanged(const AppConfig& from, const AppConfig& to);

    // Commands that switch single settings.
    void setTriggerMode(TriggerMode mode);
    void setAutoPopup(bool enabled);
    void setClipboardProtection(bool enabled);
    void setShowInlineBubble(bool enabled);
    void updateHotkey(const HotkeyConfig& hotkey);
    void updatePaletteHotkey(const HotkeyConfig& hotkey);

    // Life.
    void start();
    // Harmless on a coordinator that never started.
    void stop();
    bool isStarted() const { return started_; }

    // Windows and pages.
    void setMainWindowVisible(bool visible);
    bool isMainWindowVisible() const { return mainWindowVisible_; }
    MainPage selectedPage() const { return mainWindowModel_.selectedPage(); }
    // Selects a page and refreshes what it shows.
    void setSelectedPage(MainPage page);
    void openMainWindow(std::optional<MainPage> page);
    std::function<void()> onRequestShowMainWindow;

    // Commands of the tray, the menu and the URL scheme.
    void handleIncomingURL(std::string_view url);
    void triggerManualPopup();
    void triggerCommandPalette();
    void checkForUpdatesFromUI(bool openSettingsWindow);

    // Feedback.
    void showNotice(std::string text);
    const std::optional<std::string>& noticeMessage() const { return noticeMessage_; }
    // The toast's close button: the notice goes at once and its timer with it.
    void clearNotice();
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void clearErrorMessage();
    // Published for the main window's alert.
    void reportError(std::string message) { setErrorMessage(std::move(message)); }
    // The autostart entry could not be changed: a warning in the log and the description published.
    void reportLaunchAtLoginFailure(const std::string& description);
    // Said once at start when the settings file could not be used: it was moved aside (and every
    // setting reset) or kept unread (and settings are not saved).
    const std::optional<std::string>& startupWarning() const { return startupWarning_; }

    bool isChineseUI() const;
    static std::string appVersionString();
    static std::int64_t appBuildNumber();
    // The running program's version for the updater: the version text with the build number, or
    // 0.3.2 with that build when the text is not a three-part version.
    static SemanticVersion currentSemanticVersion();

    MemoryLogRing& logRing() { return logRing_; }
    const RuntimeMetrics& runtimeMetrics() const { return runtimeMetrics_; }
    AppearanceState& appearanceState() { return appearanceState_; }
    UptimeClock& uptimeClock() { return uptimeClock_; }
    MainWindowModel& mainWindowModel() { return mainWindowModel_; }
    UpdateManager& updateManager() { return *updateManager_; }

  signals:
    void configChanged();
    void noticeChanged();
    void errorMessageChanged();
    void selectedPageChanged();
    void mainWindowVisibilityChanged();
    // One line was added to the diagnostic log.
    void logAppended(const MemoryLogRing::LogEntry& entry);

  private:
    // Makes `updated` the settings everyone sees; `old` is the record it replaces.
    void publish(const AppConfig& old, AppConfig updated);
    void scheduleConfigSave(const AppConfig& record);
    void configSaveFinished(std::uint64_t generation, const std::optional<std::string>& failure,
                            const std::string& failureLog);
    void cancelScheduledSave();
    void applyLanguageChange(const AppConfig& old);
    void setErrorMessage(std::string message);
    void noteLoadProblems();
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);
    void selectedPageDidChange();
    void updateUptimeTimer();
    void refreshUptimeText();
    std::unique_ptr<UpdateManager> makeUpdateManager();
    void connectUpdateManager();

    Services services_;
    AppConfig config_;
    MemoryLogRing logRing_;
    AppearanceState appearanceState_;
    UptimeClock uptimeClock_;
    MainWindowModel mainWindowModel_;
    RuntimeMetrics runtimeMetrics_;
    std::unique_ptr<UpdateManager> updateManager_;

    std::optional<AppConfig> pendingConfigToSave_;
    std::uint64_t pendingConfigSaveGeneration_ = 0;
    std::unique_ptr<ScheduledCall> pendingConfigSaveCall_;
    std::optional<CancellationToken> pendingConfigSaveToken_;

    bool started_ = false;
    bool mainWindowVisible_ = false;
    std::unique_ptr<ScheduledCall> uptimeTimer_;
    std::optional<std::string> noticeMessage_;
    std::unique_ptr<ScheduledCall> noticeDismissal_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> startupWarning_;
    std::optional<std::string> startupWarningLog_;

    // Late reports of queued work check this before touching the coordinator.
    std::shared_ptr<AppCoordinator*> alive_;
};

}  // namespace glimmet
