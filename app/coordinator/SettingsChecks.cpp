/*
 * Runs trial requests for translation, the model list, the AI connection and polishing through a
 * shared service, and writes a log line about the outcome before passing it to the caller. The
 * answer callbacks hold the hooks only weakly: an answer that comes after the hooks are gone is
 * not logged but still reaches the caller. Without a service, a check answers with an error
 * instead of making a request. The timed checks keep the scheduler alive themselves, so both
 * readings come from the same clock.
 */
#include "app/coordinator/SettingsChecks.h"

#include <exception>
#include <utility>

#include "app/chat/AIChatError.h"
#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/UserFacingError.h"
#include "core/support/WholeMilliseconds.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

// Counts what a reader sees as characters, not bytes, and leaves out whitespace at either end: "
// héllo " gives 5, though é takes two bytes in UTF-8.
std::int64_t trimmedCharacterCount(const std::string& text) {
    return static_cast<std::int64_t>(unicode::graphemeCount(unicode::trimWhitespaceAndNewlines(text)));
}

bool chineseUI(const SettingsChecks::Hooks& hooks) {
    return isChineseLanguage(hooks.config().language);
}

}  // namespace

// The hooks move into shared ownership so that a pending callback can watch them without
// prolonging their life.
SettingsChecks::SettingsChecks(std::shared_ptr<SettingsTestServices> services,
                               std::shared_ptr<Scheduler> scheduler, Hooks hooks)
    : services_(std::move(services)),
      scheduler_(std::move(scheduler)),
      hooks_(std::make_shared<const Hooks>(std::move(hooks))) {}

// Chooses among three wordings. A cache hit comes first, even for a streamed run, and a streamed
// run without a ttftMs value is worded as completed. It uses no object state, which lets the
// answer callback call it without holding `this`.
std::string SettingsChecks::translationLine(const TranslationOutput& output, std::int64_t charCount,
                                            std::optional<std::int64_t> ttftMs, double totalMs,
                                            bool streamed) {
    const std::string pair = output.detectedSourceLanguage + "→" + output.targetLanguage;
    const std::string head =
        output.engineDisplayName + ", " + pair + ", " + std::to_string(charCount) + " chars, ";
    const std::string total = std::to_string(wholeMilliseconds(totalMs)) + "ms";
    if (output.cacheHit) {
        // Only a cache hit gets the "< 1ms" form: 0.4 ms reads "< 1ms" here, while the other two
        // wordings print the whole number whatever its size.
        return "Action translate cache hit (" + head + "cacheHit: true, " + (totalMs < 1 ? "< 1ms" : total) +
               ")";
    }
    if (streamed && ttftMs) {
        return "Action translate streamed (" + head + "cacheHit: false, ttft: " + std::to_string(*ttftMs) +
               "ms, total: " + total + ")";
    }
    return "Action translate completed (" + head + "cacheHit: false, total: " + total + ")";
}

void SettingsChecks::testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                                   std::function<void(TestOutcome<TranslationOutput>)> done) {
    if (!services_) {
        // This runs the callback before the method returns, so a caller must be ready for its
        // answer during the call itself. The early errors in the other checks do the same.
        done({std::nullopt, std::make_exception_ptr(UserFacingError("Translation is not available"))});
        return;
    }
    const Scheduler::TimePoint start = scheduler_->now();
    // The character count is taken now and kept in the callback, so the text itself need not be
    // held until the answer. The service gets the text untrimmed.
    services_->translateText(text, hooks_->config().translate, targetLanguage,
                             [hooks = std::weak_ptr<const Hooks>(hooks_), scheduler = scheduler_, start,
                              count = trimmedCharacterCount(text),
                              done = std::move(done)](TestOutcome<TranslationOutput> outcome) {
                                 // A failed test writes no line here.
                                 if (const auto live = hooks.lock(); live && outcome.succeeded()) {
                                     // With no ttftMs value and streamed false, the line can only
                                     // be the cache hit or the completed wording.
                                     live->log(
                                         LogLevel::info, LogCategory::translate,
                                         translationLine(*outcome.value, count, std::nullopt,
                                                         realMilliseconds(scheduler->now() - start), false));
                                 }
                                 // Handing the outcome on comes last because it is moved away, and
                                 // the log line above still reads its value.
                                 done(std::move(outcome));
                             });
}

void SettingsChecks::fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                            std::function<void(TestOutcome<std::vector<std::string>>)> done) {
    if (!services_) {
        done({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    const AppConfig& config = hooks_->config();
    // An override replaces the configured model settings as a whole, with no merging of single
    // fields. The translation settings come from the configuration either way.
    services_->fetchAvailableModels(
        overrideModelConfig.value_or(config.ai.model), config.translate,
        [hooks = std::weak_ptr<const Hooks>(hooks_),
         done = std::move(done)](TestOutcome<std::vector<std::string>> outcome) {
            if (const auto live = hooks.lock()) {
                if (outcome.succeeded()) {
                    live->log(LogLevel::info, LogCategory::ai,
                              "Fetched " + std::to_string(outcome.value->size()) + " available AI model(s)");
                } else {
                    // The language for the description is asked for when the answer arrives, not
                    // when the request began.
                    live->log(
                        LogLevel::warning, LogCategory::ai,
                        "Failed to fetch AI models: " + logDescriptionOf(outcome.error, chineseUI(*live)));
                }
            }
            done(std::move(outcome));
        });
}

void SettingsChecks::testAIConnection(
    std::function<void(TestOutcome<SettingsTestServices::ConnectionCheck>)> done) {
    if (!services_) {
        done({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    const AppConfig& config = hooks_->config();
    // Takes no override, unlike the model list: what is tested is the model in the current
    // configuration.
    services_->testConnection(
        config.ai.model, config.translate,
        [hooks = std::weak_ptr<const Hooks>(hooks_),
         done = std::move(done)](TestOutcome<SettingsTestServices::ConnectionCheck> outcome) {
            if (const auto live = hooks.lock()) {
                if (outcome.succeeded()) {
                    // The latency is the figure the service reports; nothing is timed here.
                    live->log(LogLevel::info, LogCategory::ai,
                              "AI connection test passed (" + outcome.value->model + ", " +
                                  std::to_string(outcome.value->latencyMs) + "ms)");
                } else {
                    live->log(
                        LogLevel::warning, LogCategory::ai,
                        "AI connection test failed: " + logDescriptionOf(outcome.error, chineseUI(*live)));
                }
            }
            done(std::move(outcome));
        });
}

void SettingsChecks::testPolishStreaming(
    const std::string& text, PolishStyle style, SettingsTestServices::PartialHandler onPartial,
    std::function<void(TestOutcome<SettingsTestServices::PolishOutput>)> done,
    const CancellationToken& cancellation) {
    // Read before the input checks, so that a run refused below also has a duration to log.
    const Scheduler::TimePoint start = scheduler_->now();
    const std::string styleName(rawValue(style));
    const std::int64_t count = trimmedCharacterCount(text);
    // The one ending for every way out of this method. The two refusals below pass through it as
    // well, so they are logged as failed tests just like an error from the service, unless the run
    // is already cancelled.
    const auto finish = [hooks = std::weak_ptr<const Hooks>(hooks_), scheduler = scheduler_, start, styleName,
                         count, cancellation,
                         done = std::move(done)](TestOutcome<SettingsTestServices::PolishOutput> outcome) {
        // A run the page gave up on neither finished nor failed.
        if (cancellation.isCancelled()) {
            // Only the log line is dropped: the caller still gets the outcome, even a successful
            // one that arrived after the cancellation.
            done(std::move(outcome));
            return;
        }
        if (const auto live = hooks.lock()) {
            const std::string ms = std::to_string(wholeMilliseconds(scheduler->now() - start));
            if (outcome.succeeded()) {
                live->log(LogLevel::info, LogCategory::ai,
                          "Polish test completed (" + outcome.value->modelDisplayName + ", style: " +
                              styleName + ", " + std::to_string(count) + " chars, " + ms + "ms)");
            } else {
                live->log(LogLevel::warning, LogCategory::ai,
                          "Polish test failed (style: " + styleName + ", " + ms +
                              "ms): " + logDescriptionOf(outcome.error, chineseUI(*live)));
            }
        }
        done(std::move(outcome));
    };
    // Nothing to polish: no request is made.
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        // Checked ahead of the service, so text of nothing but spaces or line breaks gives this
        // error even when there is no service.
        finish({std::nullopt, std::make_exception_ptr(AIChatError::emptyInput())});
        return;
    }
    if (!services_) {
        finish({std::nullopt, std::make_exception_ptr(UserFacingError("The AI service is not available"))});
        return;
    }
    // Partial results go straight from the service to the caller's handler; only the final outcome
    // passes through finish. The text is sent untrimmed, although the logged count leaves out the
    // outer whitespace.
    services_->polishStreaming(text, style, hooks_->config(), std::move(onPartial), finish, cancellation);
}

}  // namespace glimmet
