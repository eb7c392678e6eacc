// The road from a captured selection to the capsule, and what a click on one of its buttons does.
#include <algorithm>
#include <cmath>

#include "app/coordinator/AppCoordinator.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/localization/Localization.h"
#include "app/translation/LanguageDetector.h"
#include "core/actions/ActionRegistry.h"
#include "core/actions/TextTransformer.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/PointerLineBox.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

using ActionLogLevel = MemoryLogRing::LogLevel;
using ActionLogCategory = MemoryLogRing::LogCategory;

// The language the translator will take this selection to, so the translate button names it;
// empty without a detector (the plan then reads the settings alone).
std::string planTranslateTarget(const LanguageDetector* detector, const SelectionContext& context,
                                const AppConfig& config) {
    if (detector == nullptr || !config.isActionEnabled(ActionKind::translate)) {
        return {};
    }
    return detector->resolveTargetLanguage(context.text, config.translate).target;
}

}  // namespace

// MARK: - From a selection to the capsule

void AppCoordinator::warmPlanPath() {
    SelectionContext sample;
    // Latin letters beyond ASCII: the recogniser is asked, as for most Latin text.
    sample.text = "Glimmet lit les mots choisis, même accentués";
    sample.analysis = TextContextDetector::analyzeWithoutFiles(sample.text);
    static_cast<void>(ActionRegistry::buildPlan(sample, config_, isChineseUI(), actionAvailability(),
                                                planTranslateTarget(languageDetector(), sample, config_)));
}

void AppCoordinator::handleSelectionCaptured(const SelectionContext& context) {
    // The capture timed itself; the trace goes on from where it ended.
    const double captureMs =
        std::isfinite(context.captureLatencyMs) ? std::max(context.captureLatencyMs, 0.0) : 0.0;
    capsuleTrace_.start(std::chrono::duration_cast<PresentationTrace::Duration>(
        std::chrono::duration<double, std::milli>(captureMs)));
    capsuleTrace_.mark("captured");
    capsuleStages_.start();
    const ActionBarPlan plan =
        ActionRegistry::buildPlan(context, config_, isChineseUI(), actionAvailability(),
                                  planTranslateTarget(languageDetector(), context, config_));
    // An empty plan leaves whatever shows and runs untouched.
    if (plan.isEmpty()) {
        capsuleTrace_.cancel();
        capsuleStages_.cancel();
        return;
    }
    capsuleTrace_.mark("planned");
    capsuleStages_.mark("plan");
    cancelCurrentExecution();
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    capsule_.show(context, plan);
    runtimeMetrics_.recordTrigger(context.captureLatencyMs, context.captureChannel,
                                  services_.scheduler->wallNow());
    if (mainWindowVisible_ || popoverVisible_) {
        publishLiveMetrics();
    }
    const bool wasShowing = floatingPanel_ && floatingPanel_->isVisible();
    showCapsule(plan, context);
    if (wasShowing) {
        // Moved or refilled in place: it may not draw again soon, so the show ends the timing.
        if (auto line = capsuleTrace_.finish("shown")) {
            log(ActionLogLevel::debug, ActionLogCategory::engine, std::move(*line));
        }
        capsuleStages_.cancel();
    } else {
        capsuleTrace_.mark("shown");
        if (floatingPanel_) {
            floatingPanel_->whenNextMapped([self = weakSelf()] {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->capsuleStages_.mark("map");
                }
            });
        }
        logTraceWhenDrawn(capsuleTrace_, false);
    }
    // The capture wrote its lines into the shared ring.
    noteLogsChanged();
}

void AppCoordinator::showCapsule(const ActionBarPlan& plan, const SelectionContext& context) {
    if (!floatingPanel_) {
        return;
    }
    const SelectionRect anchor = context.selectionRect   ? *context.selectionRect
                                 : context.mouseLocation ? *context.mouseLocation
                                                         : actions_->pointerAnchor();
    const auto self = weakSelf();
    floatingPanel_->show(
        plan, anchor, config_.capsuleSkin, config_.capsuleSize, config_.capsulePosition,
        config_.capsuleDisplayMode,
        context.sourceWindowLayer ? std::optional<int>(static_cast<int>(*context.sourceWindowLayer))
                                  : std::nullopt,
        [self](const ActionDescriptor& descriptor, ActionModifierState modifiers) {
            if (AppCoordinator* coordinator = self()) {
                coordinator->performAction(descriptor, modifiers);
            }
        },
        [self] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->handleCapsuleDismissed();
            }
        });
}

void AppCoordinator::handleCapsuleDismissed() {
    capsule_.forgetPlan();
    // The bubble's copy, replace and re-run still act on the selection.
    if (!isBubbleShowing()) {
        capsule_.forgetContext();
    }
}

void AppCoordinator::handleContextEnriched(const SelectionContext& context) {
    // Matched by identity, not time: an enrichment of an older selection is stale.
    if (!capsule_.holds(context.id)) {
        return;
    }
    const bool capsuleShowing = floatingPanel_ && floatingPanel_->isVisible();
    if (!capsuleShowing && !isBubbleShowing()) {
        return;
    }
    const auto shownAt = capsule_.context()->selectionRect;
    capsule_.setContext(context);
    if (capsuleShowing) {
        replanShownCapsule();
        // A selection shown ahead of its program's full answer learns its own rectangle late.
        if (context.selectionRect && context.selectionRect != shownAt) {
            floatingPanel_->refineAnchor(*context.selectionRect);
        }
    }
    if (isBubbleShowing() && context.isEditable) {
        resultBubble_->setCanReplaceOriginal(true);
    }
}

void AppCoordinator::handleSelectionWithdrawn(const Uuid& id) {
    // Shown ahead of its program's answer, which then refused it (a protected program, a hidden
    // field): whatever shows or runs for it goes.
    if (!capsule_.holds(id)) {
        return;
    }
    dismissFloatingUI(false);
    capsule_.forgetContext();
}

void AppCoordinator::replanShownCapsule() {
    const SelectionContext& context = *capsule_.context();
    const ActionBarPlan plan =
        ActionRegistry::buildPlan(context, config_, isChineseUI(), actionAvailability(),
                                  planTranslateTarget(languageDetector(), context, config_));
    if (capsule_.replan(plan)) {
        floatingPanel_->updatePlan(plan);
    }
}

ActionAvailability AppCoordinator::actionAvailability() const {
    const PlatformCapabilities* capabilities = services_.capabilities;
    if (capabilities == nullptr) {
        return {};
    }
    ActionAvailability availability;
    // Asked only when reminders could be offered: the question may start a look at the desktop.
    availability.reminders =
        config_.isActionEnabled(ActionKind::reminders) && capabilities->supports(Capability::reminders);
    // On-device translation is offered only where its engine is installed; the other engines are
    // services asked when used.
    availability.translate = config_.translate.engine != TranslationEngine::apertium ||
                             !config_.isActionEnabled(ActionKind::translate) ||
                             capabilities->supports(Capability::onDeviceTranslation);
    availability.appleScript = capabilities->supports(Capability::appleScript);
    availability.shortcuts = capabilities->supports(Capability::shortcuts);
    return availability;
}

void AppCoordinator::checkDictionaryService() {
    if (!services_.askDictionaryServer) {
        dictionaryService_ = DictionaryServiceState::running;
        return;
    }
    if (askingDictionary_) {
        return;
    }
    askingDictionary_ = true;
    services_.askDictionaryServer([self = weakSelf()](DictionaryLookup::ServerState server) {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        coordinator->askingDictionary_ = false;
        const DictionaryServiceState state =
            server == DictionaryLookup::ServerState::running   ? DictionaryServiceState::running
            : server == DictionaryLookup::ServerState::stopped ? DictionaryServiceState::stopped
                                                               : DictionaryServiceState::notInstalled;
        if (state != coordinator->dictionaryService_) {
            coordinator->dictionaryService_ = state;
            coordinator->log(ActionLogLevel::info, ActionLogCategory::action,
                             std::string("Dictionary server: ") +
                                 (state == DictionaryServiceState::running   ? "running"
                                  : state == DictionaryServiceState::stopped ? "installed, not running"
                                                                             : "not installed"));
            emit coordinator->capabilitiesChanged();
        }
    });
}

void AppCoordinator::handleCapabilitiesChanged() {
    // Reminders count as authorised while the desktop's task list service answers.
    if (permissionManager_) {
        permissionManager_->refreshReminders();
    }
    emit capabilitiesChanged();
    if (capsule_.context() && capsule_.plan() && floatingPanel_ && floatingPanel_->isVisible()) {
        replanShownCapsule();
    }
}

void AppCoordinator::handOverClipboard() {
    if (services_.clipboard && services_.clipboard->handOverToClipboardManager(clipboardHandOverLimit)) {
        log(ActionLogLevel::info, ActionLogCategory::clipboard, "Clipboard handed to the clipboard manager");
    }
}

void AppCoordinator::warmupStartConnectionsWhenDue() {
    if (!started_ || !startWarmupsDue_ || startWarmupsAwaitKeys_ || startWarmupsAwaitPress_) {
        return;
    }
    startWarmupsDue_ = false;
    // A request under way opens the connection itself.
    if (isExecuting()) {
        return;
    }
    warmupConnections(nullptr);
}

void AppCoordinator::warmupConnections(const AppConfig* old) {
    if (services_.warmupTranslation && (old == nullptr || old->translate.engine != config_.translate.engine ||
                                        old->translate.openAIBaseURL != config_.translate.openAIBaseURL)) {
        services_.warmupTranslation(config_.translate);
    }
    if (services_.warmupAI &&
        (old == nullptr || old->ai.model.baseURL != config_.ai.model.baseURL ||
         old->ai.model.useTranslateOpenAIConfig != config_.ai.model.useTranslateOpenAIConfig)) {
        services_.warmupAI(config_);
    }
}

}  // namespace glimmet
