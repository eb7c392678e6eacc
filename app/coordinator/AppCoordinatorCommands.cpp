// The trigger mode and the timed pause, the commands of the menu, the popover and the pages, and
// the settings pages' tests.
#include "app/coordinator/AppCoordinator.h"
#include "app/localization/Localization.h"
#include "core/actions/AppRulePolicy.h"

namespace glimmet {
namespace {

using CommandLogLevel = MemoryLogRing::LogLevel;
using CommandLogCategory = MemoryLogRing::LogCategory;

}  // namespace

// MARK: - Trigger mode and timed pause

void AppCoordinator::setTriggerMode(TriggerMode mode) {
    // Choosing paused during a timed pause makes it a pause without end.
    if (mode != TriggerMode::paused || timedPause_.resumeDate()) {
        // Choosing any other mode cancels the timer too. Only choosing paused with no resume date
        // set skips this, as there is no timed pause to turn into an endless one.
        cancelTimedPause();
    }
    updateConfig([mode](AppConfig& c) { c.triggerMode = mode; });
}

// Drops the timer alone and leaves config_.triggerMode as it is, so a caller that wants to leave
// the pause must also write the new mode.
void AppCoordinator::cancelTimedPause() {
    timedPause_.cancel();
}

void AppCoordinator::pauseTemporarily(std::int64_t minutes) {
    // Must run before the mode is overwritten below: started from auto_, begin is handed auto_,
    // whereas after the update it would be handed paused. The minutes it returns, not the ones
    // asked for, go into the log and the notice.
    const std::int64_t effective = timedPause_.begin(minutes, config_.triggerMode);
    // Written directly, because setTriggerMode(paused) cancels a pause that has a resume date.
    updateConfig([](AppConfig& c) { c.triggerMode = TriggerMode::paused; });
    const std::string count = std::to_string(effective);
    log(CommandLogLevel::info, CommandLogCategory::lifecycle,
        "Temporarily paused Glimmet for " + count + " minute(s)");
    showNotice(isChineseUI() ? "已临时暂停 " + count + " 分钟" : "Paused for " + count + " min");
}

void AppCoordinator::endTimedPause() {
    // An empty answer means there is no mode to restore, so the config, the log and the screen
    // stay untouched.
    const std::optional<TriggerMode> ended = timedPause_.end(config_.triggerMode);
    if (!ended) {
        return;
    }
    const TriggerMode restored = *ended;
    updateConfig([restored](AppConfig& c) { c.triggerMode = restored; });
    log(CommandLogLevel::info, CommandLogCategory::lifecycle,
        "Timed pause expired — resumed " + std::string(rawValue(restored)) + " mode");
    showNotice(isChineseUI() ? "临时暂停结束，已自动恢复" : "Timed pause ended — resumed");
}

// Switching off changes only the flag: a paused mode stays paused.
void AppCoordinator::setAutoPopup(bool enabled) {
    updateConfig([enabled](AppConfig& c) {
        c.autoPopupEnabled = enabled;
        // Switching automatic pop-up on ends a pause; hotkey-only stays.
        if (enabled && c.triggerMode == TriggerMode::paused) {
            c.triggerMode = TriggerMode::auto_;
        }
    });
}

void AppCoordinator::toggleAutoPopup() {
    setAutoPopup(!config_.autoPopupEnabled);
}

void AppCoordinator::toggleClipboardProtection() {
    setClipboardProtection(!config_.clipboardProtectionEnabled);
}

// MARK: - Commands

void AppCoordinator::setLaunchAtLogin(bool enabled) {
    // Without a permission manager the request is dropped and the stored setting keeps its value.
    if (!permissionManager_) {
        return;
    }
    try {
        permissionManager_->setLaunchAtLogin(enabled);
    } catch (const std::exception&) {
        // std::current_exception is only valid inside the handler. Returning here keeps
        // launchAtLogin in the config as it was.
        reportLaunchAtLoginFailure(std::current_exception());
        return;
    }
    // The state as the system now has it, which may differ from the request.
    const bool actual = permissionManager_->launchAtLoginEnabled();
    // If true was asked for but the system still reports false, false is stored.
    updateConfig([actual](AppConfig& c) { c.launchAtLogin = actual; });
}

bool AppCoordinator::isFrontmostAppProtected() const {
    return frontmost_.isProtected();
}

bool AppCoordinator::isFrontmostAppExcluded() const {
    return frontmost_.isExcluded(config_.rules);
}

void AppCoordinator::toggleFrontmostAppExclusion() {
    const auto bundleID = frontmost_.bundleForRules();
    if (!bundleID) {
        return;
    }
    // Checked before the rules are touched, so a protected app never gets an exclusion toggled
    // here.
    if (AppRulePolicy::isProtectedApp(std::string_view(*bundleID))) {
        showNotice(L("系统密码管理与安全应用始终受内置保护", config_.language));
        return;
    }
    updateConfig([&](AppConfig& c) { c.rules = AppRulePolicy::togglingExclusion(*bundleID, c.rules); });
    const std::string name = frontmost_.displayName(*bundleID);
    // Asked again after the update, since the answer comes from config_.rules: it tells which way
    // the toggle went and picks the wording of the log and the notice.
    const bool excluded = isFrontmostAppExcluded();
    log(CommandLogLevel::info, CommandLogCategory::rules,
        (excluded ? "Excluded app: " : "Resumed app: ") + *bundleID);
    showNotice(name + " " + L(excluded ? "已暂停自动弹出" : "已恢复自动弹出", config_.language));
}

void AppCoordinator::openExternalPage(const std::string& address) {
    // Holds the coordinator weakly, as the answer may arrive after it is gone. Success is silent.
    const auto opened = [self = weakSelf()](bool done) {
        AppCoordinator* coordinator = self();
        if (done || coordinator == nullptr) {
            return;
        }
        coordinator->log(CommandLogLevel::warning, CommandLogCategory::updater,
                         "No browser took the external page");
        coordinator->showWarningNotice(L("无法打开网页", coordinator->config_.language));
    };
    if (!services_.updateURLOpener) {
        // Having no opener counts as a failed open, with the same log line and warning.
        opened(false);
        return;
    }
    services_.updateURLOpener->open(address, opened);
}

void AppCoordinator::logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                               std::optional<std::int64_t> ttftMs, double totalMs,
                                               bool streamed) {
    log(CommandLogLevel::info, CommandLogCategory::translate,
        SettingsChecks::translationLine(output, charCount, ttftMs, totalMs, streamed));
}

// Unlike warmupConnections, this compares no older config: once started, each call warms up again.
void AppCoordinator::warmupAIConnection() {
    if (services_.warmupAI && started_) {
        services_.warmupAI(config_);
    }
}

}  // namespace glimmet
