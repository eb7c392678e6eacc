/*
 * Carries an action chosen in the capsule, the bubble or the palette through to its result.
 * perform() picks a streamed run or an executor; handleResult() turns an executor's answer into
 * button feedback, a bubble, a clipboard write or a replacement; the bubble's handlers can start
 * further streamed runs. The session holds the current selection and run, and starting a run first
 * cancels the one before it. Callbacks that outlast a call look the object up through weakSelf()
 * when they fire, so after its end they do nothing or return a fallback.
 */
#include "app/coordinator/ActionRoad.h"

#include <algorithm>
#include <utility>

#include "app/coordinator/SettingsChecks.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/localization/Localization.h"
#include "core/actions/TextStatistics.h"
#include "core/actions/TextTransformer.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/PointerLineBox.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

// Translation and the two AI actions log under their own categories; a kind not named here falls
// under the general action category.
LogCategory actionLogCategory(ActionKind kind) {
    switch (kind) {
        case ActionKind::translate:
            return LogCategory::translate;
        case ActionKind::askAI:
        case ActionKind::polish:
            return LogCategory::ai;
        default:
            return LogCategory::action;
    }
}

std::string actionKindName(ActionKind kind) {
    return std::string(rawValue(kind));
}

// Takes the string by value and changes that copy, so the colour itself keeps its spelling:
// "#ff8800" is shown as "#FF8800". Digits and "#" pass unchanged.
std::string paletteUpperHex(std::string hex) {
    for (char& c : hex) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return hex;
}

// A missing selection counts as blank, so a caller that gets false may dereference the context
// without a further test.
bool paletteTextIsBlank(const std::optional<SelectionContext>& context) {
    return !context || unicode::trimWhitespaceAndNewlines(context->text).empty();
}

// The clipboard actions send keys to the application that just got its focus back.
bool paletteActionWaitsForFocus(ActionKind kind) {
    return kind == ActionKind::spelling || kind == ActionKind::cut || kind == ActionKind::copy ||
           kind == ActionKind::paste;
}

// Gives the log a fixed name for the entry instead of its value or text. The last return serves a
// payload that matched none of the tests, which leaves text statistics.
std::string paletteEntryKind(const PaletteItem::ExecutionPayload& payload) {
    if (const auto* action = payload.as<PaletteItem::ExecutionPayload::action>()) {
        return "action " + std::string(rawValue(action->descriptor.kind));
    }
    if (payload.is<PaletteItem::ExecutionPayload::textTransform>()) {
        return "text transform";
    }
    if (payload.is<PaletteItem::ExecutionPayload::copyValue>()) {
        return "copy value";
    }
    if (payload.is<PaletteItem::ExecutionPayload::showColor>()) {
        return "colour preview";
    }
    return "text statistics";
}

BubbleContent colorPeekContent(const DetectedColor& color, bool editable, bool chinese) {
    const std::string hex = paletteUpperHex(color.hex);
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    content.title = chinese ? "色值预览" : "Color Peek";
    content.subtitle = hex;
    // The limit lies just under 1, so rounding does not make an opaque colour look transparent. An
    // alpha of 254/255, about 0.996, is still tagged RGBA; 1.0 is tagged sRGB.
    content.engineTag = color.alpha() < 0.998 ? "RGBA" : "sRGB";
    content.sourceText = hex;
    content.bodyText = hex;
    content.detectedColor = color;
    content.canReplaceOriginal = editable;
    return content;
}

BubbleContent textStatsContent(const std::string& text, bool chinese) {
    // One count feeds both the short subtitle and the full report, so the two agree.
    const TextStatistics stats = TextTransformer::statistics(text);
    BubbleContent content;
    content.kind = BubbleContentKind::info;
    content.title = chinese ? "字数与文本统计" : "Word & Character Count";
    content.subtitle = stats.compactSummary(chinese);
    content.engineTag = "Stats";
    content.sourceText = text;
    content.bodyText = stats.detailedReport(chinese);
    return content;
}

}  // namespace

ActionRoad::ActionRoad(Ports ports, Hooks hooks)
    : scheduler_(ports.scheduler),
      session_(ports.session),
      panel_(ports.capsule),
      bubble_(ports.bubble),
      executors_(std::move(ports.executors)),
      clipboard_(std::move(ports.clipboard)),
      haptic_(std::move(ports.haptic)),
      mouseLocation_(std::move(ports.mouseLocation)),
      cancelHandOffs_(std::move(ports.cancelHandOffs)),
      hooks_(std::move(hooks)),
      streamedActions_(std::move(ports.streamedActions)),
      selectionReplacer_(std::move(ports.selectionReplacer)),
      alive_(this) {
    // Attached in the body, when the members are ready: the hooks hold the finder made from
    // alive_. Each of the two collaborators is optional and gets its own set of hooks.
    if (streamedActions_) {
        streamedActions_->attach(makeStreamHooks());
    }
    if (selectionReplacer_) {
        selectionReplacer_->attach(makeStreamHooks());
    }
}

ActionRoad::~ActionRoad() {
    // Released before the members are destroyed, so that a callback set off during their
    // destruction does not reach a half-destroyed object.
    alive_.release();
}

// The returned function is called at the moment of use, and its result must be tested for null
// each time; keeping the pointer for later would defeat it.
std::function<ActionRoad*()> ActionRoad::weakSelf() const {
    return alive_.finder();
}

bool ActionRoad::isChineseUI() const {
    return isChineseLanguage(config().language);
}

SelectionRect ActionRoad::pointerAnchor() const {
    // Without a source for the pointer position, a default point is used, so the callers still get
    // a rectangle.
    const ScreenPoint mouse = mouseLocation_ ? mouseLocation_() : ScreenPoint{};
    return PointerLineBox::around(mouse.x, mouse.y);
}

// Ends whatever runs, streamed or not, and may be called when nothing does. The questions to the
// session come before cancelRun(), because their answers depend on the run that call ends.
void ActionRoad::cancel() {
    if (session_.isRunning()) {
        hooks_.noteActionRan();
    }
    // endStream() stands first in the condition so that the session's stream is ended even when
    // there is no runner to cancel.
    if (session_.endStream() && streamedActions_) {
        streamedActions_->cancel();
    }
    // A hand-off's steps go on without the run: its program would still come forward and get the text.
    if (session_.runIsUnansweredHandOff() && cancelHandOffs_) {
        cancelHandOffs_();
    }
    session_.cancelRun();
    // Told on each call, also when there was no run; the hook cannot take it as proof that
    // something was stopped.
    hooks_.runCalledOff();
}

// MARK: - Action dispatch

PolishStyle ActionRoad::polishStyle(const ActionDescriptor& descriptor) const {
    // The payload may name a style. One that is absent or names no known style leads to the
    // default style of the settings.
    if (descriptor.payload) {
        if (const auto style = fromRawValue<PolishStyle>(*descriptor.payload)) {
            return *style;
        }
    }
    return config().ai.polish.defaultStyle;
}

std::optional<std::string> ActionRoad::explicitTargetLanguage(const ActionDescriptor& descriptor) {
    if (!descriptor.payload) {
        return std::nullopt;
    }
    // A payload of " ja " asks for "ja". One made of blanks counts as no choice, so the caller
    // passes no explicit target.
    std::string trimmed(unicode::trimWhitespaceAndNewlines(*descriptor.payload));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

AskAITargetConfig ActionRoad::resolveAskAITarget(const ActionDescriptor& descriptor) const {
    if (descriptor.payload && !descriptor.payload->empty()) {
        // The payload is the id of a target. When no target in the current settings has that id,
        // as after its removal, the loop ends without a match and the active target is used.
        for (const auto& target : config().ai.askAI.targets) {
            if (target.id == *descriptor.payload) {
                return target;
            }
        }
    }
    return config().ai.activeAskAITarget();
}

void ActionRoad::warnNoRoad(ActionKind kind) {
    log(LogLevel::warning, LogCategory::action, ExecutorTable::missingExecutorWarning(kind));
}

void ActionRoad::setActionState(const std::string& actionID, CapsuleActionFeedbackState state) {
    if (panel_) {
        panel_->setActionState(actionID, state);
    }
}

// Tries the streamed roads first and the executor table last. Shift skips the streamed branches
// for translate, Ask AI and polish, as does a setting that turns the matching inline form off.
// Without a selection in the session nothing happens.
void ActionRoad::perform(const ActionDescriptor& descriptor, ActionModifierState modifiers) {
    if (!session_.context()) {
        return;
    }
    // A copy, because the session's selection may be replaced or forgotten while the run still
    // needs the one it was started with.
    SelectionContext context = *session_.context();
    const bool shift = modifiers.contains(ActionModifierState::shift);
    const bool option = modifiers.contains(ActionModifierState::option);
    const auto stream = [this,
                         kind = descriptor.kind](const std::function<void(StreamedActionRunner&)>& run) {
        startStream(kind, run);
    };

    if (descriptor.kind == ActionKind::translate && !shift && config().translate.showInlineBubble) {
        // startStream() calls this function before it returns, so capturing the locals by
        // reference holds. The loading state is set inside it, after the earlier run has been
        // cancelled, and not at all when there is no runner.
        stream([&](StreamedActionRunner& runner) {
            setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
            runner.runInlineTranslation(context, explicitTargetLanguage(descriptor), descriptor.id, true);
        });
        return;
    }
    if (descriptor.kind == ActionKind::askAI && !shift) {
        const AskAITargetConfig target = resolveAskAITarget(descriptor);
        // A target with another launch mode leaves this block and is handled by the executor
        // below.
        if (target.launchMode == AskAILaunchMode::inlineAPI) {
            stream([&](StreamedActionRunner& runner) {
                // Remembered for the bubble's retry, which has no descriptor to resolve a target
                // from.
                lastAskAITarget_ = target;
                setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
                runner.runInlineAskAI(context, target, descriptor.id, true);
            });
            return;
        }
    }
    if (descriptor.kind == ActionKind::polish && !shift) {
        // Option inverts the automatic replacement of an editable selection.
        if (context.isEditable && (option != config().ai.polish.autoReplaceEditable)) {
            stream([&](StreamedActionRunner& runner) {
                runner.runPolishAutoReplace(descriptor, context, polishStyle(descriptor));
            });
            return;
        }
        if (config().ai.polish.showInlineBubble) {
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
    // The selection is moved on since nothing below uses it; the descriptor and the modifiers are
    // copied into the request.
    runExecutor(*executor, descriptor, modifiers, std::move(context));
}

// Starts a run and returns; the answer comes through the callback given to the executor, which may
// be after this method has ended. Everything the answer needs is therefore held by the callback,
// not by this frame.
void ActionRoad::runExecutor(ActionExecutor& executor, const ActionDescriptor& descriptor,
                             ActionModifierState modifiers, SelectionContext context) {
    // Must come before beginRun(): called later, it would cancel the new run.
    cancel();
    hooks_.noteActionRan();
    // Monotonic: a step of the wall clock must not make a run look negative or hours long.
    const Scheduler::TimePoint start = scheduler_.now();
    setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
    const auto execution =
        session_.beginRun(descriptor.kind == ActionKind::askAI &&
                          resolveAskAITarget(descriptor).launchMode == AskAILaunchMode::desktopApp);
    // One copy of the selection for the run, shared with its answer: a long selection is not copied
    // again on the main thread by each step that passes the answer on.
    const auto request = std::make_shared<const ActionExecutionRequest>(
        ActionExecutionRequest{descriptor, std::move(context), modifiers, config()});
    // Held weakly so that the callback does not keep a run alive that the session has let go; an
    // answer to such a run is dropped below.
    std::weak_ptr<CapsuleSession::Run> weakExecution = execution;
    executor.execute(
        *request, [self = weakSelf(), weakExecution, request, start](ActionExecutionResult result) {
            ActionRoad* road = self();
            const auto run = weakExecution.lock();
            // A cancelled run changes nothing the user sees.
            if (road == nullptr || !run || run->cancelled) {
                return;
            }
            // Set before the result is handled, so that code reached from handleResult() already
            // sees the run as answered.
            run->answered = true;
            road->hooks_.noteActionRan();
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(road->scheduler_.now() - start).count();
            // The lower bound keeps a negative duration out of the log lines.
            road->handleResult(std::move(result), request->action, request->context,
                               std::max<std::int64_t>(elapsed, 0));
        });
}

// Tests the kinds of result in turn, and each branch sets the button's state, writes a log line
// and then acts. The selection passed in is the one the run started with, which may be older than
// the session's.
void ActionRoad::handleResult(ActionExecutionResult result, const ActionDescriptor& descriptor,
                              const SelectionContext& runContext, std::int64_t elapsedMs) {
    const LogCategory category = actionLogCategory(descriptor.kind);
    const std::string kind = actionKindName(descriptor.kind);
    const std::string ms = std::to_string(elapsedMs);
    // Held for the whole method, so the run stays valid here even if showing a bubble or
    // dismissing the panel makes the session drop it.
    const std::shared_ptr<CapsuleSession::Run> run = session_.run();
    const auto self = weakSelf();

    // Stands before the branches because a notice does not depend on which of them is taken.
    if (result.showsNotice()) {
        hooks_.showNotice(L(result.message(), config().language));
    }
    if (const auto* success = result.asSuccess()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        // The notice is logged in English whatever the interface language, so log lines read the
        // same for each user.
        log(LogLevel::info, category,
            "Action " + kind + " completed in " + ms + "ms" +
                (result.showsNotice() ? ": " + L(success->message, "en") : std::string()));
        if (success->dismissPanel && run) {
            // The delay leaves the success mark visible for a moment. The scheduled step is kept
            // on the run and looks the object up again when it fires.
            run->delayedStep = scheduler_.schedule(successDismissDelay, [self] {
                if (ActionRoad* road = self(); road && road->panel_) {
                    road->panel_->dismiss(true);
                }
            });
        }
        return;
    }
    if (auto* bubble = result.asShowBubble()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(LogLevel::info, category, "Action " + kind + " rendered bubble in " + ms + "ms");
        // The setting concerns translations only; a bubble from another kind of action is shown
        // regardless.
        if (descriptor.kind != ActionKind::translate || config().translate.showInlineBubble) {
            // Moved on: a long answer is never copied on its way into the bubble.
            presentBubble(std::move(bubble->content), runContext);
            return;
        }
        // The inline bubble is off: the translation goes to the clipboard.
        if (!bubble->content.bodyText.empty() && clipboard_) {
            // A failed write replaces the success mark set above and returns before the dismissal,
            // so the capsule stays to show the failure. An empty translation writes nothing and
            // still closes the capsule.
            if (!writePlainText(*clipboard_, bubble->content.bodyText)) {
                setActionState(descriptor.id, CapsuleActionFeedbackState::failure);
                reportClipboardWriteFailure();
                return;
            }
            if (haptic_) {
                HapticFeedback::performIfEnabled(*haptic_, config().hapticFeedbackEnabled);
            }
        }
        if (panel_) {
            panel_->dismiss(true);
        }
        return;
    }
    if (const auto* replace = result.asReplaceSelection()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::success);
        log(LogLevel::info, category, "Action " + kind + " replaced selection in " + ms + "ms");
        // Time has passed since the run took its copy, so the session is asked for the latest
        // state of that selection before text is written into it.
        const SelectionContext& freshest = session_.freshest(runContext);
        if (selectionReplacer_) {
            selectionReplacer_->replaceOriginalSelection(replace->text, freshest);
        } else {
            log(LogLevel::warning, LogCategory::action,
                "Replacing the selection is not available; the result of " + kind + " was not written");
        }
        return;
    }
    if (const auto* failure = result.asFailure()) {
        setActionState(descriptor.id, CapsuleActionFeedbackState::failure);
        // A failure may carry a separate text for the log, which then takes the place of the shown
        // message; without one the message itself is logged.
        log(LogLevel::warning, category,
            "Action " + kind + " failed in " + ms + "ms: " + failure->logMessage.value_or(failure->message));
        // Only a failure with a title gets a bubble. Others are told by the button's mark and,
        // where it applies, by the notification below.
        if (failure->bubbleTitle) {
            BubbleContent content;
            content.kind = BubbleContentKind::info;
            content.title = *failure->bubbleTitle;
            content.errorMessage = failure->message;
            presentBubble(std::move(content), runContext);
        }
        // The capsule that would carry the mark went as the other program came forward.
        if (run && run->bringsAnotherProgramForward && !(panel_ && panel_->isVisible()) &&
            hooks_.desktopNotification) {
            hooks_.desktopNotification(failure->message);
        }
        if (run) {
            // Takes the failure mark off again after a delay. The id is copied into the step,
            // since the descriptor is a reference that need not live that long.
            run->delayedStep = scheduler_.schedule(failureResetDelay, [self, id = descriptor.id] {
                if (ActionRoad* road = self()) {
                    road->setActionState(id, CapsuleActionFeedbackState::idle);
                }
            });
        }
    }
}

// MARK: - The result bubble

void ActionRoad::presentBubble(BubbleContent content, const SelectionContext& context) {
    if (!bubble_) {
        log(LogLevel::warning, LogCategory::action,
            "No result bubble to show " + std::string(rawValue(content.kind)) + " in");
        return;
    }
    // The selection's own rectangle is preferred, then the pointer's place at capture, then the
    // pointer's place now. The last may have moved away from the text since.
    const SelectionRect selection = context.selectionRect   ? *context.selectionRect
                                    : context.mouseLocation ? *context.mouseLocation
                                                            : pointerAnchor();
    // Clear of the selection and of the capsule while it is up; where the bubble needs the
    // capsule's place, the capsule goes (onCapsuleInTheWay).
    const BubbleAnchor anchor = panel_ && panel_->isVisible() ? BubbleAnchor(selection, panel_->panelFrame())
                                                              : BubbleAnchor(selection);
    // Anchor and window layer are handed over only when a bubble opens; one already showing gets
    // new handlers and content but no new place from here.
    if (!bubble_->isShowing()) {
        bubble_->show(std::move(content), anchor, context.sourceWindowLayer, bubbleHandlers(context));
    } else {
        // Handlers go first, so that by the time new content is shown its buttons already act on
        // the selection it belongs to.
        bubble_->updateHandlers(bubbleHandlers(context));
        bubble_->update(std::move(content));
    }
}

// Handlers live as long as the bubble keeps them, so they hold a finder instead of `this` and,
// where a selection is needed, their own copy. Those that start a run or replace text ask the
// session for the latest state of that copy first.
ResultBubblePresenter::Handlers ActionRoad::bubbleHandlers(const SelectionContext& context) {
    ResultBubblePresenter::Handlers handlers;
    const auto self = weakSelf();
    handlers.onCapsuleInTheWay = [self] {
        if (ActionRoad* road = self(); road && road->panel_) {
            road->panel_->dismiss(true);
        }
    };
    // The bubble learns from the result whether the text was copied; an object that is gone reads
    // as a failed copy.
    handlers.onCopy = [self](const std::string& text) {
        ActionRoad* road = self();
        return road != nullptr && road->copyFromBubble(text);
    };
    handlers.onReplace = [self, context](const std::string& text) {
        ActionRoad* road = self();
        if (road == nullptr) {
            return;
        }
        if (road->selectionReplacer_) {
            road->selectionReplacer_->replaceOriginalSelection(text, road->session_.freshest(context));
        } else {
            road->log(LogLevel::warning, LogCategory::action, "Replacing the selection is not available");
        }
    };
    handlers.onRetranslate = [self, context](const std::string& languageCode) {
        if (ActionRoad* road = self()) {
            // Fetched as a copy before startStream(), which cancels the current run and so may
            // change the session.
            const SelectionContext fresh = road->session_.freshest(context);
            road->startStream(ActionKind::translate, [&](StreamedActionRunner& runner) {
                // A run started in the bubble has no capsule button behind it: the action id is
                // empty and no loading state is set. The polish and Ask AI handlers below do the
                // same.
                runner.runInlineTranslation(fresh, languageCode, std::string(), false);
            });
        }
    };
    handlers.onRepolish = [self, context](PolishStyle style) {
        if (ActionRoad* road = self()) {
            const SelectionContext fresh = road->session_.freshest(context);
            road->startStream(ActionKind::polish, [&](StreamedActionRunner& runner) {
                runner.runInlinePolish(fresh, style, std::string(), false);
            });
        }
    };
    handlers.onSelectTransform = [self, context](TextTransformKind kind) {
        if (ActionRoad* road = self()) {
            road->applyTextTransform(kind, context);
        }
    };
    handlers.onRetry = [self, context] {
        if (ActionRoad* road = self()) {
            const SelectionContext fresh = road->session_.freshest(context);
            // A retry asks again whatever the bubble shows, and keeps the last target chosen.
            const AskAITargetConfig target =
                road->lastAskAITarget_.value_or(road->config().ai.activeAskAITarget());
            road->startStream(ActionKind::askAI, [&](StreamedActionRunner& runner) {
                runner.runInlineAskAI(fresh, target, std::string(), false);
            });
        }
    };
    handlers.onOpenTranslateSettings = [self] {
        if (ActionRoad* road = self()) {
            // The floating panels are closed before the main window opens, so they do not remain
            // above the page the user is sent to.
            road->hooks_.dismissFloatingUI(true);
            road->hooks_.openMainWindow(MainPage::translate);
        }
    };
    handlers.onOpenAISettings = [self] {
        if (ActionRoad* road = self()) {
            road->hooks_.dismissFloatingUI(true);
            road->hooks_.openMainWindow(MainPage::ai);
        }
    };
    handlers.onDismiss = [self] {
        ActionRoad* road = self();
        if (road == nullptr) {
            return;
        }
        // The run is stopped before the capsule goes and the selection is forgotten, so a late
        // answer does not bring a bubble back for a selection no longer held.
        road->cancel();
        if (road->panel_) {
            road->panel_->dismiss(true);
        }
        // A capsule that stays keeps the selection it was shown for.
        if (!road->panel_ || !road->panel_->isVisible()) {
            road->session_.forget();
        }
        // Told last, when the capsule's visibility and the session have settled, so a listener
        // that reads them gets the final state.
        road->hooks_.panelsChanged();
    };
    return handlers;
}

// The common entry for streamed runs from the capsule and from the bubble. It calls `run` before
// returning, or not at all when there is no runner, so callers put their own state changes inside
// that function.
void ActionRoad::startStream(ActionKind kind, const std::function<void(StreamedActionRunner&)>& run) {
    // Without the streamed roads the action ends as one without an executor does.
    if (!streamedActions_) {
        warnNoRoad(kind);
        return;
    }
    cancel();
    hooks_.noteActionRan();
    // Comes before run(): a runner that finishes at once calls the runFinished hook, which ends
    // the stream. In the other order a finished run would stay marked as streaming.
    session_.beginStream();
    run(*streamedActions_);
}

// Returns true only after a write that succeeded; the haptic tap follows the same rule. A missing
// clipboard returns false without a notice, a failed write reports itself.
bool ActionRoad::copyFromBubble(const std::string& text) {
    // A plain copy: no transient marks and nothing restores the previous content.
    if (!clipboard_) {
        return false;
    }
    if (!writePlainText(*clipboard_, text)) {
        reportClipboardWriteFailure();
        return false;
    }
    if (haptic_) {
        HapticFeedback::performIfEnabled(*haptic_, config().hapticFeedbackEnabled);
    }
    return true;
}

// The log line names the event without the text that was to be copied; the user gets a translated
// warning.
void ActionRoad::reportClipboardWriteFailure() {
    log(LogLevel::warning, LogCategory::clipboard, "Writing the clipboard failed");
    hooks_.showWarningNotice(L("无法写入剪贴板", config().language));
}

void ActionRoad::applyTextTransform(TextTransformKind kind, const SelectionContext& context) {
    // Each transform starts from the selected text, not from what the bubble shows. Choosing upper
    // case and then lower case therefore gives the lower-case form of the original, with no
    // transform laid on another.
    const SelectionContext fresh = session_.freshest(context);
    const auto result = TextTransformer::apply(kind, fresh.text);
    // When the transform yields nothing, the bubble keeps its present content.
    if (!result || !bubble_) {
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
    // Taken from the latest selection, so the offer to replace follows its present state and not
    // the one when the bubble opened.
    content.canReplaceOriginal = fresh.isEditable;
    bubble_->update(std::move(content));
}

// Gives the streamed runner and the replacer their way back to this object without a pointer they
// could outlive. Hooks that return a value need an answer even when the object is gone: default
// settings, the context as it was passed in, or false.
CoordinatorHooks ActionRoad::makeStreamHooks() {
    const auto self = weakSelf();
    CoordinatorHooks hooks;
    hooks.config = [self] {
        const ActionRoad* road = self();
        return road ? road->config() : AppConfig::defaultConfig();
    };
    hooks.freshestContext = [self](const SelectionContext& captured) {
        const ActionRoad* road = self();
        return road ? road->session_.freshest(captured) : captured;
    };
    hooks.isBubbleShowing = [self] {
        const ActionRoad* road = self();
        return road != nullptr && road->isBubbleShowing();
    };
    // Changes a bubble through the presenter alone, without handlers or anchor; presentBubble
    // below is the hook that can open one.
    hooks.updateBubble = [self](BubbleContent content) {
        if (ActionRoad* road = self(); road && road->bubble_) {
            road->bubble_->update(std::move(content));
        }
    };
    hooks.presentBubble = [self](BubbleContent content, const SelectionContext& context) {
        if (ActionRoad* road = self()) {
            road->presentBubble(std::move(content), context);
        }
    };
    hooks.setActionState = [self](const std::string& actionID, CapsuleActionFeedbackState state) {
        if (ActionRoad* road = self()) {
            road->setActionState(actionID, state);
        }
    };
    hooks.log = [self](LogLevel level, LogCategory category, std::string message) {
        if (ActionRoad* road = self()) {
            road->log(level, category, std::move(message));
        }
    };
    hooks.logTranslationDiagnostics = [self](const TranslationOutput& output, std::int64_t charCount,
                                             std::optional<std::int64_t> ttftMs, double totalMs,
                                             bool streamed) {
        if (ActionRoad* road = self()) {
            road->log(LogLevel::info, LogCategory::translate,
                      SettingsChecks::translationLine(output, charCount, ttftMs, totalMs, streamed));
        }
    };
    hooks.hapticTap = [self] {
        if (ActionRoad* road = self(); road && road->haptic_) {
            HapticFeedback::performIfEnabled(*road->haptic_, road->config().hapticFeedbackEnabled);
        }
    };
    // The context is used as it comes. A caller that wants the latest selection asks the
    // freshestContext hook first.
    hooks.replaceSelection = [self](const std::string& text, const SelectionContext& context) {
        ActionRoad* road = self();
        if (road != nullptr && road->selectionReplacer_) {
            road->selectionReplacer_->replaceOriginalSelection(text, context);
        }
    };
    hooks.dismissFloatingUI = [self](bool animated) {
        if (ActionRoad* road = self()) {
            road->hooks_.dismissFloatingUI(animated);
        }
    };
    hooks.showNotice = [self](std::string text) {
        if (ActionRoad* road = self()) {
            road->hooks_.showNotice(std::move(text));
        }
    };
    // The counterpart of beginStream() in startStream(): a runner has to call it at its end, or
    // the session goes on counting the stream as open.
    hooks.runFinished = [self] {
        if (ActionRoad* road = self()) {
            road->session_.endStream();
            road->hooks_.noteActionRan();
        }
    };
    return hooks;
}

// Runs the chosen palette entry by its payload. Entries that work on a selection put it into the
// session first, because perform() and the bubble's handlers read it from there; entries that need
// one and have none end without effect.
void ActionRoad::runPaletteEntry(const PaletteItem& item, ActionModifierState modifiers,
                                 const std::optional<SelectionContext>& context) {
    const bool chinese = isChineseUI();
    const auto tap = [this] {
        if (haptic_) {
            HapticFeedback::performIfEnabled(*haptic_, config().hapticFeedbackEnabled);
        }
    };
    const PaletteItem::ExecutionPayload& payload = item.execution;
    // The kind only: an entry's id may carry a selected word.
    log(LogLevel::info, LogCategory::action, "Palette entry run: " + paletteEntryKind(payload));

    if (const auto* action = payload.as<PaletteItem::ExecutionPayload::action>()) {
        if (!context) {
            return;
        }
        // perform() takes the selection from the session and returns at once without one, so this
        // has to come first.
        session_.setContext(context);
        if (!paletteActionWaitsForFocus(action->descriptor.kind)) {
            perform(action->descriptor, modifiers);
            return;
        }
        // The descriptor is copied into the callback because `item` is a reference that may be
        // gone when the focus returns. perform() then reads the session's selection as it is at
        // that time.
        hooks_.runWhenFocusBack([self = weakSelf(), descriptor = action->descriptor, modifiers] {
            if (ActionRoad* road = self()) {
                road->perform(descriptor, modifiers);
            }
        });
        return;
    }

    if (const auto* transform = payload.as<PaletteItem::ExecutionPayload::textTransform>()) {
        if (paletteTextIsBlank(context)) {
            return;
        }
        session_.setContext(context);
        const std::string raw(rawValue(transform->kind));
        // The entry is turned into an ordinary action, so it shares the road, feedback and log of
        // one from the capsule. The transform's raw value serves both as part of the id and as an
        // argument.
        perform(ActionDescriptor("transform:" + raw, ActionKind::textTransform,
                                 std::string(title(transform->kind, chinese)), std::nullopt, std::nullopt,
                                 false, std::string(), std::nullopt, raw, false),
                modifiers);
        return;
    }

    if (const auto* copy = payload.as<PaletteItem::ExecutionPayload::copyValue>()) {
        // Replacing needs Option, a value meant for replacing, and an editable selection. If one
        // of them is missing, the entry copies its ordinary value instead, even with Option held.
        if (modifiers.contains(ActionModifierState::option) && copy->replaceValue && context &&
            context->isEditable) {
            if (selectionReplacer_) {
                selectionReplacer_->replaceOriginalSelection(*copy->replaceValue, *context);
            } else {
                log(LogLevel::warning, LogCategory::action,
                    "Replacing the selection is not available; the palette's value was not written");
            }
            return;
        }
        // A missing clipboard is treated like a failed write here, so the user is told in both
        // cases and gets no "Copied" notice.
        if (!clipboard_ || !writePlainText(*clipboard_, copy->value)) {
            log(LogLevel::warning, LogCategory::clipboard, "Writing the clipboard failed");
            hooks_.showWarningNotice(L("无法写入剪贴板", config().language));
            return;
        }
        tap();
        hooks_.showNotice((chinese ? "已复制 " : "Copied ") + copy->value);
        return;
    }

    if (const auto* color = payload.as<PaletteItem::ExecutionPayload::showColor>()) {
        // A colour can be previewed without a selection, so a context is always built: the bubble
        // needs one for its place and its handlers.
        SelectionContext shown;
        if (context) {
            shown = *context;
        } else {
            // No selection: one made of the colour, at the pointer.
            const ScreenPoint mouse = mouseLocation_ ? mouseLocation_() : ScreenPoint{};
            shown.id = Uuid::random();
            // The colour's upper-case code stands in as the selected text, so handlers that work
            // on the selection have something to work on. The context's editable flag is not set
            // here.
            shown.text = paletteUpperHex(color->color.hex);
            shown.mouseLocation = PointerLineBox::around(mouse.x, mouse.y);
            shown.captureChannel = SelectionCaptureChannel::accessibility;
            shown.captureLatencyMs = 0;
            shown.analysis = TextAnalysis::empty();
            shown.timestamp = scheduler_.wallNow();
        }
        // Stored before the bubble opens, so that its handlers find this selection in the session
        // and not the one from an earlier action.
        session_.setContext(shown);
        BubbleContent content = colorPeekContent(color->color, shown.isEditable, chinese);
        tap();
        presentBubble(std::move(content), shown);
        return;
    }

    if (payload.is<PaletteItem::ExecutionPayload::textStats>()) {
        // This also rules out a missing context, which makes the dereferences below valid.
        if (paletteTextIsBlank(context)) {
            return;
        }
        session_.setContext(context);
        BubbleContent content = textStatsContent(context->text, chinese);
        tap();
        presentBubble(std::move(content), *context);
    }
}

}  // namespace glimmet
