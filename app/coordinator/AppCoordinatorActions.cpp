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

ActionLogCategory actionLogCategory(ActionKind kind) {
    switch (kind) {
        case ActionKind::translate:
            return ActionLogCategory::translate;
        case ActionKind::askAI:
        case ActionKind::polish:
            return ActionLogCategory::ai;
        default:
            return ActionLogCategory::action;
    }
}

std::string actionKindName(ActionKind kind) {
    return std::string(rawValue(kind));
}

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

SelectionRect AppCoordinator::pointerAnchor() const {
    const ScreenPoint mouse = services_.mouseLocation ? services_.mouseLocation() : ScreenPoint{};
    return PointerLineBox::around(mouse.x, mouse.y);
}

void AppCoordinator::showCapsule(const ActionBarPlan& plan, const SelectionContext& context) {
    if (!floatingPanel_) {
        return;
    }
    const SelectionRect anchor = context.selectionRect   ? *context.selectionRect
                                 : context.mouseLocation ? *context.mouseLocation
                                                         : pointerAnchor();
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

// MARK: - Action dispatch

PolishStyle AppCoordinator::polishStyle(const ActionDescriptor& descriptor) const {
    if (descriptor.payload) {
        if (const auto style = fromRawValue<PolishStyle>(*descriptor.payload)) {
            return *style;
        }
    }
    return config_.ai.polish.defaultStyle;
}

std::optional<std::string> AppCoordinator::explicitTargetLanguage(const ActionDescriptor& descriptor) {
    if (!descriptor.payload) {
        return std::nullopt;
    }
    std::string trimmed(unicode::trimWhitespaceAndNewlines(*descriptor.payload));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

AskAITargetConfig AppCoordinator::resolveAskAITarget(const ActionDescriptor& descriptor) const {
    if (descriptor.payload && !descriptor.payload->empty()) {
        for (const auto& target : config_.ai.askAI.targets) {
            if (target.id == *descriptor.payload) {
                return target;
            }
        }
    }
    return config_.ai.activeAskAITarget();
}

void AppCoordinator::warnNoRoad(ActionKind kind) {
    log(ActionLogLevel::warning, ActionLogCategory::action, ExecutorTable::missingExecutorWarning(kind));
}

void AppCoordinator::setActionState(const std::string& actionID, CapsuleActionFeedbackState state) {
    if (floatingPanel_) {
        floatingPanel_->setActionState(actionID, state);
    }
}

void AppCoordinator::performAction(const ActionDescriptor& descriptor, ActionModifierState modifiers) {
    if (!capsule_.context()) {
        return;
    }
    SelectionContext context = *capsule_.context();
    const bool shift = modifiers.contains(ActionModifierState::shift);
    const bool option = modifiers.contains(ActionModifierState::option);
    const auto stream = [this,
                         kind = descriptor.kind](const std::function<void(StreamedActionRunner&)>& run) {
        startStream(kind, run);
    };

    if (descriptor.kind == ActionKind::translate && !shift && config_.translate.showInlineBubble) {
        stream([&](StreamedActionRunner& runner) {
            setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
            runner.runInlineTranslation(context, explicitTargetLanguage(descriptor), descriptor.id, true);
        });
        return;
    }
    if (descriptor.kind == ActionKind::askAI && !shift) {
        const AskAITargetConfig target = resolveAskAITarget(descriptor);
        if (target.launchMode == AskAILaunchMode::inlineAPI) {
            stream([&](StreamedActionRunner& runner) {
                lastAskAITarget_ = target;
                setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
                runner.runInlineAskAI(context, target, descriptor.id, true);
            });
            return;
        }
    }
    if (descriptor.kind == ActionKind::polish && !shift) {
        // Option inverts the automatic replacement of an editable selection.
        if (context.isEditable && (option != config_.ai.polish.autoReplaceEditable)) {
            stream([&](StreamedActionRunner& runner) {
                runner.runPolishAutoReplace(descriptor, context, polishStyle(descriptor));
            });
            return;
        }
        if (config_.ai.polish.showInlineBubble) {
            stream([&](StreamedActionRunner& runner) {
                setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
                runner.runInlinePolish(context, polishStyle(descriptor), descriptor.id, true);
            });
            return;
        }
    }
    ActionExecutor* executor = executors_ ? executors_->executorFor(descriptor.kind) : nullptr;
    if (executor == nullptr) {
        warnNoRoad(descriptor.kind);
        return;
    }
    runExecutor(*executor, descriptor, modifiers, std::move(context));
}

void AppCoordinator::runExecutor(ActionExecutor& executor, const ActionDescriptor& descriptor,
                                 ActionModifierState modifiers, SelectionContext context) {
    cancelCurrentExecution();
    noteActionRan();
    // Monotonic: a step of the wall clock must not make a run look negative or hours long.
    const Scheduler::TimePoint start = services_.scheduler->now();
    setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
    const auto execution =
        capsule_.beginRun(descriptor.kind == ActionKind::askAI &&
                          resolveAskAITarget(descriptor).launchMode == AskAILaunchMode::desktopApp);
    // One copy of the selection for the run, shared with its answer: a long selection is not copied
    // again on the main thread by each step that passes the answer on.
    const auto request = std::make_shared<const ActionExecutionRequest>(
        ActionExecutionRequest{descriptor, std::move(context), modifiers, config_});
    std::weak_ptr<CapsuleSession::Run> weakExecution = execution;
    executor.execute(*request,
                     [self = weakSelf(), weakExecution, request, start](ActionExecutionResult result) {
                         AppCoordinator* coordinator = self();
                         const auto run = weakExecution.lock();
                         // A cancelled run changes nothing the user sees.
                         if (coordinator == nullptr || !run || run->cancelled) {
                             return;
                         }
                         run->answered = true;
                         coordinator->noteActionRan();
                         const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  coordinator->services_.scheduler->now() - start)
                                                  .count();
                         coordinator->handleResult(std::move(result), request->action, request->context,
                                                   std::max<std::int64_t>(elapsed, 0));
                     });
}

void AppCoordinator::handleResult(ActionExecutionResult result, const ActionDescriptor& descriptor,
                                  const SelectionContext& runContext, std::int64_t elapsedMs) {
    const ActionLogCategory category = actionLogCategory(descriptor.kind);
    const std::string kind = actionKindName(descriptor.kind);
    const std::string ms = std::to_string(elapsedMs);
    const std::shared_ptr<CapsuleSession::Run> run = capsule_.run();
    const auto self = weakSelf();

    if (result.showsNotice()) {
        showNotice(L(result.message(), config_.language));
    }
    if (const auto* success = result.asSuccess()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(ActionLogLevel::info, category,
            "Action " + kind + " completed in " + ms + "ms" +
                (result.showsNotice() ? ": " + L(success->message, "en") : std::string()));
        if (success->dismissPanel && run) {
            run->delayedStep = services_.scheduler->schedule(successDismissDelay, [self] {
                if (AppCoordinator* coordinator = self(); coordinator && coordinator->floatingPanel_) {
                    coordinator->floatingPanel_->dismiss(true);
                }
            });
        }
        return;
    }
    if (auto* bubble = result.asShowBubble()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(ActionLogLevel::info, category, "Action " + kind + " rendered bubble in " + ms + "ms");
        if (descriptor.kind != ActionKind::translate || config_.translate.showInlineBubble) {
            // Moved on: a long answer is never copied on its way into the bubble.
            presentResultBubble(std::move(bubble->content), runContext);
            return;
        }
        // The inline bubble is off: the translation goes to the clipboard.
        if (!bubble->content.bodyText.empty() && services_.clipboard) {
            if (!writePlainText(*services_.clipboard, bubble->content.bodyText)) {
                setActionState(descriptor.id, CapsuleActionFeedbackState::failure);
                reportClipboardWriteFailure();
                return;
            }
            if (services_.haptic) {
                HapticFeedback::performIfEnabled(*services_.haptic, config_.hapticFeedbackEnabled);
            }
        }
        if (floatingPanel_) {
            floatingPanel_->dismiss(true);
        }
        return;
    }
    if (const auto* replace = result.asReplaceSelection()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(ActionLogLevel::info, category, "Action " + kind + " replaced selection in " + ms + "ms");
        const SelectionContext& freshest = capsule_.freshest(runContext);
        if (selectionReplacer_) {
            selectionReplacer_->replaceOriginalSelection(replace->text, freshest);
        } else {
            log(ActionLogLevel::warning, ActionLogCategory::action,
                "Replacing the selection is not available; the result of " + kind + " was not written");
        }
        return;
    }
    if (const auto* failure = result.asFailure()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::failure);
        log(ActionLogLevel::warning, category,
            "Action " + kind + " failed in " + ms + "ms: " + failure->logMessage.value_or(failure->message));
        if (failure->bubbleTitle) {
            BubbleContent content;
            content.kind = BubbleContentKind::info;
            content.title = *failure->bubbleTitle;
            content.errorMessage = failure->message;
            presentResultBubble(std::move(content), runContext);
        }
        // The capsule that would carry the mark went as the other program came forward.
        if (run && run->bringsAnotherProgramForward && !(floatingPanel_ && floatingPanel_->isVisible()) &&
            onDesktopNotification) {
            onDesktopNotification(failure->message);
        }
        if (run) {
            run->delayedStep = services_.scheduler->schedule(failureResetDelay, [self, id = descriptor.id] {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->setActionState(id, CapsuleActionFeedbackState::idle);
                }
            });
        }
    }
}

// MARK: - The result bubble

void AppCoordinator::presentResultBubble(BubbleContent content, const SelectionContext& context) {
    if (!resultBubble_) {
        log(ActionLogLevel::warning, ActionLogCategory::action,
            "No result bubble to show " + std::string(rawValue(content.kind)) + " in");
        return;
    }
    const SelectionRect selection = context.selectionRect   ? *context.selectionRect
                                    : context.mouseLocation ? *context.mouseLocation
                                                            : pointerAnchor();
    // Clear of the selection and of the capsule while it is up; where the bubble needs the
    // capsule's place, the capsule goes (onCapsuleInTheWay).
    const BubbleAnchor anchor = floatingPanel_ && floatingPanel_->isVisible()
                                    ? BubbleAnchor(selection, floatingPanel_->panelFrame())
                                    : BubbleAnchor(selection);
    if (!resultBubble_->isShowing()) {
        resultBubble_->show(std::move(content), anchor, context.sourceWindowLayer, bubbleHandlers(context));
    } else {
        resultBubble_->updateHandlers(bubbleHandlers(context));
        resultBubble_->update(std::move(content));
    }
}

ResultBubblePresenter::Handlers AppCoordinator::bubbleHandlers(const SelectionContext& context) {
    ResultBubblePresenter::Handlers handlers;
    const auto self = weakSelf();
    handlers.onCapsuleInTheWay = [self] {
        if (AppCoordinator* coordinator = self(); coordinator && coordinator->floatingPanel_) {
            coordinator->floatingPanel_->dismiss(true);
        }
    };
    handlers.onCopy = [self](const std::string& text) {
        AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->copyFromBubble(text);
    };
    handlers.onReplace = [self, context](const std::string& text) {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        if (coordinator->selectionReplacer_) {
            coordinator->selectionReplacer_->replaceOriginalSelection(text,
                                                                      coordinator->freshestContext(context));
        } else {
            coordinator->log(ActionLogLevel::warning, ActionLogCategory::action,
                             "Replacing the selection is not available");
        }
    };
    handlers.onRetranslate = [self, context](const std::string& languageCode) {
        if (AppCoordinator* coordinator = self()) {
            const SelectionContext fresh = coordinator->freshestContext(context);
            coordinator->startStream(ActionKind::translate, [&](StreamedActionRunner& runner) {
                runner.runInlineTranslation(fresh, languageCode, std::string(), false);
            });
        }
    };
    handlers.onRepolish = [self, context](PolishStyle style) {
        if (AppCoordinator* coordinator = self()) {
            const SelectionContext fresh = coordinator->freshestContext(context);
            coordinator->startStream(ActionKind::polish, [&](StreamedActionRunner& runner) {
                runner.runInlinePolish(fresh, style, std::string(), false);
            });
        }
    };
    handlers.onSelectTransform = [self, context](TextTransformKind kind) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->applyTextTransform(kind, context);
        }
    };
    handlers.onRetry = [self, context] {
        if (AppCoordinator* coordinator = self()) {
            const SelectionContext fresh = coordinator->freshestContext(context);
            // A retry asks again whatever the bubble shows, and keeps the last target chosen.
            const AskAITargetConfig target =
                coordinator->lastAskAITarget_.value_or(coordinator->config_.ai.activeAskAITarget());
            coordinator->startStream(ActionKind::askAI, [&](StreamedActionRunner& runner) {
                runner.runInlineAskAI(fresh, target, std::string(), false);
            });
        }
    };
    handlers.onOpenTranslateSettings = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->dismissFloatingUI(true);
            coordinator->openMainWindow(MainPage::translate);
        }
    };
    handlers.onOpenAISettings = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->dismissFloatingUI(true);
            coordinator->openMainWindow(MainPage::ai);
        }
    };
    handlers.onDismiss = [self] {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        coordinator->cancelCurrentExecution();
        if (coordinator->floatingPanel_) {
            coordinator->floatingPanel_->dismiss(true);
        }
        // A capsule that stays keeps the selection it was shown for.
        if (!coordinator->floatingPanel_ || !coordinator->floatingPanel_->isVisible()) {
            coordinator->capsule_.forget();
        }
        coordinator->syncPanelVisibility();
    };
    return handlers;
}

SelectionContext AppCoordinator::freshestContext(const SelectionContext& captured) const {
    return capsule_.freshest(captured);
}

void AppCoordinator::startStream(ActionKind kind, const std::function<void(StreamedActionRunner&)>& run) {
    // Without the streamed roads the action ends as one without an executor does.
    if (!streamedActions_) {
        warnNoRoad(kind);
        return;
    }
    cancelCurrentExecution();
    noteActionRan();
    capsule_.beginStream();
    run(*streamedActions_);
}

bool AppCoordinator::copyFromBubble(const std::string& text) {
    // A plain copy: no transient marks and nothing restores the previous content.
    if (!services_.clipboard) {
        return false;
    }
    if (!writePlainText(*services_.clipboard, text)) {
        reportClipboardWriteFailure();
        return false;
    }
    if (services_.haptic) {
        HapticFeedback::performIfEnabled(*services_.haptic, config_.hapticFeedbackEnabled);
    }
    return true;
}

void AppCoordinator::handOverClipboard() {
    if (services_.clipboard && services_.clipboard->handOverToClipboardManager(clipboardHandOverLimit)) {
        log(ActionLogLevel::info, ActionLogCategory::clipboard, "Clipboard handed to the clipboard manager");
    }
}

void AppCoordinator::reportClipboardWriteFailure() {
    log(ActionLogLevel::warning, ActionLogCategory::clipboard, "Writing the clipboard failed");
    showWarningNotice(L("无法写入剪贴板", config_.language));
}

void AppCoordinator::applyTextTransform(TextTransformKind kind, const SelectionContext& context) {
    const SelectionContext fresh = freshestContext(context);
    const auto result = TextTransformer::apply(kind, fresh.text);
    if (!result || !resultBubble_) {
        return;
    }
    const bool chinese = isChineseUI();
    BubbleContent content;
    content.kind = BubbleContentKind::textTransform;
    content.title = chinese ? "文本转换与统计" : "Transform & Stats";
    content.subtitle = std::string(title(kind, chinese));
    content.engineTag = chinese ? "本机" : "Local";
    content.sourceText = fresh.text;
    content.bodyText = *result;
    content.selectedTransform = kind;
    content.canReplaceOriginal = fresh.isEditable;
    resultBubble_->update(std::move(content));
}

CoordinatorHooks AppCoordinator::makeStreamHooks() {
    const auto self = weakSelf();
    CoordinatorHooks hooks;
    hooks.config = [self] {
        const AppCoordinator* coordinator = self();
        return coordinator ? coordinator->config_ : AppConfig::defaultConfig();
    };
    hooks.freshestContext = [self](const SelectionContext& captured) {
        const AppCoordinator* coordinator = self();
        return coordinator ? coordinator->freshestContext(captured) : captured;
    };
    hooks.isBubbleShowing = [self] {
        const AppCoordinator* coordinator = self();
        return coordinator != nullptr && coordinator->isBubbleShowing();
    };
    hooks.updateBubble = [self](BubbleContent content) {
        if (AppCoordinator* coordinator = self(); coordinator && coordinator->resultBubble_) {
            coordinator->resultBubble_->update(std::move(content));
        }
    };
    hooks.presentBubble = [self](BubbleContent content, const SelectionContext& context) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->presentResultBubble(std::move(content), context);
        }
    };
    hooks.setActionState = [self](const std::string& actionID, CapsuleActionFeedbackState state) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->setActionState(actionID, state);
        }
    };
    hooks.log = [self](ActionLogLevel level, ActionLogCategory category, std::string message) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->log(level, category, std::move(message));
        }
    };
    hooks.logTranslationDiagnostics = [self](const TranslationOutput& output, std::int64_t charCount,
                                             std::optional<std::int64_t> ttftMs, double totalMs,
                                             bool streamed) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->logTranslationDiagnostics(output, charCount, ttftMs, totalMs, streamed);
        }
    };
    hooks.hapticTap = [self] {
        if (AppCoordinator* coordinator = self(); coordinator && coordinator->services_.haptic) {
            HapticFeedback::performIfEnabled(*coordinator->services_.haptic,
                                             coordinator->config_.hapticFeedbackEnabled);
        }
    };
    hooks.replaceSelection = [self](const std::string& text, const SelectionContext& context) {
        AppCoordinator* coordinator = self();
        if (coordinator != nullptr && coordinator->selectionReplacer_) {
            coordinator->selectionReplacer_->replaceOriginalSelection(text, context);
        }
    };
    hooks.dismissFloatingUI = [self](bool animated) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->dismissFloatingUI(animated);
        }
    };
    hooks.showNotice = [self](std::string text) {
        if (AppCoordinator* coordinator = self()) {
            coordinator->showNotice(std::move(text));
        }
    };
    hooks.runFinished = [self] {
        if (AppCoordinator* coordinator = self()) {
            coordinator->capsule_.endStream();
            coordinator->noteActionRan();
        }
    };
    return hooks;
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
