#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/LoginItemService.h"
#include "app/platform/RemindersAccess.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

// Whether the program may read other applications, write reminders and starts at login, and the
// requests for these rights. The accessibility trust is asked for without waiting: its answers,
// and every change the system announces, are published when they come. Polls the trust while it
// is missing and calls back once when it arrives. Main thread only.
class PermissionManager final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds pollInterval{2};

    PermissionManager(AccessibilityTrust& trust, RemindersAccess& reminders, LoginItemService& loginItems,
                      SystemSettingsPanes& settingsPanes, Scheduler& scheduler);
    ~PermissionManager() override;

    // False until the system's first answer.
    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    // Calls `answer` with the trust once the system has answered at least once: at once when it
    // has, else with its first answer.
    void whenTrustKnown(std::function<void(bool trusted)> answer);
    // No grant can help in this session (Wayland).
    bool accessibilityBlockedBySession() const { return trust_.blockedBySession(); }
    bool remindersAuthorized() const { return remindersAuthorized_; }
    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    // Called each time the trust goes from missing to granted through this manager.
    std::function<void()> onAccessibilityGranted;

    // Reminders and launch at login at once; the trust when the system answers, then `done`.
    void refresh(std::function<void()> done = nullptr);
    // Only the reminders state, after the reminders service was asked again.
    void refreshReminders();
    void startPollingIfNeeded();
    void stopPolling();
    // Grants where the system can; polls for the grant otherwise.
    void requestAccessibilityPrompt(std::function<void()> done = nullptr);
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
    // An answer of the system: published, and a new grant ends the poll and is called back.
    void applyTrust(bool trusted);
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
    bool trustAnswered_ = false;
    std::vector<std::function<void(bool)>> awaitingTrust_;
    bool remindersAuthorized_ = false;
    bool launchAtLoginEnabled_ = false;
    std::unique_ptr<ScheduledCall> pollTimer_;
    // Moves on each stop, so the answer of a check that was running then is dropped.
    std::uint64_t pollGeneration_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Wraps a callback so that it does nothing once this manager is gone.
    template <typename Callback>
    auto whileAlive(Callback callback) {
        return [alive = std::weak_ptr<int>(alive_), callback = std::move(callback)](auto... args) {
            if (!alive.expired()) {
                callback(args...);
            }
        };
    }
};

}  // namespace glimmet
