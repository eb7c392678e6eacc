/*
 * Runs one streamed action at a time and carries it from the loading bubble to its answer. An
 * action first cancels the previous run, shows its loading state, makes a new run current and then
 * calls its service. Partial texts pass through the run's coalescer into the bubble, and the
 * completion writes the final content, marks the capsule, logs and finishes the run. Callbacks
 * hold the run weakly and check that it is still live, so late results of a replaced run are
 * dropped. Failures keep the run current a little longer, until the capsule mark is reset.
 */
#include "app/coordinator/CoordinatorStreamRunner.h"

#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/UserFacingError.h"
#include "core/support/WholeMilliseconds.h"

namespace glimmet {
namespace {

using StreamLogLevel = MemoryLogRing::LogLevel;
using StreamLogCategory = MemoryLogRing::LogCategory;

// One title from the loading state to the answer: a bubble never renames itself while it shows.
constexpr std::string_view translateTitleKey = "即时翻译";
constexpr std::string_view polishTitleKey = "Glimmet 文本润色";
constexpr std::string_view askTitleKey = "Glimmet AI 问答";

// Falls back when the name is empty or only white space, so a partial without an engine name keeps
// the tag of the loading state.
std::string trimmedEngineName(const std::string& engineName, const std::string& fallback) {
    std::string trimmed(unicode::trimWhitespaceAndNewlines(engineName));
    return trimmed.empty() ? fallback : trimmed;
}

std::string languagePair(const std::string& source, const std::string& target, bool isChineseUI) {
    return LanguageDetector::displayName(source, isChineseUI) + " → " +
           LanguageDetector::displayName(target, isChineseUI);
}

// Counts graphemes, not bytes: "é" is one character here although it takes two or more bytes in
// UTF-8.
std::string characterCount(const std::string& text) {
    return std::to_string(unicode::graphemeCount(text));
}

// A first token after 120 ms gives ", ttft: 120ms"; with no value the piece is empty and the log
// line simply closes up around it.
std::string ttftPiece(const std::optional<std::int64_t>& ttft) {
    return ttft ? ", ttft: " + std::to_string(*ttft) + "ms" : std::string();
}

}  // namespace

// State of one action. current_ is the lasting owner, while callbacks keep weak references and
// lock them for the length of one call. Once finish() or cancel() lets go of the run, those
// callbacks find nothing to act on.
struct CoordinatorStreamRunner::Run {
    std::uint64_t id = 0;
    std::string actionID;
    // Tells cancel() whether the shared AI cancellation applies; translation sets it to false and
    // is stopped through its token instead.
    bool usesAI = false;
    // The engine has not answered yet.
    bool awaiting = true;
    bool cancelled = false;
    Scheduler::TimePoint start;
    // Handed to the translation service only; the AI services take no token.
    CancellationToken token;
    // Created for every run, even one without a bubble, so cancel() can use it without a null
    // check.
    std::unique_ptr<StreamingBubbleCoalescer> coalescer;
    // Time from start to the first partial that has text; stays empty when none arrives.
    std::optional<std::int64_t> firstTokenMs;
    // Set only while a failure mark is on the capsule. It is kept here so that the pending reset
    // goes away with the run.
    std::unique_ptr<ScheduledCall> failureReset;
};

CoordinatorStreamRunner::CoordinatorStreamRunner(Scheduler& scheduler, Services services)
    : scheduler_(scheduler), services_(std::move(services)) {}

// Callbacks capture a plain this beside their weak run. Dropping the run here makes their lock
// come back empty, and they return before they read any member.
CoordinatorStreamRunner::~CoordinatorStreamRunner() {
    cancel();
}

// "  hi\n" is sent as "hi", while "\n\n" is sent unchanged rather than as an empty text.
std::string CoordinatorStreamRunner::textToSend(const std::string& selected) {
    std::string trimmed(unicode::trimWhitespaceAndNewlines(selected));
    return trimmed.empty() ? selected : trimmed;
}

// Does nothing without a current run, so every action can call it first. It does not call
// runFinished, which is kept for runs that end by themselves.
void CoordinatorStreamRunner::cancel() {
    if (!current_) {
        return;
    }
    // Taken out of current_ before anything is stopped: a completion that fires during the calls
    // below then fails isLive() and writes nothing.
    const std::shared_ptr<Run> run = std::move(current_);
    run->cancelled = true;
    run->token.cancel();
    run->coalescer->cancel();
    // While this reset is pending the answer has already arrived and awaiting is false, so the
    // shared AI requests below are left alone.
    run->failureReset.reset();
    // The executors' requests share one cancellation: end them only while ours still runs.
    if (run->usesAI && run->awaiting && services_.cancelAIRequests) {
        services_.cancelAIRequests();
    }
}

// Accepts null, so the result of a weak lock can be passed in directly. Comparing with current_
// also rejects a run that a newer one has replaced.
bool CoordinatorStreamRunner::isLive(const std::shared_ptr<Run>& run) const {
    return run && run == current_ && !run->cancelled;
}

// The result is also the base for what follows: each streamed update and the final content start
// as a copy of it and change only what differs.
BubbleContent CoordinatorStreamRunner::loadingContent(BubbleContentKind kind, std::string_view titleKey,
                                                      const std::string& language, std::string subtitle,
                                                      std::string engineTag, const std::string& text,
                                                      const SelectionContext& context) const {
    BubbleContent loading;
    loading.kind = kind;
    // In the language the answer's title is looked up in, so the two are the same text.
    loading.title = localize(titleKey, language);
    loading.subtitle = std::move(subtitle);
    loading.engineTag = std::move(engineTag);
    loading.sourceText = text;
    // Asked anew at each stage, because the selection may have been enriched since the action
    // began.
    loading.canReplaceOriginal = freshestIsEditable(context);
    loading.isLoading = true;
    return loading;
}

std::shared_ptr<CoordinatorStreamRunner::Run> CoordinatorStreamRunner::answeredRun(
    const std::weak_ptr<Run>& weak) {
    std::shared_ptr<Run> live = weak.lock();
    if (!isLive(live)) {
        return nullptr;
    }
    // From here on cancel() must not end the AI requests for this run: they are shared, and its
    // own has already been answered.
    live->awaiting = false;
    // A partial still waiting to be flushed would otherwise overwrite the final content that the
    // caller is about to show.
    live->coalescer->cancel();
    return live;
}

std::function<void(const std::string&, const std::string&)> CoordinatorStreamRunner::streamedInto(
    BubbleContent loading, SelectionContext context) {
    // Each flush shows the whole text so far under the engine that wrote it.
    return [this, loading = std::move(loading), context = std::move(context)](const std::string& partial,
                                                                              const std::string& engine) {
        // Starts from the loading content each time, so isLoading stays true throughout the
        // stream; only the completion clears it.
        BubbleContent streamed = loading;
        streamed.engineTag = trimmedEngineName(engine, loading.engineTag);
        streamed.bodyText = partial;
        streamed.canReplaceOriginal = freshestIsEditable(context);
        updateIfShowing(std::move(streamed));
    };
}

// Expects cancel() to have been called before, since it replaces current_ without stopping the old
// run. The elapsed times count from here, not from the moment the loading bubble opened.
std::shared_ptr<CoordinatorStreamRunner::Run> CoordinatorStreamRunner::beginRun(
    const std::string& actionID, bool usesAI,
    std::function<void(const std::string&, const std::string&)> onFlush) {
    auto run = std::make_shared<Run>();
    run->id = nextRunID_++;
    run->actionID = actionID;
    run->usesAI = usesAI;
    run->start = scheduler_.now();
    run->coalescer = std::make_unique<StreamingBubbleCoalescer>(scheduler_, std::move(onFlush));
    // Set before the caller invokes its service, so that a service answering at once already finds
    // its run live.
    current_ = run;
    return run;
}

CoordinatorStreamRunner::PartialHandler CoordinatorStreamRunner::partialHandler(
    const std::shared_ptr<Run>& run) {
    // The weak reference lets the service hold this handler for as long as it likes without
    // keeping a finished run alive.
    return [this, weak = std::weak_ptr<Run>(run)](const std::string& text, const std::string& engineName) {
        const std::shared_ptr<Run> live = weak.lock();
        if (!isLive(live)) {
            return;
        }
        // Empty partials do not count: an empty one at 80 ms followed by "Hel" at 210 ms records
        // 210. Later partials leave the value alone.
        if (!live->firstTokenMs && !text.empty()) {
            live->firstTokenMs = elapsedMilliseconds(live);
        }
        live->coalescer->submit(text, engineName);
    };
}

std::int64_t CoordinatorStreamRunner::elapsedMilliseconds(const std::shared_ptr<Run>& run,
                                                          double* unrounded) const {
    // One clock reading serves both results, so the whole number in a message and the unrounded
    // total describe the same moment.
    const double ms = realMilliseconds(scheduler_.now() - run->start);
    if (unrounded != nullptr) {
        *unrounded = ms;
    }
    return wholeMilliseconds(ms);
}

// An action started from the bubble can reuse it with presentNewBubble false. If that bubble has
// closed or is fading by then, the content is presented as a new one instead of being lost.
void CoordinatorStreamRunner::openOrUpdate(BubbleContent content, const SelectionContext& context,
                                           bool presentNewBubble) {
    if (!presentNewBubble && hooks_.isBubbleShowing && hooks_.isBubbleShowing() && hooks_.updateBubble) {
        hooks_.updateBubble(std::move(content));  // keeps its place and handlers
        return;
    }
    if (hooks_.presentBubble) {
        hooks_.presentBubble(std::move(content), context);
    }
}

// Callers carry on whether or not the bubble took the content, so a successful run whose bubble
// was closed still marks the capsule, logs and finishes.
void CoordinatorStreamRunner::updateIfShowing(BubbleContent content) {
    // A closed or fading bubble is never reopened by a stream.
    if (hooks_.isBubbleShowing && hooks_.isBubbleShowing() && hooks_.updateBubble) {
        hooks_.updateBubble(std::move(content));
    }
}

// Without the hook the answer comes from the context captured when the action started.
bool CoordinatorStreamRunner::freshestIsEditable(const SelectionContext& context) const {
    return hooks_.freshestContext ? hooks_.freshestContext(context).isEditable : context.isEditable;
}

void CoordinatorStreamRunner::log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category,
                                  std::string message) const {
    if (hooks_.log) {
        hooks_.log(level, category, std::move(message));
    }
}

// Without a localising service the key itself becomes the text, which works because the title keys
// are readable titles.
std::string CoordinatorStreamRunner::localize(std::string_view key,
                                              std::optional<std::string_view> language) const {
    return services_.localize ? services_.localize(key, language) : std::string(key);
}

// Only for the loading state, where some tag has to stand before an engine has named itself.
std::string CoordinatorStreamRunner::modelTag(const AppConfig& config) const {
    const std::string model = services_.resolvedModel ? services_.resolvedModel(config) : std::string();
    return model.empty() ? std::string("OpenAI") : model;
}

// A run that is no longer current is ignored. If a hook called during a completion cancels this
// run or starts another, the completion's closing call neither ends the newer run nor reports an
// end.
void CoordinatorStreamRunner::finish(const std::shared_ptr<Run>& run) {
    if (run != current_) {
        return;
    }
    // Cleared before the hook, so that isRunning() is already false there and a new run started
    // from it is not wiped out afterwards. The caller's own reference keeps this run alive
    // meanwhile.
    current_.reset();
    if (hooks_.runFinished) {
        hooks_.runFinished();
    }
}

// The run stays current while the mark shows, so isRunning() remains true and runFinished comes
// only after the reset. With no action or no hook there is nothing to mark, and the run finishes
// at once.
void CoordinatorStreamRunner::finishWithFailureMark(const std::shared_ptr<Run>& run) {
    if (run->actionID.empty() || !hooks_.setActionState) {
        finish(run);
        return;
    }
    hooks_.setActionState(run->actionID, CapsuleActionFeedbackState::failure);
    // Holds the run weakly: the run owns this scheduled call, and a strong reference would make
    // the two keep each other alive.
    run->failureReset = scheduler_.schedule(failureMarkDuration, [this, weak = std::weak_ptr<Run>(run)] {
        const std::shared_ptr<Run> live = weak.lock();
        if (!isLive(live)) {
            return;
        }
        hooks_.setActionState(live->actionID, CapsuleActionFeedbackState::idle);
        finish(live);
    });
}

// MARK: - Translation

void CoordinatorStreamRunner::runInlineTranslation(const SelectionContext& context,
                                                   const std::optional<std::string>& explicitTarget,
                                                   const std::string& actionID, bool presentNewBubble) {
    // Ends the earlier run before any new content is shown, so its partials cannot land in the
    // bubble of this one.
    cancel();
    // One copy serves the whole run. Settings changed while the answer is awaited do not affect
    // its title, language or engine tag.
    const AppConfig config = hooks_.config ? hooks_.config() : AppConfig::defaultConfig();
    const TranslateConfig translate = config.translate;
    const std::string text = textToSend(context.text);
    // This pair is for the loading state only. The service is given the caller's explicitTarget,
    // and a successful answer replaces both languages with those it reports.
    const LanguageDetector::Resolution languages =
        services_.resolveLanguages ? services_.resolveLanguages(text, translate, explicitTarget)
                                   : LanguageDetector::resolveTarget("auto", translate, explicitTarget);
    const bool chinese = TextPolishExecutor::isChineseUI(config.language);
    const std::string engineTag = TranslateExecutor::engineDisplayName(translate, chinese);

    BubbleContent loading =
        loadingContent(BubbleContentKind::translation, translateTitleKey, config.language,
                       languagePair(languages.source, languages.target, chinese), engineTag, text, context);
    loading.sourceLanguageCode = languages.source;
    loading.targetLanguageCode = languages.target;
    // Shown before the run becomes current: if a hook cancels while the bubble is being opened,
    // there is no new run yet for it to end.
    openOrUpdate(loading, context, presentNewBubble);

    const std::shared_ptr<Run> run = beginRun(actionID, false, streamedInto(loading, context));
    if (!services_.translateStreaming) {
        return;
    }
    auto done = [this, weak = std::weak_ptr<Run>(run), text, translate, loading, chinese,
                 language = config.language, context](TranslationResult result) {
        const std::shared_ptr<Run> live = answeredRun(weak);
        if (!live) {
            return;
        }
        double totalMs = 0;
        const std::int64_t ms = elapsedMilliseconds(live, &totalMs);
        // Copies the loading content, so a failure keeps the source text and the language pair
        // shown so far.
        BubbleContent final = loading;
        final.title = localize(translateTitleKey, language);
        final.isLoading = false;
        if (!result.isSuccess()) {
            final.engineTag = TranslateExecutor::engineDisplayName(translate, chinese);
            // There is no translation to put over the selection, whatever the loading state
            // allowed.
            final.canReplaceOriginal = false;
            final.errorMessage = TranslateExecutor::errorMessage(result.error, chinese);
            final.errorOpensTranslateSettings = TranslateExecutor::needsSettings(result.error);
            updateIfShowing(std::move(final));
            log(StreamLogLevel::warning, StreamLogCategory::translate,
                "Action translate failed in " + std::to_string(ms) +
                    "ms: " + logDescriptionOf(result.error, chinese));
            finishWithFailureMark(live);
            return;
        }
        const TranslationOutput& output = *result.output;
        final.subtitle = languagePair(output.detectedSourceLanguage, output.targetLanguage, chinese);
        final.engineTag = TranslateExecutor::engineDisplayName(translate, chinese);
        final.bodyText = output.translatedText;
        final.sourceLanguageCode = output.detectedSourceLanguage;
        final.targetLanguageCode = output.targetLanguage;
        final.canReplaceOriginal = freshestIsEditable(context);
        updateIfShowing(std::move(final));
        if (hooks_.hapticTap) {
            hooks_.hapticTap();
        }
        if (!live->actionID.empty() && hooks_.setActionState) {
            hooks_.setActionState(live->actionID, CapsuleActionFeedbackState::success);
        }
        bool streamed = false;
        std::optional<std::int64_t> ttft = live->firstTokenMs;
        // An uncached answer of this engine counts as streamed even if no partial came. The first
        // token then takes the total time: an answer after 840 ms without partials is logged with
        // a ttft of 840.
        if (!output.cacheHit && translate.engine == TranslationEngine::openAICompatible) {
            streamed = true;
            ttft = ttft.value_or(ms);
        }
        if (hooks_.logTranslationDiagnostics) {
            // Counts the trimmed text that was sent, not the raw selection.
            hooks_.logTranslationDiagnostics(output, static_cast<std::int64_t>(unicode::graphemeCount(text)),
                                             ttft, totalMs, streamed);
        }
        finish(live);
    };
    services_.translateStreaming(text, translate, explicitTarget, partialHandler(run), std::move(done),
                                 run->token);
}

// MARK: - Polish

void CoordinatorStreamRunner::runInlinePolish(const SelectionContext& context, PolishStyle style,
                                              const std::string& actionID, bool presentNewBubble) {
    cancel();
    const AppConfig config = hooks_.config ? hooks_.config() : AppConfig::defaultConfig();
    const std::string text = textToSend(context.text);
    const std::string tag = modelTag(config);

    BubbleContent loading = loadingContent(
        BubbleContentKind::polish, polishTitleKey, config.language,
        std::string(displayName(style, isChineseLanguage(config.language))), tag, text, context);
    loading.polishStyle = style;
    openOrUpdate(loading, context, presentNewBubble);

    // Marked as AI: the polish service gets no token, so cancelling before the answer has to go
    // through the shared AI cancellation.
    const std::shared_ptr<Run> run = beginRun(actionID, true, streamedInto(loading, context));
    if (!services_.polishStreaming) {
        return;
    }
    auto done = [this, weak = std::weak_ptr<Run>(run), text, style, config, loading,
                 context](TextPolishExecutor::PolishResult result) {
        const std::shared_ptr<Run> live = answeredRun(weak);
        if (!live) {
            return;
        }
        const std::int64_t ms = elapsedMilliseconds(live);
        const bool chinese = TextPolishExecutor::isChineseUI(config.language);
        BubbleContent final = loading;
        final.title = localize(polishTitleKey, config.language);
        final.isLoading = false;
        if (!result.ok()) {
            final.subtitle = std::string(displayName(style, chinese));
            final.engineTag = services_.resolvedModel ? services_.resolvedModel(config) : std::string();
            final.canReplaceOriginal = false;
            final.errorMessage = TextPolishExecutor::errorMessage(
                result.error, TextPolishExecutor::isChineseUI(config.language));
            final.errorOpensAISettings = aiFailureNeedsSettings(result.error);
            updateIfShowing(std::move(final));
            log(StreamLogLevel::warning, StreamLogCategory::ai,
                "Action polish failed in " + std::to_string(ms) + "ms: " +
                    logDescriptionOf(result.error, TextPolishExecutor::isChineseUI(config.language)));
            finishWithFailureMark(live);
            return;
        }
        const TextPolishExecutor::PolishOutput& output = *result.value;
        // The style comes from the output, not the request, so the bubble names the one the
        // executor reports.
        final.subtitle = std::string(displayName(output.style, chinese));
        final.engineTag = output.modelDisplayName;
        final.bodyText = output.polishedText;
        final.polishStyle = output.style;
        final.canReplaceOriginal = freshestIsEditable(context);
        updateIfShowing(std::move(final));
        if (hooks_.hapticTap) {
            hooks_.hapticTap();
        }
        if (!live->actionID.empty() && hooks_.setActionState) {
            hooks_.setActionState(live->actionID, CapsuleActionFeedbackState::success);
        }
        log(StreamLogLevel::info, StreamLogCategory::ai,
            "Action polish streamed (" + output.modelDisplayName +
                ", style: " + std::string(rawValue(style)) + ", " + characterCount(text) + " chars" +
                ttftPiece(live->firstTokenMs) + ", total: " + std::to_string(ms) + "ms)");
        finish(live);
    };
    services_.polishStreaming(text, style, config, partialHandler(run), std::move(done));
}

// Shows progress on the capsule alone. Success writes over the selection without a bubble, and
// only a failure opens one, to explain itself.
void CoordinatorStreamRunner::runPolishAutoReplace(const ActionDescriptor& descriptor,
                                                   const SelectionContext& context, PolishStyle style) {
    cancel();
    const AppConfig config = hooks_.config ? hooks_.config() : AppConfig::defaultConfig();
    const std::string text = textToSend(context.text);
    if (hooks_.setActionState) {
        hooks_.setActionState(descriptor.id, CapsuleActionFeedbackState::loading);
    }
    // No bubble while it runs: nothing to coalesce.
    const std::shared_ptr<Run> run = beginRun(descriptor.id, true, nullptr);
    if (!services_.polishText) {
        return;
    }
    auto done = [this, weak = std::weak_ptr<Run>(run), text, style, config,
                 context](TextPolishExecutor::PolishResult result) {
        // Checks the run directly instead of through answeredRun(), as no partials are submitted
        // here and no flush can be pending.
        const std::shared_ptr<Run> live = weak.lock();
        if (!isLive(live)) {
            return;  // a cancelled replacement writes nothing
        }
        // The failure path keeps the run current for the length of the mark; a cancel() in that
        // time must not end AI requests that belong to others.
        live->awaiting = false;
        const std::int64_t ms = elapsedMilliseconds(live);
        if (!result.ok()) {
            log(StreamLogLevel::warning, StreamLogCategory::ai,
                "Action polish failed in " + std::to_string(ms) + "ms: " +
                    logDescriptionOf(result.error, TextPolishExecutor::isChineseUI(config.language)));
            // Built from scratch, since this run never made a loading content to copy.
            BubbleContent failure;
            failure.kind = BubbleContentKind::polish;
            failure.title = localize(polishTitleKey, config.language);
            failure.subtitle =
                std::string(displayName(style, TextPolishExecutor::isChineseUI(config.language)));
            failure.engineTag = services_.resolvedModel ? services_.resolvedModel(config) : std::string();
            failure.sourceText = text;
            failure.polishStyle = style;
            failure.errorMessage = TextPolishExecutor::errorMessage(
                result.error, TextPolishExecutor::isChineseUI(config.language));
            failure.errorOpensAISettings = aiFailureNeedsSettings(result.error);
            // Presents rather than updates: this run has opened no bubble of its own that could
            // show the error.
            if (hooks_.presentBubble) {
                hooks_.presentBubble(std::move(failure), context);
            }
            finishWithFailureMark(live);
            return;
        }
        const TextPolishExecutor::PolishOutput& output = *result.value;
        if (hooks_.setActionState) {
            hooks_.setActionState(live->actionID, CapsuleActionFeedbackState::success);
        }
        log(StreamLogLevel::info, StreamLogCategory::ai,
            "Action polish auto-replaced (" + output.modelDisplayName +
                ", style: " + std::string(rawValue(style)) + ", " + characterCount(text) + " chars, " +
                std::to_string(ms) + "ms)");
        // Takes the enriched copy of the selection while the run is still current, before finish()
        // and the replacement let the hooks change anything.
        const SelectionContext target = hooks_.freshestContext ? hooks_.freshestContext(context) : context;
        // The replacement closes the panels, which cancels what runs: this run is over first.
        finish(live);
        if (hooks_.replaceSelection) {
            hooks_.replaceSelection(output.polishedText, target);
        }
    };
    // No partial handler is passed, so there is no first-token time and the log line gives only
    // the total.
    services_.polishText(text, style, config, std::move(done));
}

// MARK: - Inline ask-AI

void CoordinatorStreamRunner::runInlineAskAI(const SelectionContext& context, const AskAITargetConfig& target,
                                             const std::string& actionID, bool presentNewBubble) {
    cancel();
    const AppConfig config = hooks_.config ? hooks_.config() : AppConfig::defaultConfig();
    const std::string text = textToSend(context.text);
    const std::string tag = modelTag(config);

    BubbleContent loading =
        loadingContent(BubbleContentKind::aiAnswer, askTitleKey, config.language,
                       target.displayName(AskAIExecutor::isChineseUI(config.language)), tag, text, context);
    openOrUpdate(loading, context, presentNewBubble);

    const std::shared_ptr<Run> run = beginRun(actionID, true, streamedInto(loading, context));
    if (!services_.askInlineStreaming) {
        return;
    }
    auto done = [this, weak = std::weak_ptr<Run>(run), text, target, config, loading,
                 context](AskAIExecutor::AnswerResult result) {
        const std::shared_ptr<Run> live = answeredRun(weak);
        if (!live) {
            return;
        }
        const std::int64_t ms = elapsedMilliseconds(live);
        BubbleContent final = loading;
        final.title = localize(askTitleKey, config.language);
        final.isLoading = false;
        // A name of only white space counts as missing: "   " becomes "Inline AI" in a non-Chinese
        // interface.
        const std::string name(unicode::trimWhitespaceAndNewlines(
            target.displayName(AskAIExecutor::isChineseUI(config.language))));
        final.subtitle = !name.empty()
                             ? name
                             : (AskAIExecutor::isChineseUI(config.language) ? "内置 API 问答" : "Inline AI");
        if (!result.ok()) {
            final.engineTag = services_.resolvedModel ? services_.resolvedModel(config) : std::string();
            final.canReplaceOriginal = false;
            final.errorMessage =
                AskAIExecutor::errorMessage(result.error, AskAIExecutor::isChineseUI(config.language));
            final.errorOpensAISettings = aiFailureNeedsSettings(result.error);
            updateIfShowing(std::move(final));
            log(StreamLogLevel::warning, StreamLogCategory::ai,
                "Action askAI inline failed in " + std::to_string(ms) +
                    "ms: " + logDescriptionOf(result.error, AskAIExecutor::isChineseUI(config.language)));
            finishWithFailureMark(live);
            return;
        }
        // Refers into result, so moving the text out below empties only that field; the model name
        // is still there for the tag and the log line.
        const ChatCompletionOutput& output = *result.value;
        final.engineTag = output.modelDisplayName;
        // The answer is moved on, not copied: it may be megabytes long.
        final.bodyText = std::move(result.value->text);
        final.canReplaceOriginal = freshestIsEditable(context);
        updateIfShowing(std::move(final));
        if (hooks_.hapticTap) {
            hooks_.hapticTap();
        }
        if (!live->actionID.empty() && hooks_.setActionState) {
            hooks_.setActionState(live->actionID, CapsuleActionFeedbackState::success);
        }
        // The character count is that of the question sent, not of the answer.
        log(StreamLogLevel::info, StreamLogCategory::ai,
            "Action askAI inline streamed (" + output.modelDisplayName + ", " + characterCount(text) +
                " chars" + ttftPiece(live->firstTokenMs) + ", total: " + std::to_string(ms) + "ms)");
        finish(live);
    };
    services_.askInlineStreaming(text, target, config, partialHandler(run), std::move(done));
}

}  // namespace glimmet
