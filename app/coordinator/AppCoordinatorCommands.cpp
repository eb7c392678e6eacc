// The trigger mode and the timed pause, the commands of the menu, the popover and the pages, and
// the settings pages' tests.
#include "app/chat/AIChatError.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/localization/Localization.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/UserFacingError.h"
#include "core/support/WholeMilliseconds.h"

namespace glimmet {
namespace {

using CommandLogLevel = MemoryLogRing::LogLevel;
using CommandLogCategory = MemoryLogRing::LogCategory;

std::int64_t trimmedCharacterCount(const std::string& text) {
    return static_cast<std::int64_t>(unicode::graphemeCount(unicode::trimWhitespaceAndNewlines(text)));
}

}  // namespace

// MARK: - Trigger mode and timed pause

void AppCoordinator::setTriggerMode(TriggerMode mode) {
    // Choosing paused during a timed pause makes it a pause without end.
    if (mode != TriggerMode::paused || timedPause_.resumeDate()) {
        cancelTimedPause();
    }
    updateConfig([mode](AppConfig& c) { c.triggerMode = mode; });
}

void AppCoordinator::cancelTimedPause() {
    timedPause_.cancel();
}

void AppCoordinator::pauseTemporarily(std::int64_t minutes) {
    const std::int64_t effective = timedPause_.begin(minutes, config_.triggerMode);
    updateConfig([](AppConfig& c) { c.triggerMode = TriggerMode::paused; });
    const std::string count = std::to_string(effective);
    log(CommandLogLevel::info, CommandLogCategory::lifecycle,
        "Temporarily paused Glimmet for " + count + " minute(s)");
    showNotice(isChineseUI() ? "已临时暂停 " + count + " 分钟" : "Paused for " + count + " min");
}

void AppCoordinator::endTimedPause() {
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
    if (!permissionManager_) {
        return;
    }
    try {
        permissionManager_->setLaunchAtLogin(enabled);
    } catch (const std::exception&) {
        reportLaunchAtLoginFailure(std::current_exception());
        return;
    }
    // The state as the system now has it, which may differ from the request.
    const bool actual = permissionManager_->launchAtLoginEnabled();
    updateConfig([actual](AppConfig& c) { c.launchAtLogin = actual; });
}

std::optional<std::string> AppCoordinator::frontmostBundleForRules() const {
    const auto& bundleID = liveFrontmostBundleID_ ? liveFrontmostBundleID_ : frontmostBundleID_;
    if (!bundleID || bundleID->empty()) {
        return std::nullopt;
    }
    return bundleID;
}

bool AppCoordinator::isFrontmostAppProtected() const {
    const auto bundleID = liveFrontmostBundleID_ ? liveFrontmostBundleID_ : frontmostBundleID_;
    return AppRulePolicy::isProtectedApp(bundleID ? std::optional<std::string_view>(*bundleID)
                                                  : std::nullopt);
}

bool AppCoordinator::isFrontmostAppExcluded() const {
    const auto bundleID = liveFrontmostBundleID_ ? liveFrontmostBundleID_ : frontmostBundleID_;
    if (!bundleID) {
        return false;
    }
    if (AppRulePolicy::isProtectedApp(std::string_view(*bundleID))) {
        return true;
    }
    return AppRulePolicy::isExcludedByUser(*bundleID, config_.rules);
}

void AppCoordinator::toggleFrontmostAppExclusion() {
    const auto bundleID = frontmostBundleForRules();
    if (!bundleID) {
        return;
    }
    if (AppRulePolicy::isProtectedApp(std::string_view(*bundleID))) {
        showNotice(L("系统密码管理与安全应用始终受内置保护", config_.language));
        return;
    }
    updateConfig([&](AppConfig& c) { c.rules = AppRulePolicy::togglingExclusion(*bundleID, c.rules); });
    const std::string name = liveFrontmostAppName_.value_or(frontmostAppName_.value_or(*bundleID));
    const bool excluded = isFrontmostAppExcluded();
    log(CommandLogLevel::info, CommandLogCategory::rules,
        (excluded ? "Excluded app: " : "Resumed app: ") + *bundleID);
    showNotice(name + " " + L(excluded ? "已暂停自动弹出" : "已恢复自动弹出", config_.language));
}

// MARK: - Settings tests

void AppCoordinator::logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                               std::optional<std::int64_t> ttftMs, double totalMs,
                                               bool streamed) {
    const std::string pair = output.detectedSourceLanguage + "→" + output.targetLanguage;
    const std::string head =
        output.engineDisplayName + ", " + pair + ", " + std::to_string(charCount) + " chars, ";
    const std::string total = std::to_string(wholeMilliseconds(totalMs)) + "ms";
    std::string line;
    if (output.cacheHit) {
        line = "Action translate cache hit (" + head + "cacheHit: true, " + (totalMs < 1 ? "< 1ms" : total) +
               ")";
    } else if (streamed && ttftMs) {
        line = "Action translate streamed (" + head + "cacheHit: false, ttft: " + std::to_string(*ttftMs) +
               "ms, total: " + total + ")";
    } else {
        line = "Action translate completed (" + head + "cacheHit: false, total: " + total + ")";
    }
    log(CommandLogLevel::info, CommandLogCategory::translate, std::move(line));
}

void AppCoordinator::testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                                   std::function<void(TestOutcome<TranslationOutput>)> done) {
    if (!services_.settingsTests) {
        done({std::nullopt, std::make_exception_ptr(UserFacingError("Translation is not available"))});
        return;
    }
    const Scheduler::TimePoint start = services_.scheduler->now();
    services_.settingsTests->translateText(
        text, config_.translate, targetLanguage,
        [self = weakSelf(), start, count = trimmedCharacterCount(text),
         done = std::move(done)](TestOutcome<TranslationOutput> outcome) {
            AppCoordinator* coordinator = self();
            // A failed test writes no line here.
            if (coordinator != nullptr && outcome.succeeded()) {
                coordinator->logTranslationDiagnostics(
                    *outcome.value, count, std::nullopt,
                    realMilliseconds(coordinator->services_.scheduler->now() - start), false);
            }
            done(std::move(outcome));
        });
}

void AppCoordinator::fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                            std::function<void(TestOutcome<std::vector<std::string>>)> done) {
    if (!services_.settingsTests) {
        done({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    services_.settingsTests->fetchAvailableModels(
        overrideModelConfig.value_or(config_.ai.model), config_.translate,
        [self = weakSelf(), done = std::move(done)](TestOutcome<std::vector<std::string>> outcome) {
            if (AppCoordinator* coordinator = self()) {
                if (outcome.succeeded()) {
                    coordinator->log(
                        CommandLogLevel::info, CommandLogCategory::ai,
                        "Fetched " + std::to_string(outcome.value->size()) + " available AI model(s)");
                } else {
                    coordinator->log(CommandLogLevel::warning, CommandLogCategory::ai,
                                     "Failed to fetch AI models: " +
                                         logDescriptionOf(outcome.error, coordinator->isChineseUI()));
                }
            }
            done(std::move(outcome));
        });
}

void AppCoordinator::openExternalPage(const std::string& address) {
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
        opened(false);
        return;
    }
    services_.updateURLOpener->open(address, opened);
}

void AppCoordinator::warmupAIConnection() {
    if (services_.warmupAI && started_) {
        services_.warmupAI(config_);
    }
}

void AppCoordinator::testAIConnection(
    std::function<void(TestOutcome<SettingsTestServices::ConnectionCheck>)> done) {
    if (!services_.settingsTests) {
        done({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    services_.settingsTests->testConnection(
        config_.ai.model, config_.translate,
        [self = weakSelf(),
         done = std::move(done)](TestOutcome<SettingsTestServices::ConnectionCheck> outcome) {
            if (AppCoordinator* coordinator = self()) {
                if (outcome.succeeded()) {
                    coordinator->log(CommandLogLevel::info, CommandLogCategory::ai,
                                     "AI connection test passed (" + outcome.value->model + ", " +
                                         std::to_string(outcome.value->latencyMs) + "ms)");
                } else {
                    coordinator->log(CommandLogLevel::warning, CommandLogCategory::ai,
                                     "AI connection test failed: " +
                                         logDescriptionOf(outcome.error, coordinator->isChineseUI()));
                }
            }
            done(std::move(outcome));
        });
}

void AppCoordinator::testPolishStreaming(
    const std::string& text, PolishStyle style, SettingsTestServices::PartialHandler onPartial,
    std::function<void(TestOutcome<SettingsTestServices::PolishOutput>)> done,
    const CancellationToken& cancellation) {
    const Scheduler::TimePoint start = services_.scheduler->now();
    const std::string styleName(rawValue(style));
    const std::int64_t count = trimmedCharacterCount(text);
    const auto finish = [self = weakSelf(), start, styleName, count, cancellation,
                         done = std::move(done)](TestOutcome<SettingsTestServices::PolishOutput> outcome) {
        // A run the page gave up on neither finished nor failed.
        if (cancellation.isCancelled()) {
            done(std::move(outcome));
            return;
        }
        if (AppCoordinator* coordinator = self()) {
            const std::string ms =
                std::to_string(wholeMilliseconds(coordinator->services_.scheduler->now() - start));
            if (outcome.succeeded()) {
                coordinator->log(CommandLogLevel::info, CommandLogCategory::ai,
                                 "Polish test completed (" + outcome.value->modelDisplayName + ", style: " +
                                     styleName + ", " + std::to_string(count) + " chars, " + ms + "ms)");
            } else {
                coordinator->log(CommandLogLevel::warning, CommandLogCategory::ai,
                                 "Polish test failed (style: " + styleName + ", " + ms +
                                     "ms): " + logDescriptionOf(outcome.error, coordinator->isChineseUI()));
            }
        }
        done(std::move(outcome));
    };
    // Nothing to polish: no request is made.
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        finish({std::nullopt, std::make_exception_ptr(AIChatError::emptyInput())});
        return;
    }
    if (!services_.settingsTests) {
        finish({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    services_.settingsTests->polishStreaming(text, style, config_, std::move(onPartial), finish,
                                             cancellation);
}

}  // namespace glimmet
