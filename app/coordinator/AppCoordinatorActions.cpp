// The road from a captured selection to the capsule, and what a click on one of its buttons does.
#include "app/coordinator/AppCoordinator.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/actions/ActionRegistry.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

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

}  // namespace

// MARK: - From a selection to the capsule

void AppCoordinator::handleSelectionCaptured(const SelectionContext& context) {
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, config_, isChineseUI());
    // An empty plan leaves whatever shows and runs untouched.
    if (plan.isEmpty()) {
        return;
    }
    cancelCurrentExecution();
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    currentContext_ = context;
    currentPlan_ = plan;
    runtimeMetrics_.recordTrigger(context.captureLatencyMs, context.captureChannel,
                                  services_.scheduler->wallNow());
    if (mainWindowVisible_ || popoverVisible_) {
        publishLiveMetrics();
    }
    showCapsule(plan, context);
    // The capture wrote its lines into the shared ring.
    noteLogsChanged();
}

SelectionRect AppCoordinator::pointerAnchor(double width, double height) const {
    const ScreenPoint mouse = services_.mouseLocation ? services_.mouseLocation() : ScreenPoint{};
    return SelectionRect{mouse.x - width / 2, mouse.y - height / 2, width, height};
}

void AppCoordinator::showCapsule(const ActionBarPlan& plan, const SelectionContext& context) {
    if (!floatingPanel_) {
        return;
    }
    const SelectionRect anchor = context.selectionRect   ? *context.selectionRect
                                 : context.mouseLocation ? *context.mouseLocation
                                                         : pointerAnchor(2, 18);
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
    currentPlan_.reset();
    // The bubble's copy, replace and re-run still act on the selection.
    if (!isBubbleShowing()) {
        currentContext_.reset();
    }
}

void AppCoordinator::handleContextEnriched(const SelectionContext& context) {
    // Matched by identity, not time: an enrichment of an older selection is stale.
    if (!currentContext_ || currentContext_->id != context.id) {
        return;
    }
    const bool capsuleShowing = floatingPanel_ && floatingPanel_->isVisible();
    if (!capsuleShowing && !isBubbleShowing()) {
        return;
    }
    currentContext_ = context;
    if (capsuleShowing) {
        const ActionBarPlan plan = ActionRegistry::buildPlan(context, config_, isChineseUI());
        if (!plan.isEmpty() && (!currentPlan_ || plan != *currentPlan_)) {
            currentPlan_ = plan;
            floatingPanel_->updatePlan(plan);
        }
    }
    if (isBubbleShowing() && context.isEditable) {
        resultBubble_->setCanReplaceOriginal(true);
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
    if (!currentContext_) {
        return;
    }
    const SelectionContext context = *currentContext_;
    const bool shift = modifiers.contains(ActionModifierState::shift);
    const bool option = modifiers.contains(ActionModifierState::option);
    // The streamed roads start only where they exist; without them the action ends as one
    // without an executor does.
    const auto stream = [this,
                         kind = descriptor.kind](const std::function<void(StreamedActionRunner&)>& run) {
        if (!streamedActions_) {
            warnNoRoad(kind);
            return;
        }
        cancelCurrentExecution();
        streamRunning_ = true;
        run(*streamedActions_);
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
    runExecutor(*executor, descriptor, modifiers, context);
}

void AppCoordinator::runExecutor(ActionExecutor& executor, const ActionDescriptor& descriptor,
                                 ActionModifierState modifiers, const SelectionContext& context) {
    cancelCurrentExecution();
    // Monotonic: a step of the wall clock must not make a run look negative or hours long.
    const Scheduler::TimePoint start = services_.scheduler->now();
    setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
    auto execution = std::make_shared<Execution>();
    currentExecution_ = execution;
    const ActionExecutionRequest request{descriptor, context, modifiers, config_};
    std::weak_ptr<Execution> weakExecution = execution;
    executor.execute(request, [self = weakSelf(), weakExecution, descriptor, context,
                               start](ActionExecutionResult result) {
        AppCoordinator* coordinator = self();
        const auto run = weakExecution.lock();
        // A cancelled run changes nothing the user sees.
        if (coordinator == nullptr || !run || run->cancelled) {
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 coordinator->services_.scheduler->now() - start)
                                 .count();
        coordinator->handleResult(result, descriptor, context, std::max<std::int64_t>(elapsed, 0));
    });
}

void AppCoordinator::handleResult(const ActionExecutionResult& result, const ActionDescriptor& descriptor,
                                  const SelectionContext& runContext, std::int64_t elapsedMs) {
    const ActionLogCategory category = actionLogCategory(descriptor.kind);
    const std::string kind = actionKindName(descriptor.kind);
    const std::string ms = std::to_string(elapsedMs);
    const std::shared_ptr<Execution> run = currentExecution_;
    const auto self = weakSelf();

    if (const auto* success = result.asSuccess()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(ActionLogLevel::info, category, "Action " + kind + " completed in " + ms + "ms");
        if (success->dismissPanel && run) {
            run->delayedStep = services_.scheduler->schedule(successDismissDelay, [self] {
                if (AppCoordinator* coordinator = self(); coordinator && coordinator->floatingPanel_) {
                    coordinator->floatingPanel_->dismiss(true);
                }
            });
        }
        return;
    }
    if (const auto* bubble = result.asShowBubble()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(ActionLogLevel::info, category, "Action " + kind + " rendered bubble in " + ms + "ms");
        if (descriptor.kind != ActionKind::translate || config_.translate.showInlineBubble) {
            presentResultBubble(bubble->content, runContext);
            return;
        }
        // The inline bubble is off: the translation goes to the clipboard.
        if (!bubble->content.bodyText.empty() && services_.clipboard) {
            writePlainText(*services_.clipboard, bubble->content.bodyText);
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
        const SelectionContext& freshest =
            currentContext_ && currentContext_->id == runContext.id ? *currentContext_ : runContext;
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

void AppCoordinator::presentResultBubble(const BubbleContent& content, const SelectionContext& context) {
    if (!resultBubble_) {
        log(ActionLogLevel::warning, ActionLogCategory::action,
            "No result bubble to show " + std::string(rawValue(content.kind)) + " in");
        return;
    }
    SelectionRect anchor;
    if (floatingPanel_ && floatingPanel_->isVisible()) {
        anchor = floatingPanel_->panelFrame();
    } else if (context.selectionRect) {
        anchor = *context.selectionRect;
    } else if (context.mouseLocation) {
        anchor = *context.mouseLocation;
    } else {
        anchor = pointerAnchor(20, 20);
    }
    if (!resultBubble_->isShowing()) {
        resultBubble_->show(content, anchor, context.sourceWindowLayer, bubbleHandlers(context));
    } else {
        resultBubble_->updateHandlers(bubbleHandlers(context));
        resultBubble_->update(content);
    }
}

ResultBubblePresenter::Handlers AppCoordinator::bubbleHandlers(const SelectionContext&) {
    // Copy, replace and the re-runs come with the bubble's own actions; closing it is wired now.
    ResultBubblePresenter::Handlers handlers;
    handlers.onDismiss = [self = weakSelf()] {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        coordinator->cancelCurrentExecution();
        if (coordinator->floatingPanel_ && coordinator->floatingPanel_->isVisible()) {
            coordinator->floatingPanel_->dismiss(true);
        }
        coordinator->currentContext_.reset();
        coordinator->currentPlan_.reset();
        coordinator->syncPanelVisibility();
    };
    return handlers;
}

}  // namespace glimmet
