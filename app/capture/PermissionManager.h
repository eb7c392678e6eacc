#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/LoginItemService.h"
#include "app/platform/RemindersAccess.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

// Whether the program may read other applications, write reminders and starts at login, and the
// requests for these rights. Polls the accessibility trust while it is missing and calls back
// once when it arrives. Main thread only.
class PermissionManager final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* accessibilitySettingsLink =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr const char* automationSettingsLink =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
    static constexpr std::chrono::seconds pollInterval{2};

    PermissionManager(AccessibilityTrust& trust, RemindersAccess& reminders, LoginItemService& loginItems,
                      SystemSettingsPanes& settingsPanes, Scheduler& scheduler);
    ~PermissionManager() override;

    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    bool remindersAuthorized() const { return remindersAuthorized_; }
    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    // Called each time the trust goes from missing to granted through this manager.
    std::function<void()> onAccessibilityGranted;

    void refresh();
    // Only the reminders state, after the reminders service was asked again.
    void refreshReminders();
    void startPollingIfNeeded();
    void stopPolling();
    void requestAccessibilityPrompt();
    bool requestRemindersAccess();
    // Throws UserFacingError when the system refuses; the flag shows the real state either way.
    void setLaunchAtLogin(bool enabled);
    // False when the system has no such page: nothing was opened.
    bool openAccessibilitySettings();
    bool openAutomationSettings();

  signals:
    void accessibilityTrustedChanged(bool trusted);
    void remindersAuthorizedChanged(bool authorized);
    void launchAtLoginEnabledChanged(bool enabled);

  private:
    void publishAccessibilityTrusted(bool value);
    void publishRemindersAuthorized(bool value);
    void publishLaunchAtLoginEnabled(bool value);
    void schedulePoll();
    void pollStep();

    AccessibilityTrust& trust_;
    RemindersAccess& reminders_;
    LoginItemService& loginItems_;
    SystemSettingsPanes& settingsPanes_;
    Scheduler& scheduler_;
    bool accessibilityTrusted_ = false;
    bool remindersAuthorized_ = false;
    bool launchAtLoginEnabled_ = false;
    std::unique_ptr<ScheduledCall> pollTimer_;
    // Moves on each stop, so the answer of a check that was running then is dropped.
    std::uint64_t pollGeneration_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
