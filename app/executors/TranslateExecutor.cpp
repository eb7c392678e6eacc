/*
 * Takes a text through target resolution, a cache lookup and one engine call, then turns the
 * answer into a copied text or a bubble. `execute` and the two public translate calls meet in
 * `translate`, which answers at once for blank text or a cache hit. Otherwise the bridge engine is
 * called directly, while the cloud engines run as a job on the engine queue that posts its result
 * back through the scheduler. Both callbacks check the shared life token first, then store a
 * success in the cache, then call `done`. The callbacks hold the cache by shared pointer, so
 * storing a result needs nothing from the executor itself.
 */
#include "app/executors/TranslateExecutor.h"

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/config/AIModelConfig.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

// Stands in for a blank model name in the cache key only; the request keeps the configured value
// and the display name falls back to the engine's.
constexpr std::string_view translateDefaultModel = "gpt-4o-mini";
constexpr std::string_view translateBubbleTitle = "即时翻译";

std::string translateTrimmed(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

// The cache key and the warm-up both take the base URL from here, so a blank setting means the
// same default endpoint to both.
std::string translateOpenAIBase(const TranslateConfig& config) {
    std::string base = translateTrimmed(config.openAIBaseURL);
    return base.empty() ? std::string(AIModelConfig::defaultBaseURL) : base;
}

// The interface speaks Chinese for a code that begins with "zh" (or none).
bool translateIsChineseUI(std::string_view language) {
    // Trimming and lowering come before the prefix test, so " ZH-Hant" counts as Chinese, "en-US"
    // does not, and a blank code does.
    const std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(language));
    return lowered.empty() || lowered.starts_with("zh");
}

std::string translateSubtitle(std::string_view source, std::string_view target, bool isChineseUI) {
    return LanguageDetector::displayName(source, isChineseUI) + " → " +
           LanguageDetector::displayName(target, isChineseUI);
}

// The log form of an error: never more of a server's text than its length.
std::string translateLogMessage(const std::exception_ptr& error) {
    // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer throws
    // nothing and falls through to the last line.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const UserFacingError& thrown) {
        return thrown.logDescription();
    } catch (...) {
    }
    // Reached for a null error or one that is no UserFacingError. The text is the Chinese one
    // whatever the interface language, so it can differ from the message shown to the user.
    return TranslateExecutor::errorMessage(error);
}

}  // namespace

// Ports is copied, but its members are references: the scheduler, both queues, the clipboard and
// the haptic performer must outlive the executor.
TranslateExecutor::TranslateExecutor(Engines engines, std::shared_ptr<TranslationLRUCache> cache,
                                     std::shared_ptr<const LanguageDetector> detector, Ports ports)
    : engines_(std::move(engines)), cache_(std::move(cache)), detector_(std::move(detector)), ports_(ports) {}

TranslateExecutor::~TranslateExecutor() = default;

std::string TranslateExecutor::engineDisplayName(const TranslateConfig& config, bool isChineseUI,
                                                 std::optional<std::string> model) {
    if (config.engine == TranslationEngine::openAICompatible) {
        // A given draft replaces the stored model even when it is blank: with a draft of "  " and
        // a stored "my-model", the engine's own name is returned, not "my-model".
        const std::string used = translateTrimmed(model ? *model : config.openAIModel);
        if (!used.empty()) {
            return used;
        }
    }
    return std::string(displayName(config.engine, isChineseUI));
}

std::string TranslateExecutor::errorMessage(const std::exception_ptr& error) {
    return errorMessage(error, true);
}

std::string TranslateExecutor::errorMessage(const std::exception_ptr& error, bool isChineseUI) {
    // The order of the handlers matters: UserFacingError comes before std::exception, so its
    // worded description wins over a bare what(). A null error, or a thrown value that is no
    // std::exception, ends at the general sentence below.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const UserFacingError& thrown) {
        return thrown.description(isChineseUI);
    } catch (const RequestCancelled&) {
        return isChineseUI ? "翻译已取消。" : "Translation cancelled.";
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
    }
    return isChineseUI ? "翻译失败。" : "Translation failed.";
}

// Only a TranslationError can answer yes; a null error and every other type give false.
bool TranslateExecutor::needsSettings(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const TranslationError& thrown) {
        return thrown.needsSettings();
    } catch (...) {
    }
    return false;
}

std::optional<std::string> TranslateExecutor::explicitTarget(const ActionExecutionRequest& request) {
    return unicode::trimmedNonBlank(
        request.action.payload ? std::optional<std::string_view>(*request.action.payload) : std::nullopt);
}

// Two requests share an answer only when engine, model, base URL, target and text all agree after
// normalising. Target " zh-Hans " becomes "zh-hans" and text " Hello " becomes "Hello"; the text
// keeps its case, since case can change a translation. The trimming is repeated here because
// callers other than `translate` may pass raw text.
TranslationLRUCache::CacheKey TranslateExecutor::makeCacheKey(const std::string& text,
                                                              const std::string& target,
                                                              const TranslateConfig& config) {
    TranslationLRUCache::CacheKey key;
    key.engine = config.engine;
    switch (config.engine) {
        case TranslationEngine::apertium:
            // Fixed labels: entries of this engine differ from one another only by target and
            // text.
            key.model = "apple";
            key.baseURL = "apple-local";
            break;
        case TranslationEngine::openAICompatible:
            key.model = translateTrimmed(config.openAIModel);
            // A blank model and an explicit "gpt-4o-mini" thus lead to the same cache entry.
            if (key.model.empty()) {
                key.model = std::string(translateDefaultModel);
            }
            // Lowered for comparison only; the request carries the configuration with its own
            // spelling.
            key.baseURL = unicode::toLower(translateOpenAIBase(config));
            break;
        case TranslationEngine::deepL:
            // The free and the paid service get separate entries, so switching between them asks
            // the newly chosen one.
            key.model = config.deepLUseFreeAPI ? "deepl-free" : "deepl-pro";
            key.baseURL = std::string(config.deepLUseFreeAPI ? deepLFreeHost : deepLPaidHost);
            break;
    }
    key.targetCode = unicode::toLower(translateTrimmed(target));
    key.text = translateTrimmed(text);
    return key;
}

void TranslateExecutor::translateText(const std::string& text, const TranslateConfig& config,
                                      const std::optional<std::string>& explicitTarget, ResultHandler done,
                                      const CancellationToken& cancellation) {
    // The null partial handler is what makes `runCloudEngine` choose the plain call over the
    // streaming one.
    translate(text, config, explicitTarget, nullptr, std::move(done), cancellation);
}

void TranslateExecutor::translateStreaming(const std::string& text, const TranslateConfig& config,
                                           const std::optional<std::string>& explicitTarget,
                                           PartialHandler onPartial, ResultHandler done,
                                           const CancellationToken& cancellation) {
    // An empty handler would silently turn this into a plain request; the no-op keeps the
    // streaming call in use.
    if (!onPartial) {
        onPartial = [](const std::string&, const std::string&) {};
    }
    translate(text, config, explicitTarget, std::move(onPartial), std::move(done), cancellation);
}

void TranslateExecutor::translate(const std::string& text, const TranslateConfig& config,
                                  const std::optional<std::string>& explicitTarget, PartialHandler onPartial,
                                  ResultHandler done, const CancellationToken& cancellation) {
    const std::string trimmed = translateTrimmed(text);
    if (trimmed.empty()) {
        // Runs `done` inside the caller's own call, so callers must have their state ready before
        // they ask.
        done(TranslationResult::failure(TranslationError::emptyInput()));
        return;
    }
    const LanguageDetector::Resolution languages =
        detector_->resolveTargetLanguage(trimmed, config, explicitTarget);
    // Built from the resolved target, not the requested one, so a target picked automatically and
    // the same one named explicitly share an entry.
    TranslationLRUCache::CacheKey key = makeCacheKey(trimmed, languages.target, config);
    if (std::optional<TranslationOutput> cached = cache_->get(key)) {
        TranslationOutput hit = cached->withCacheHit(true);
        // A streaming caller sees the text through its partial handler even on a hit, so it needs
        // no separate path for cached answers.
        if (onPartial) {
            onPartial(hit.translatedText, std::string());
        }
        done(TranslationResult::success(std::move(hit)));
        return;
    }
    TranslationRequest request;
    request.text = trimmed;
    // "auto" means the source was not determined; the field then stays unset instead of passing
    // "auto" on as a language code.
    if (languages.source != "auto") {
        request.sourceLanguageCode = languages.source;
    }
    request.targetLanguageCode = languages.target;
    request.config = config;

    if (config.engine == TranslationEngine::apertium) {
        std::weak_ptr<bool> life = life_;
        // `onPartial` is not handed over here, so a fresh answer from this engine reaches the
        // caller through `done` alone.
        engines_.apple->translate(request, cancellation,
                                  [life, cache = cache_, key = std::move(key),
                                   done = std::move(done)](TranslationResult result) mutable {
                                      if (life.expired()) {
                                          return;
                                      }
                                      // Failures are not stored, so the same text asked again goes
                                      // to the engine once more.
                                      if (result.output) {
                                          cache->set(*result.output, key);
                                      }
                                      done(std::move(result));
                                  });
        return;
    }
    // Only the OpenAI-compatible engine streams; the others answer whole. Its partial texts name no
    // engine: whoever shows them names it as every page does.
    if (config.engine != TranslationEngine::openAICompatible) {
        onPartial = nullptr;
    }
    runCloudEngine(std::move(request), std::move(key), std::move(onPartial), std::move(done), cancellation);
}

void TranslateExecutor::runCloudEngine(TranslationRequest request, TranslationLRUCache::CacheKey key,
                                       PartialHandler onPartial, ResultHandler done,
                                       const CancellationToken& cancellation) {
    const bool openAI = request.config.engine == TranslationEngine::openAICompatible;
    std::shared_ptr<TranslationProvider> plain = openAI ? engines_.openAICompatible : engines_.deepL;
    // Non-null only for the OpenAI-compatible engine with a partial handler; the job tests this
    // pointer to choose between the two calls.
    std::shared_ptr<StreamingTranslationProvider> streaming =
        openAI && onPartial ? engines_.openAICompatible : nullptr;
    Scheduler& scheduler = ports_.scheduler;
    std::weak_ptr<bool> life = life_;
    // The job may start or end after the executor is destroyed, so it captures no `this`: engines
    // and cache are held by shared pointer, the request by value, and only the scheduler by
    // reference.
    ports_.engineQueue.async([&scheduler, life, plain = std::move(plain), streaming = std::move(streaming),
                              request = std::move(request), key = std::move(key),
                              onPartial = std::move(onPartial), done = std::move(done), cache = cache_,
                              cancellation]() mutable {
        TranslationResult result;
        try {
            if (streaming) {
                // Called while the engine is still working on the queue. The partial text is
                // copied into the posted call, because the reference need not last until that call
                // runs.
                const auto forward = [&scheduler, life, onPartial](const std::string& partial) {
                    scheduler.post([life, onPartial, partial]() {
                        if (!life.expired()) {
                            onPartial(partial, std::string());
                        }
                    });
                };
                // Partials are posted during this call and the result after it, so `done` follows
                // the last partial as long as the scheduler runs posts in order.
                result =
                    TranslationResult::success(streaming->translateStreaming(request, forward, cancellation));
            } else {
                result = TranslationResult::success(plain->translate(request, cancellation));
            }
        } catch (...) {
            // Whatever the engine throws, cancellation included, becomes a failed result; nothing
            // escapes into the queue and `done` still gets its answer.
            result = TranslationResult::failure(std::current_exception());
        }
        // Caching and `done` wait for the scheduler's turn, and the life token is tested there
        // rather than on the queue, where the executor could still go away after the test.
        scheduler.post([life, result = std::move(result), key = std::move(key), done = std::move(done),
                        cache = std::move(cache)]() mutable {
            if (life.expired()) {
                return;
            }
            if (result.output) {
                cache->set(*result.output, key);
            }
            done(std::move(result));
        });
    });
}

BubbleContent TranslateExecutor::makeBubbleContent(const std::string& sourceText,
                                                   const TranslationResult& result,
                                                   const TranslateConfig& config,
                                                   const std::optional<std::string>& explicitTarget,
                                                   bool canReplaceOriginal, bool isChineseUI) const {
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.title = isChineseUI ? std::string(translateBubbleTitle) : std::string("Translate");
    content.sourceText = sourceText;
    // A success shows the languages reported with the output, while a failure has none and must
    // work them out again below.
    if (result.output) {
        const TranslationOutput& output = *result.output;
        content.subtitle =
            translateSubtitle(output.detectedSourceLanguage, output.targetLanguage, isChineseUI);
        // The tag comes from the configuration passed in, not from the result, so callers must
        // pass the one the translation was made with.
        content.engineTag = engineDisplayName(config, isChineseUI);
        content.bodyText = output.translatedText;
        content.sourceLanguageCode = output.detectedSourceLanguage;
        content.targetLanguageCode = output.targetLanguage;
        content.canReplaceOriginal = canReplaceOriginal;
        return content;
    }
    // Resolved with the same inputs as the request, so the failed bubble still names the language
    // pair that was tried.
    const LanguageDetector::Resolution languages =
        detector_->resolveTargetLanguage(sourceText, config, explicitTarget);
    content.subtitle = translateSubtitle(languages.source, languages.target, isChineseUI);
    content.engineTag = engineDisplayName(config, isChineseUI);
    content.sourceLanguageCode = languages.source;
    content.targetLanguageCode = languages.target;
    content.canReplaceOriginal = false;
    content.errorMessage = errorMessage(result.error, isChineseUI);
    content.errorOpensTranslateSettings = needsSettings(result.error);
    return content;
}

void TranslateExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const std::string trimmed = translateTrimmed(request.context.text);
    const ExecutorLanguage language(request.config);
    // Blank text ends here as a plain failure, without a bubble; otherwise `translateText` would
    // report it through the callback below.
    if (trimmed.empty()) {
        completion(
            ActionExecutionResult::failure(TranslationError::emptyInput().description(language.isChinese())));
        return;
    }
    const std::optional<std::string> target = explicitTarget(request);
    // Copied, like the values after it, because the callback can run long after `request` is gone.
    const TranslateConfig config = request.config.translate;
    // Shift forces copying even when bubbles are on; with bubbles off, every translation is
    // copied.
    const bool copy = request.modifiers.contains(ActionModifierState::shift) || !config.showInlineBubble;
    const bool hapticEnabled = request.config.hapticFeedbackEnabled;
    const bool editable = request.context.isEditable;
    const bool chinese = translateIsChineseUI(request.config.language);
    std::weak_ptr<bool> life = life_;
    translateText(
        trimmed, config, target,
        [this, life, trimmed, target, config, copy, hapticEnabled, editable, chinese,
         completion = std::move(completion)](TranslationResult result) {
            // Must precede any use of `this`, which the life token guards. If the executor is
            // gone, `completion` is not called.
            if (life.expired()) {
                return;
            }
            if (copy) {
                // Rebuilt from the saved flag, since the request's configuration is no longer at
                // hand.
                const ExecutorLanguage language(chinese ? "zh-Hans" : "en");
                if (!result.output) {
                    std::string message = errorMessage(result.error, chinese);
                    std::string logMessage = translateLogMessage(result.error);
                    // A separate log text is passed only if it differs: for a null error in
                    // English, "Translation failed." is shown and "翻译失败。" is logged.
                    completion(ActionExecutionResult::failure(
                        message, logMessage == message ? std::nullopt
                                                       : std::optional<std::string>(std::move(logMessage))));
                } else if (!writePlainText(ports_.general, result.output->translatedText)) {
                    // The translation itself succeeded and was offered to the cache before this
                    // callback, so a retry may need no new engine call.
                    completion(ActionExecutionResult::failure(clipboardWriteFailedMessage(language)));
                } else {
                    // Feedback comes only after the clipboard write succeeded, so it does not
                    // signal a copy that failed.
                    HapticFeedback::performIfEnabled(ports_.haptic, hapticEnabled);
                    completion(ActionExecutionResult::success(
                        language.pick("已复制译文", "Copied the translation"), true));
                }
                return;
            }
            if (result.output) {
                HapticFeedback::performIfEnabled(ports_.haptic, hapticEnabled);
            }
            // An engine failure also becomes a bubble, with its message inside. `editable` decides
            // whether a success offers replacing the original; a failure never does.
            completion(ActionExecutionResult::showBubble(
                makeBubbleContent(trimmed, result, config, target, editable, chinese)));
        });
}

void TranslateExecutor::warmupConnection(const TranslateConfig& config) {
    if (config.engine != TranslationEngine::openAICompatible || !engines_.openAICompatible) {
        return;
    }
    const std::string base = translateOpenAIBase(config);
    // The comparison is strict: after a warm-up at 0 s, a call for the same base URL at 14 s is
    // skipped and one at 15 s starts another. Letter case in the URL makes no difference.
    const Scheduler::TimePoint now = ports_.scheduler.now();
    if (lastWarmup_ && unicode::toLower(lastWarmup_->baseURL) == unicode::toLower(base) &&
        now - lastWarmup_->startedAt < warmupInterval) {
        return;
    }
    // Recorded before the job is queued, so repeated calls are held back while it waits, and a
    // failed warm-up counts towards the interval too.
    lastWarmup_ = Warmup{base, now};
    // The job shares ownership of the engine and copies the URL, so it can finish without the
    // executor.
    ports_.warmupQueue.async([engine = engines_.openAICompatible, base]() {
        try {
            engine->warmupConnection(base, CancellationToken());
        } catch (...) {
            // Nobody waits for a warm-up.
        }
    });
}

void TranslateExecutor::clearCache() {
    // Translations still under way are not affected: their answers are stored when they arrive,
    // after this clearing.
    cache_->clear();
}

}  // namespace glimmet
