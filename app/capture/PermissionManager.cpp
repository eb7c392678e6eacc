#include "app/capture/PermissionManager.h"

namespace glimmet {

PermissionManager::PermissionManager(AccessibilityTrust& trust, RemindersAccess& reminders,
                                     LoginItemService& loginItems, SystemSettingsPanes& settingsPanes,
                                     Scheduler& scheduler)
    : trust_(trust),
      reminders_(reminders),
      loginItems_(loginItems),
      settingsPanes_(settingsPanes),
      scheduler_(scheduler),
      accessibilityTrusted_(trust.isTrusted()),
      remindersAuthorized_(reminders.hasFullAccess()),
      launchAtLoginEnabled_(loginItems.status() == LoginItemService::Status::enabled) {}

PermissionManager::~PermissionManager() = default;

void PermissionManager::publishAccessibilityTrusted(bool value) {
    if (value != accessibilityTrusted_) {
        accessibilityTrusted_ = value;
        emit accessibilityTrustedChanged(value);
    }
}

void PermissionManager::publishRemindersAuthorized(bool value) {
    if (value != remindersAuthorized_) {
        remindersAuthorized_ = value;
        emit remindersAuthorizedChanged(value);
    }
}

void PermissionManager::publishLaunchAtLoginEnabled(bool value) {
    if (value != launchAtLoginEnabled_) {
        launchAtLoginEnabled_ = value;
        emit launchAtLoginEnabledChanged(value);
    }
}

void PermissionManager::refresh() {
    const bool wasTrusted = accessibilityTrusted_;
    const bool trusted = trust_.isTrusted();
    publishAccessibilityTrusted(trusted);
    publishRemindersAuthorized(reminders_.hasFullAccess());
    publishLaunchAtLoginEnabled(loginItems_.status() == LoginItemService::Status::enabled);
    if (trusted) {
        stopPolling();
        if (!wasTrusted && onAccessibilityGranted) {
            onAccessibilityGranted();
        }
    }
}

void PermissionManager::refreshReminders() {
    publishRemindersAuthorized(reminders_.hasFullAccess());
}

void PermissionManager::startPollingIfNeeded() {
    if (accessibilityTrusted_) {
        stopPolling();
        return;
    }
    if (pollTimer_) {
        return;
    }
    schedulePoll();
}

void PermissionManager::schedulePoll() {
    pollTimer_ = scheduler_.schedule(pollInterval, [this] { pollStep(); });
}

void PermissionManager::pollStep() {
    // The periodic check must not hold the main thread while the system is slow to answer.
    trust_.checkTrusted(
        [this, alive = std::weak_ptr<int>(alive_), generation = pollGeneration_](bool trusted) {
            if (alive.expired() || generation != pollGeneration_) {
                return;
            }
            const bool wasTrusted = accessibilityTrusted_;
            publishAccessibilityTrusted(trusted);
            if (!trusted) {
                schedulePoll();
                return;
            }
            stopPolling();
            if (!wasTrusted && onAccessibilityGranted) {
                onAccessibilityGranted();
            }
        });
}

void PermissionManager::stopPolling() {
    pollTimer_.reset();
    ++pollGeneration_;
}

void PermissionManager::requestAccessibilityPrompt() {
    const bool wasTrusted = accessibilityTrusted_;
    const bool trusted = trust_.prompt();
    publishAccessibilityTrusted(trusted);
    if (trusted) {
        stopPolling();
        if (!wasTrusted && onAccessibilityGranted) {
            onAccessibilityGranted();
        }
    } else {
        startPollingIfNeeded();
    }
}

bool PermissionManager::requestRemindersAccess() {
    const RemindersAccess::RequestResult answer = reminders_.requestFullAccess();
    if (answer.failed) {
        publishRemindersAuthorized(reminders_.hasFullAccess());
        return false;
    }
    const bool granted = answer.granted || reminders_.hasFullAccess();
    publishRemindersAuthorized(granted);
    return granted;
}

void PermissionManager::setLaunchAtLogin(bool enabled) {
    using Status = LoginItemService::Status;
    const Status status = loginItems_.status();
    std::exception_ptr failure;
    try {
        if (enabled && status != Status::enabled) {
            loginItems_.registerApp();
        } else if (!enabled && (status == Status::enabled || status == Status::requiresApproval)) {
            loginItems_.unregisterApp();
        }
    } catch (const UserFacingError&) {
        failure = std::current_exception();
    }
    publishLaunchAtLoginEnabled(loginItems_.status() == Status::enabled);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool PermissionManager::openAccessibilitySettings() {
    return settingsPanes_.open(accessibilitySettingsLink);
}

bool PermissionManager::openAutomationSettings() {
    return settingsPanes_.open(automationSettingsLink);
}

}  // namespace glimmet
