/*
 * Keeps three permission flags and emits a change signal only when a new value differs from the
 * one held. Reminders and login state are read synchronously, while accessibility trust arrives
 * through callbacks from the watch, a refresh, a prompt or a poll, and applyTrust handles each of
 * them. Polling is a chain: one timer starts one check, and a negative answer schedules the next
 * timer. Stopping moves a generation counter, which cuts off a check still running.
 */
#include "app/capture/PermissionManager.h"

#include <utility>

namespace glimmet {

PermissionManager::PermissionManager(AccessibilityTrust& trust, RemindersAccess& reminders,
                                     LoginItemService& loginItems, SystemSettingsPanes& settingsPanes,
                                     Scheduler& scheduler)
    : trust_(trust),
      reminders_(reminders),
      loginItems_(loginItems),
      settingsPanes_(settingsPanes),
      scheduler_(scheduler),
      remindersAuthorized_(reminders.hasFullAccess()),
      launchAtLoginEnabled_(loginItems.status() == LoginItemService::Status::enabled) {
    trust_.watch(whileAlive([this](bool trusted) { applyTrust(trusted); }));
}

PermissionManager::~PermissionManager() {
    // trust_ is only referenced here and is not destroyed with this object, so the callback set in
    // the constructor is taken back.
    trust_.watch(nullptr);
}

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

void PermissionManager::whenTrustKnown(std::function<void(bool trusted)> answer) {
    if (trustAnswered_) {
        answer(accessibilityTrusted_);
        return;
    }
    awaitingTrust_.push_back(std::move(answer));
}

void PermissionManager::applyTrust(bool trusted) {
    // Read before publishing overwrites it; the grant test below needs the old value.
    const bool wasTrusted = accessibilityTrusted_;
    publishAccessibilityTrusted(trusted);
    if (!trustAnswered_) {
        // Set before the callbacks run, so a whenTrustKnown call made from one of them is answered
        // at once; the list is emptied first for the same reason.
        trustAnswered_ = true;
        for (auto& answer : std::exchange(awaitingTrust_, {})) {
            answer(trusted);
        }
    }
    if (trusted) {
        stopPolling();
        // The flag starts false, so a first answer of true counts as a new grant too.
        if (!wasTrusted && onAccessibilityGranted) {
            onAccessibilityGranted();
        }
    }
}

void PermissionManager::refresh(std::function<void()> done) {
    publishRemindersAuthorized(reminders_.hasFullAccess());
    publishLaunchAtLoginEnabled(loginItems_.status() == LoginItemService::Status::enabled);
    trust_.checkTrusted(whileAlive([this, done = std::move(done)](bool trusted) {
        applyTrust(trusted);
        // Runs after applyTrust, so `done` sees the new state; it is skipped if the manager is
        // gone.
        if (done) {
            done();
        }
    }));
}

void PermissionManager::refreshReminders() {
    publishRemindersAuthorized(reminders_.hasFullAccess());
}

void PermissionManager::startPollingIfNeeded() {
    if (accessibilityTrusted_) {
        stopPolling();
        return;
    }
    // The timer handle stays set while its check is running, so a second call cannot start a
    // parallel chain.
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
    trust_.checkTrusted(whileAlive([this, generation = pollGeneration_](bool trusted) {
        // A check begun at generation 3 is ignored once stopPolling has made it 4, even if it
        // reports a grant.
        if (generation != pollGeneration_) {
            return;
        }
        applyTrust(trusted);
        if (!trusted) {
            schedulePoll();
        }
    }));
}

void PermissionManager::stopPolling() {
    pollTimer_.reset();
    ++pollGeneration_;
}

void PermissionManager::requestAccessibilityPrompt(std::function<void()> done) {
    trust_.prompt(whileAlive([this, done = std::move(done)](bool trusted) {
        applyTrust(trusted);
        if (!trusted) {
            // The grant may still come from elsewhere (the desktop's own accessibility switch).
            startPollingIfNeeded();
        }
        if (done) {
            done();
        }
    }));
}

bool PermissionManager::requestRemindersAccess() {
    const RemindersAccess::RequestResult answer = reminders_.requestFullAccess();
    // A failed request returns false whatever the state, but the flag still follows a fresh
    // reading.
    if (answer.failed) {
        publishRemindersAuthorized(reminders_.hasFullAccess());
        return false;
    }
    // Access already held counts as granted even when the request's own answer does not say so.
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
            // A registration still awaiting approval is withdrawn as well, not just an enabled
            // one.
            loginItems_.unregisterApp();
        }
    } catch (const UserFacingError&) {
        // Held back so the flag is published from the real status before the caller sees the
        // error.
        failure = std::current_exception();
    }
    publishLaunchAtLoginEnabled(loginItems_.status() == Status::enabled);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool PermissionManager::openAccessibilitySettings() {
    return settingsPanes_.open(SystemSettingsPane::accessibility);
}

bool PermissionManager::openAutomationSettings() {
    return settingsPanes_.open(SystemSettingsPane::automation);
}

}  // namespace glimmet
