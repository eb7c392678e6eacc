/*
 * Turns a translation request into an answer, using either sessions the bridge runs itself or
 * sessions a host window hands to it. translate resolves the source language, tries a kept session
 * for the pair, then asks the framework whether the pair is available. What cannot run directly
 * goes to translateViaHostedTask, which publishes a configuration and waits for handleSession. The
 * hosted path holds one pending request at a time, and a new one ends the old as cancelled.
 * Callbacks that use the bridge hold life_ weakly and check it first, because they may run after
 * the bridge is gone.
 */
#include "app/translation/ApertiumTranslationBridge.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

using ErrorKind = OnDeviceTranslation::ErrorKind;

TranslationResult bridgeCancelled() {
    return TranslationResult::failure(RequestCancelled());
}

// Failures that may come from the age of a kept session rather than from the request. Only the
// cached path in translate asks this; a session made fresh reports the same kinds to the caller or
// moves to a host. ErrorKind::cancelled is left out on purpose: it means this request was stopped,
// and trying again would undo that.
bool bridgeIsStaleSessionError(const OnDeviceTranslation::Failure& failure) {
    return failure.kind == ErrorKind::notInstalled || failure.kind == ErrorKind::alreadyCancelled ||
           failure.kind == ErrorKind::internalError;
}

BilingualText bridgeLanguageName(std::string_view code) {
    return BilingualText{LanguageDetector::displayName(code), LanguageDetector::englishName(code)};
}

// A pair a system without host windows has no pack for: only another language or engine helps.
TranslationError bridgeMissingPair(const BilingualText& from, const BilingualText& to) {
    return TranslationError::unsupportedLanguagePair(
               BilingualText{"Apertium（本机）没有 ", "Apertium (on-device) has no "} + from + " → " + to +
               BilingualText{
                   " 的语言对，请在「即时翻译」页选择其他目标语言或翻译引擎。",
                   " language pair. Choose another target language or engine on the Translate page."})
        .needingSettings();
}

}  // namespace

// How one direct translation ended: a response, the system's error, or an error of our own (the
// time-out or the caller's cancellation).
struct ApertiumTranslationBridge::DirectOutcome {
    // One of the three fields is set. Callers test output, then error, and dereference failure
    // without a check once both are empty, so a new way of ending must fill one of them.
    std::optional<TranslationOutput> output;
    std::optional<OnDeviceTranslation::Failure> failure;
    std::exception_ptr error;
};

// Shared between the session's completion, which owns it, and the timer and cancellation
// callbacks, which hold it weakly. Those two therefore do nothing once the completion has been
// released.
struct ApertiumTranslationBridge::DirectTranslation {
    SessionPtr session;
    // Set before the session is cancelled for taking too long, so the failure that follows is
    // reported as a time-out and not as a cancellation.
    bool didTimeout = false;
    // Turns true on the first completion. Later completions, and a timer or a posted cancellation
    // that arrives late, see it and do nothing.
    bool finished = false;
    std::unique_ptr<ScheduledCall> timeout;
    CancellationToken::Registration cancellationHandler;
};

// The request that waits for a host to deliver a session. It can leave pendingRequest_ while its
// session is still translating, so handleSession's completion keeps its own reference to it.
struct ApertiumTranslationBridge::PendingRequest {
    // Timer and cancellation callbacks carry this number rather than the request. When request 7
    // has been replaced by 8, a late callback for 7 finds the numbers differ and leaves 8 alone.
    std::uint64_t id = 0;
    std::string text;
    std::optional<std::string> requestedSource;
    std::string targetCode;
    // True once a session has been accepted. Further sessions are then ignored and the fallback
    // host is not brought in, but the time-out still applies.
    bool inFlight = false;
    std::unique_ptr<ScheduledCall> timeoutTask;
    std::unique_ptr<ScheduledCall> fallbackTask;
    CancellationToken::Registration cancellationHandler;
    // Emptied by complete before it is called, which is what keeps an answer from being delivered
    // twice.
    Completion continuation;
};

// The time-out is never below 3 seconds: 1.5 becomes 3 and 10 stays 10. NaN is tested apart
// because std::max(NaN, 3.0) returns its first argument, and a NaN would then reach the conversion
// to a scheduler duration.
ApertiumTranslationBridge::ApertiumTranslationBridge(std::shared_ptr<OnDeviceTranslation> framework,
                                                     Scheduler& scheduler,
                                                     std::shared_ptr<const LanguageDetector> detector,
                                                     double timeoutSeconds)
    : framework_(std::move(framework)),
      scheduler_(scheduler),
      detector_(std::move(detector)),
      timeoutSeconds_(std::isnan(timeoutSeconds) ? 3.0 : std::max(timeoutSeconds, 3.0)) {}

ApertiumTranslationBridge::~ApertiumTranslationBridge() {
    // Callers still waiting are dropped with the bridge; their timers must not outlive it.
    if (pendingRequest_) {
        pendingRequest_->timeoutTask.reset();
        pendingRequest_->fallbackTask.reset();
    }
    // A session still translating holds our completion, which holds the session: cancelling it
    // lets the session let go. Its completion then finds the bridge gone and tells nobody.
    life_.reset();
    if (const SessionPtr session = std::move(activeDirectSession_)) {
        session->cancel();
    }
}

// Reduces a language tag to its shortest equivalent, so that different spellings compare equal:
// "zh-Hans" and "zh-Hans-CN" both give "zh", and "en-US" gives "en". The code comes back unchanged
// when ICU cannot parse or shorten it, or when the result is empty or "und". Letter case is not
// settled for such codes, so callers that compare also lower both sides.
std::string ApertiumTranslationBridge::minimalIdentifier(std::string_view code) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(std::string(code), status);
    if (U_FAILURE(status) || locale.isBogus()) {
        return std::string(code);
    }
    locale.minimizeSubtags(status);
    if (U_FAILURE(status)) {
        return std::string(code);
    }
    const std::string tag = locale.toLanguageTag<std::string>(status);
    return U_FAILURE(status) || tag.empty() || tag == "und" ? std::string(code) : tag;
}

TranslationOutput ApertiumTranslationBridge::makeOutput(const OnDeviceTranslation::Response& response,
                                                        const std::optional<std::string>& requestedSource,
                                                        const std::string& targetCode) {
    TranslationOutput output;
    output.translatedText = response.targetText;
    // Languages named by the response win and are shortened. Without them the caller's own words
    // are used as they stand: no requested source gives "auto", and a target of "zh-Hans" stays
    // "zh-Hans", though the same code from the response would become "zh".
    if (!response.sourceLanguage.empty()) {
        output.detectedSourceLanguage = minimalIdentifier(response.sourceLanguage);
    } else {
        output.detectedSourceLanguage = requestedSource.value_or("auto");
    }
    output.targetLanguage =
        response.targetLanguage.empty() ? targetCode : minimalIdentifier(response.targetLanguage);
    output.engineDisplayName = std::string(engineDisplayName);
    output.cacheHit = false;
    return output;
}

std::exception_ptr ApertiumTranslationBridge::mapApertiumError(
    const OnDeviceTranslation::Failure& failure) const {
    // Decides how notInstalled and alreadyCancelled are read below. With direct sessions they have
    // a meaning of their own; without them both fall through to the general message, which carries
    // the failure's description.
    const bool recentSystem = framework_->supportsDirectSessions();
    switch (failure.kind) {
        case ErrorKind::unsupportedSourceLanguage:
            return std::make_exception_ptr(TranslationError::unsupportedLanguagePair(
                BilingualText{"当前源语言暂不被 Apertium（本机）支持。",
                              "Apertium (on-device) does not support the source language yet."}));
        case ErrorKind::unsupportedTargetLanguage:
            return std::make_exception_ptr(TranslationError::unsupportedLanguagePair(
                BilingualText{"当前目标语言暂不被 Apertium（本机）支持。",
                              "Apertium (on-device) does not support the target language yet."}));
        case ErrorKind::unsupportedLanguagePairing:
            return std::make_exception_ptr(TranslationError::unsupportedLanguagePair(
                BilingualText{"Apertium（本机）暂不支持当前语言组合。",
                              "Apertium (on-device) does not support this language pair yet."}));
        case ErrorKind::unableToIdentifyLanguage:
            return std::make_exception_ptr(TranslationError::apertiumUnavailable(BilingualText{
                "无法识别选中文本的语言，请尝试选择更完整的句子。",
                "The language of the selected text could not be told. Try selecting a whole sentence."}));
        case ErrorKind::nothingToTranslate:
            return std::make_exception_ptr(TranslationError::emptyInput());
        case ErrorKind::internalError:
            return std::make_exception_ptr(TranslationError::apertiumUnavailable(BilingualText{
                "Apertium（本机）暂时异常，请检查已安装的语言包或稍后重试。",
                "Apertium (on-device) is having trouble. Check the installed language packs or try again "
                "later."}));
        case ErrorKind::notInstalled:
            if (recentSystem) {
                return std::make_exception_ptr(TranslationError::apertiumUnavailable(BilingualText{
                    "尚未安装这组语言的 Apertium 语言包，请用系统的软件包管理器安装。",
                    "The Apertium language pack for this pair is not installed. Install it with the system's "
                    "package manager."}));
            }
            break;
        case ErrorKind::alreadyCancelled:
            if (recentSystem) {
                return std::make_exception_ptr(RequestCancelled());
            }
            break;
        case ErrorKind::cancelled:
            return std::make_exception_ptr(RequestCancelled());
        case ErrorKind::other:
            break;
    }
    return std::make_exception_ptr(TranslationError::apertiumUnavailable(
        BilingualText{"Apertium（本机）不可用：", "Apertium (on-device) is not available: "} +
        failure.description));
}

void ApertiumTranslationBridge::translate(const TranslationRequest& request,
                                          const CancellationToken& cancellation, Completion done) {
    translate(request.text, request.sourceLanguageCode, request.targetLanguageCode, cancellation,
              std::move(done));
}

void ApertiumTranslationBridge::translate(const std::string& text, const std::optional<std::string>& source,
                                          const std::string& target, const CancellationToken& cancellation,
                                          Completion done) {
    // From here on the trimmed text is used, for detection as well as translation. Text of white
    // space alone ends as empty input before the framework is asked anything.
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(text));
    if (trimmed.empty()) {
        done(TranslationResult::failure(TranslationError::emptyInput()));
        return;
    }
    if (const auto reason = framework_->unavailableReason()) {
        done(TranslationResult::failure(TranslationError::apertiumUnavailable(*reason).needingSettings()));
        return;
    }
    std::string targetCode(unicode::trimWhitespaceAndNewlines(target));
    if (targetCode.empty()) {
        targetCode = "zh-Hans";
    }
    // No value means the language could not be told or equals the target. Neither case gives a
    // pair to check for availability, so both go straight to the hosted path with the source left
    // open; without hosts, unhostedFailure tells them apart again.
    const std::optional<std::string> sourceLanguage = resolveSourceLanguage(source, trimmed, targetCode);
    if (!sourceLanguage) {
        translateViaHostedTask(trimmed, source, std::nullopt, targetCode, cancellation, std::move(done));
        return;
    }
    // The key is shortened and lowered so that spellings of one pair share a session: "en-US" to
    // "zh-Hans" and "en" to "zh" both give {"en", "zh"}. The session itself is still made with the
    // codes as resolved.
    PairKey key{unicode::toLower(minimalIdentifier(*sourceLanguage)),
                unicode::toLower(minimalIdentifier(targetCode))};
    if (framework_->supportsDirectSessions()) {
        // The session leaves the cache while it translates, so a second request for the pair
        // cannot pick it up at the same time. It returns only after a success; after a failure,
        // time-out or cancellation it is dropped.
        if (SessionPtr session = takeCachedSession(key)) {
            std::weak_ptr<bool> life = life_;
            translateWithDirectSession(
                session, trimmed, source, targetCode, cancellation,
                [this, life, session, key, trimmed, source, sourceLanguage = *sourceLanguage, targetCode,
                 cancellation, done = std::move(done)](DirectOutcome outcome) mutable {
                    if (life.expired()) {
                        return;
                    }
                    if (outcome.output) {
                        storeCachedSession(session, key);
                        done(TranslationResult::success(std::move(*outcome.output)));
                    } else if (outcome.error) {
                        done(TranslationResult::failure(outcome.error));
                    } else if (outcome.failure->kind == ErrorKind::cancelled) {
                        done(bridgeCancelled());
                    } else if (bridgeIsStaleSessionError(*outcome.failure)) {
                        // A stale session: one more try through the availability check.
                        checkAvailabilityThenTranslate(trimmed, source, sourceLanguage, targetCode, key,
                                                       cancellation, std::move(done));
                    } else {
                        done(TranslationResult::failure(mapApertiumError(*outcome.failure)));
                    }
                });
            return;
        }
    }
    checkAvailabilityThenTranslate(trimmed, source, *sourceLanguage, targetCode, key, cancellation,
                                   std::move(done));
}

// Asks the framework about the pair, then reports it unsupported, hands it to a host or runs it on
// a new session. A failure on that new session does not come back here, so a request whose kept
// session was stale is tried again once at most.
void ApertiumTranslationBridge::checkAvailabilityThenTranslate(
    std::string text, std::optional<std::string> requestedSource, std::string sourceLanguage,
    std::string targetCode, PairKey key, CancellationToken cancellation, Completion done) {
    std::weak_ptr<bool> life = life_;
    // Copies for the call itself. The lambda in the same argument list moves sourceLanguage and
    // targetCode away, so passing those by reference could hand the framework emptied strings.
    const std::string source = sourceLanguage;
    const std::string target = targetCode;
    framework_->availability(
        source, target,
        [this, life, text = std::move(text), requestedSource = std::move(requestedSource),
         sourceLanguage = std::move(sourceLanguage), targetCode = std::move(targetCode), key = std::move(key),
         cancellation, done = std::move(done)](OnDeviceTranslation::Availability status) mutable {
            if (life.expired()) {
                return;
            }
            // Without host windows the message also points to the settings, where another language
            // or engine can be chosen. With hosts, the next branch gives a plainer one.
            if (status == OnDeviceTranslation::Availability::unsupported && !framework_->hostsSessions()) {
                done(TranslationResult::failure(
                    bridgeMissingPair(bridgeLanguageName(requestedSource ? *requestedSource
                                                                         : minimalIdentifier(sourceLanguage)),
                                      bridgeLanguageName(targetCode))));
                return;
            }
            if (status == OnDeviceTranslation::Availability::unsupported) {
                const std::string from = LanguageDetector::displayName(
                    requestedSource ? *requestedSource : minimalIdentifier(sourceLanguage));
                const std::string to = LanguageDetector::displayName(targetCode);
                done(TranslationResult::failure(TranslationError::unsupportedLanguagePair(
                    BilingualText{"Apertium（本机）暂不支持 ", "Apertium (on-device) does not support "} +
                    from + " → " + to + BilingualText{"。", " yet."})));
                return;
            }
            // A pair that is supported but not installed also goes this way: a host may still
            // serve it, and without hosts unhostedFailure can name the package to install.
            if (status != OnDeviceTranslation::Availability::installed ||
                !framework_->supportsDirectSessions()) {
                translateViaHostedTask(text, requestedSource, sourceLanguage, targetCode, cancellation,
                                       std::move(done));
                return;
            }
            SessionPtr session = framework_->makeDirectSession(sourceLanguage, targetCode);
            if (!session) {
                translateViaHostedTask(text, requestedSource, sourceLanguage, targetCode, cancellation,
                                       std::move(done));
                return;
            }
            translateWithDirectSession(
                session, text, requestedSource, targetCode, cancellation,
                [this, life, session, key, text, requestedSource, sourceLanguage, targetCode, cancellation,
                 done = std::move(done)](DirectOutcome outcome) mutable {
                    if (life.expired()) {
                        return;
                    }
                    if (outcome.output) {
                        storeCachedSession(session, key);
                        done(TranslationResult::success(std::move(*outcome.output)));
                    } else if (outcome.error) {
                        // Covers the time-out and the caller's cancellation, which
                        // translateWithDirectSession has already turned into finished errors. Only
                        // failures of the framework still need mapApertiumError.
                        done(TranslationResult::failure(outcome.error));
                    } else if (outcome.failure->kind == ErrorKind::notInstalled) {
                        translateViaHostedTask(text, requestedSource, sourceLanguage, targetCode,
                                               cancellation, std::move(done));
                    } else {
                        done(TranslationResult::failure(mapApertiumError(*outcome.failure)));
                    }
                });
        });
}

// Gives the source language to use, or no value when it cannot be told or matches the target. A
// blank request or "auto" in any letter case means detection; without a detector that also ends
// with no value. The code is returned as written, not shortened.
std::optional<std::string> ApertiumTranslationBridge::resolveSourceLanguage(
    const std::optional<std::string>& requestedSource, const std::string& text,
    const std::string& targetCode) const {
    std::string code;
    if (requestedSource) {
        code = std::string(unicode::trimWhitespaceAndNewlines(*requestedSource));
        if (unicode::toLower(code) == "auto") {
            code.clear();
        }
    }
    if (code.empty()) {
        code = detector_ ? detector_->detectLanguageCode(text) : std::string("auto");
        if (code.empty() || unicode::toLower(code) == "auto") {
            return std::nullopt;
        }
    }
    // Compared in shortest form: "en" to "en-US" counts as the same language, since both shorten
    // to "en", while "en-GB" to "en-US" remains a pair to translate.
    if (unicode::toLower(minimalIdentifier(code)) == unicode::toLower(minimalIdentifier(targetCode))) {
        return std::nullopt;
    }
    return code;
}

// Removes the entry from the map and from the order list together. The two must name the same
// keys, or the size check in storeCachedSession would count sessions that are no longer kept.
ApertiumTranslationBridge::SessionPtr ApertiumTranslationBridge::takeCachedSession(const PairKey& key) {
    const auto found = cachedDirectSessions_.find(key);
    if (found == cachedDirectSessions_.end()) {
        return nullptr;
    }
    SessionPtr session = std::move(found->second);
    cachedDirectSessions_.erase(found);
    if (const auto position =
            std::find(cachedDirectSessionOrder_.begin(), cachedDirectSessionOrder_.end(), key);
        position != cachedDirectSessionOrder_.end()) {
        cachedDirectSessionOrder_.erase(position);
    }
    return session;
}

// Keeps a session as the most recently used one. Because taking removes a key and storing appends
// it, the front of the order list is the one unused for longest. With a limit of two, storing A,
// B, A and then C drops B.
void ApertiumTranslationBridge::storeCachedSession(SessionPtr session, const PairKey& key) {
    // The key can be present already when two translations of one pair overlapped and both
    // succeeded. Removing it first keeps one entry per key in the list; the later session replaces
    // the earlier in the map.
    if (const auto position =
            std::find(cachedDirectSessionOrder_.begin(), cachedDirectSessionOrder_.end(), key);
        position != cachedDirectSessionOrder_.end()) {
        cachedDirectSessionOrder_.erase(position);
    }
    cachedDirectSessions_[key] = std::move(session);
    cachedDirectSessionOrder_.push_back(key);
    while (cachedDirectSessionOrder_.size() > directSessionLimit) {
        cachedDirectSessions_.erase(cachedDirectSessionOrder_.front());
        cachedDirectSessionOrder_.erase(cachedDirectSessionOrder_.begin());
    }
}

// Looks the codes up exactly as given, so they must already be in the key's form, shortened and in
// lower case: "zh" finds a session stored for "zh-Hans", but "zh-Hans" does not.
bool ApertiumTranslationBridge::hasCachedSession(std::string_view source, std::string_view target) const {
    return cachedDirectSessions_.contains(PairKey{std::string(source), std::string(target)});
}

// Runs one text on a session and calls done with the outcome. A time-out or cancellation does not
// call done itself: it cancels the session and relies on the session's completion to report. While
// that is pending, session, completion and state keep each other alive.
void ApertiumTranslationBridge::translateWithDirectSession(SessionPtr session, const std::string& text,
                                                           std::optional<std::string> requestedSource,
                                                           std::string targetCode,
                                                           const CancellationToken& cancellation,
                                                           std::function<void(DirectOutcome)> done) {
    auto state = std::make_shared<DirectTranslation>();
    state->session = session;
    activeDirectSession_ = session;
    std::weak_ptr<DirectTranslation> weakState = state;
    state->timeout = scheduler_.schedule(
        std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(timeoutSeconds_)),
        [weakState]() {
            const auto running = weakState.lock();
            if (!running || running->finished) {
                return;
            }
            // The flag comes first because cancel may run the completion at once, and the
            // completion reads it to choose the error.
            running->didTimeout = true;
            running->session->cancel();
        });
    Scheduler* scheduler = &scheduler_;
    // The work is posted to the scheduler, so the session is not cancelled from inside the code
    // that triggered the token. The lambdas hold the scheduler and the weak state but not the
    // bridge, so they need no check of life_.
    state->cancellationHandler = cancellation.onCancel([scheduler, weakState]() {
        scheduler->post([weakState]() {
            if (const auto running = weakState.lock(); running && !running->finished) {
                running->session->cancel();
            }
        });
    });
    std::weak_ptr<bool> life = life_;
    // Started last, with the timer and the cancellation handler already in place: a session that
    // completes at once can then release both. Armed afterwards, they would stay behind for a
    // translation that had already ended.
    session->translate(text, [this, life, state, requestedSource = std::move(requestedSource),
                              targetCode = std::move(targetCode), cancellation,
                              done = std::move(done)](OnDeviceTranslation::Outcome outcome) mutable {
        if (state->finished) {
            return;
        }
        state->finished = true;
        // The handler and the timer are released even when the bridge is gone, which is why the
        // check of life_ comes after them.
        state->cancellationHandler = CancellationToken::Registration();
        state->timeout.reset();
        if (life.expired()) {
            return;
        }
        // A later translation may have taken the slot meanwhile; clearing it then would put that
        // one out of cancelPending's reach.
        if (activeDirectSession_ == state->session) {
            activeDirectSession_.reset();
        }
        DirectOutcome result;
        // A response counts even if the time-out or a cancellation came just before it. Only a
        // failure is looked into for its cause, the time-out ahead of the caller's cancellation.
        if (const auto* response = std::get_if<OnDeviceTranslation::Response>(&outcome)) {
            result.output = makeOutput(*response, requestedSource, targetCode);
        } else if (state->didTimeout) {
            result.error = std::make_exception_ptr(TranslationError::apertiumUnavailable(
                BilingualText{std::string(timeoutText), std::string(englishTimeoutText)}));
        } else if (cancellation.isCancelled()) {
            result.error = std::make_exception_ptr(RequestCancelled());
        } else {
            result.failure = std::get<OnDeviceTranslation::Failure>(outcome);
        }
        done(std::move(result));
    });
}

// Ends the waiting hosted request at once, but only asks the direct session to stop; that caller
// hears of it through the session's completion. Both slots are emptied before the calls, so code
// that runs in response does not find the old request or session there.
void ApertiumTranslationBridge::cancelPending() {
    if (pendingRequest_) {
        complete(std::exchange(pendingRequest_, nullptr), bridgeCancelled());
    }
    if (framework_->supportsDirectSessions() && activeDirectSession_) {
        std::exchange(activeDirectSession_, nullptr)->cancel();
    }
}

// Reaches only idle sessions. One that is translating was taken out of the cache and goes on
// undisturbed; cancelPending is the call that stops it.
void ApertiumTranslationBridge::invalidateCachedSessions() {
    if (framework_->supportsDirectSessions()) {
        for (const auto& [key, session] : cachedDirectSessions_) {
            session->cancel();
        }
    }
    cachedDirectSessions_.clear();
    cachedDirectSessionOrder_.clear();
}

// Makes the configuration to show next. Asking again for the pair on show returns an invalidated
// copy, as equal values alone would not mark a new request; another pair starts afresh, so going
// from en→zh to en→ja gives {en, ja, 0}. The current value is a copy, and the stored one changes
// only when the caller sets the result.
ApertiumTranslationBridge::Configuration ApertiumTranslationBridge::nextConfiguration(
    std::optional<Configuration> current, const std::optional<std::string>& source,
    const std::string& target) {
    if (current && current->source == source && current->target == target) {
        current->invalidate();
        return *current;
    }
    return Configuration{source, target, 0};
}

// Ends a hosted request and delivers its result at most once. Callers take the request out of
// pendingRequest_ first, so the continuation can start a new translation without that one being
// mistaken for the old.
void ApertiumTranslationBridge::complete(const std::shared_ptr<PendingRequest>& request,
                                         TranslationResult result) {
    request->timeoutTask.reset();
    request->fallbackTask.reset();
    request->cancellationHandler = CancellationToken::Registration();
    // Reached when a request was timed out, cancelled or replaced while its session was
    // translating: the session's late answer finds the continuation gone and is dropped.
    if (!request->continuation) {
        return;
    }
    Completion continuation = std::exchange(request->continuation, nullptr);
    continuation(std::move(result));
}

// Explains why a request cannot go on when there are no host windows. With a source language the
// pack is either known and not installed, so its package is named, or there is none for the pair.
std::exception_ptr ApertiumTranslationBridge::unhostedFailure(
    const std::string& text, const std::optional<std::string>& requestedSource,
    const std::optional<std::string>& sourceLanguage, const std::string& targetCode) const {
    const BilingualText to = bridgeLanguageName(targetCode);
    if (sourceLanguage) {
        const BilingualText from = bridgeLanguageName(minimalIdentifier(*sourceLanguage));
        if (const auto package = framework_->languagePackPackage(*sourceLanguage, targetCode)) {
            return std::make_exception_ptr(TranslationError::apertiumUnavailable(
                                               BilingualText{"尚未安装 ", "The Apertium language pair "} +
                                               from + " → " + to +
                                               BilingualText{" 的 Apertium 语言包，请安装软件包 ",
                                                             " is not installed. Install the package "} +
                                               *package + BilingualText{"。", "."})
                                               .needingSettings());
        }
        return std::make_exception_ptr(bridgeMissingPair(from, to));
    }
    // Without a resolved source, resolveSourceLanguage found either no language or the target's
    // own. The request is read again to tell which: nothing found asks for a longer selection,
    // while "en" with target "en-US" says the text is already in that language.
    std::string code;
    if (requestedSource) {
        code = std::string(unicode::trimWhitespaceAndNewlines(*requestedSource));
    }
    if (code.empty() || unicode::toLower(code) == "auto") {
        code = detector_ ? detector_->detectLanguageCode(text) : std::string();
    }
    if (code.empty() || unicode::toLower(code) == "auto") {
        return mapApertiumError({ErrorKind::unableToIdentifyLanguage, {}});
    }
    return std::make_exception_ptr(
        TranslationError::unsupportedLanguagePair(
            BilingualText{"选中的文本已经是", "The selected text is already in "} + to +
            BilingualText{"，请选择其他目标语言。", ". Choose another target language."})
            .needingSettings());
}

// Parks the request until a host delivers a session, under one time-out that covers both the
// waiting and the translating. External hosts are asked first when there are any, and the bridge's
// own fallback host steps in after fallbackDelay if none has answered.
void ApertiumTranslationBridge::translateViaHostedTask(
    std::string text, std::optional<std::string> requestedSource, std::optional<std::string> sourceLanguage,
    std::string targetCode, const CancellationToken& cancellation, Completion done) {
    if (!framework_->hostsSessions()) {
        done(TranslationResult::failure(unhostedFailure(text, requestedSource, sourceLanguage, targetCode)));
        return;
    }
    // The earlier request ends before the token is looked at, so even a request that arrives
    // already cancelled displaces the one that was waiting.
    if (pendingRequest_) {
        complete(std::exchange(pendingRequest_, nullptr), bridgeCancelled());
    }
    const std::uint64_t id = nextRequestID_++;
    if (cancellation.isCancelled()) {
        done(bridgeCancelled());
        return;
    }
    auto request = std::make_shared<PendingRequest>();
    request->id = id;
    request->text = std::move(text);
    request->requestedSource = std::move(requestedSource);
    request->targetCode = targetCode;
    request->continuation = std::move(done);
    pendingRequest_ = request;

    std::weak_ptr<bool> life = life_;
    Scheduler* scheduler = &scheduler_;
    // The posted call may run after the request has ended or been replaced, so it checks the
    // bridge, the slot and the id before it completes anything.
    request->cancellationHandler = cancellation.onCancel([this, life, scheduler, id]() {
        scheduler->post([this, life, id]() {
            if (!life.expired() && pendingRequest_ && pendingRequest_->id == id) {
                complete(std::exchange(pendingRequest_, nullptr), bridgeCancelled());
            }
        });
    });
    request->timeoutTask = scheduler_.schedule(
        std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(timeoutSeconds_)),
        [this, life, id]() {
            if (life.expired() || !pendingRequest_ || pendingRequest_->id != id) {
                return;
            }
            // The slot and both configurations are cleared before the caller hears of the
            // time-out. The caller may start another translation from its callback, and clearing
            // afterwards would wipe the configuration just published for it.
            auto timedOut = std::exchange(pendingRequest_, nullptr);
            publishConfiguration(std::nullopt);
            if (fallbackHostState_) {
                setFallbackConfiguration(std::nullopt);
            }
            complete(timedOut, TranslationResult::failure(TranslationError::apertiumUnavailable(BilingualText{
                                   std::string(timeoutText), std::string(englishTimeoutText)})));
        });
    if (externalHostCount_ < 1) {
        presentOnFallbackHost(sourceLanguage, targetCode);
        return;
    }
    // Takes back what the fallback host was last shown, so that it does not compete with the
    // external hosts for the new request before the delay is over.
    if (fallbackHostState_) {
        setFallbackConfiguration(std::nullopt);
    }
    // Armed before the hosts hear of the request, so a host that answers at once finds it in place.
    request->fallbackTask = scheduler_.schedule(fallbackDelay, [this, life, id, sourceLanguage,
                                                                targetCode]() {
        if (life.expired() || !pendingRequest_ || pendingRequest_->id != id || pendingRequest_->inFlight) {
            return;
        }
        presentOnFallbackHost(sourceLanguage, targetCode);
    });
    publishConfiguration(nextConfiguration(configuration_, sourceLanguage, targetCode));
}

// Gives the pending request to the first session that arrives. Sessions that come with nothing
// waiting, or with the request already in flight, are ignored.
void ApertiumTranslationBridge::handleSession(const SessionPtr& session) {
    if (!session || !pendingRequest_ || pendingRequest_->inFlight) {
        return;
    }
    const std::shared_ptr<PendingRequest> request = pendingRequest_;
    request->inFlight = true;
    request->fallbackTask.reset();
    std::weak_ptr<bool> life = life_;
    session->translate(request->text, [this, life, request](OnDeviceTranslation::Outcome outcome) {
        if (life.expired()) {
            return;
        }
        TranslationResult result;
        if (const auto* response = std::get_if<OnDeviceTranslation::Response>(&outcome)) {
            result = TranslationResult::success(
                makeOutput(*response, request->requestedSource, request->targetCode));
        } else {
            result =
                TranslationResult::failure(mapApertiumError(std::get<OnDeviceTranslation::Failure>(outcome)));
        }
        // The slot may hold a newer request by now, which must stay. When it is still this one, it
        // is emptied before complete runs the caller's continuation.
        if (pendingRequest_ == request) {
            pendingRequest_.reset();
        }
        complete(request, std::move(result));
    });
}

void ApertiumTranslationBridge::setConfigurationObserver(
    std::function<void(const std::optional<Configuration>&)> observer) {
    configurationObserver_ = std::move(observer);
}

void ApertiumTranslationBridge::publishConfiguration(std::optional<Configuration> configuration) {
    configuration_ = std::move(configuration);
    if (configurationObserver_) {
        // Called through a copy, so an observer that sets another observer during the call does
        // not destroy the function that is running.
        const auto observer = configurationObserver_;
        observer(configuration_);
    }
}

// Needs fallbackHostState_ to be set, which callers check or arrange first. The value is recorded
// even when no host exists.
void ApertiumTranslationBridge::setFallbackConfiguration(std::optional<Configuration> configuration) {
    fallbackHostState_->configuration = std::move(configuration);
    if (fallbackHost_) {
        fallbackHost_->setConfiguration(fallbackHostState_->configuration);
    }
}

void ApertiumTranslationBridge::externalHostAppeared() {
    ++externalHostCount_;
}

void ApertiumTranslationBridge::externalHostDisappeared() {
    // Held at zero, so a disappearance without a matching appearance does no lasting harm: from 0
    // the count stays 0, and the next host brings it to 1 rather than back to 0.
    externalHostCount_ = std::max(externalHostCount_ - 1, 0);
}

// The order matters: the state must exist before setFallbackConfiguration writes to it, and the
// host before it can be shown the configuration. If no host can be made, the request waits for its
// time-out.
void ApertiumTranslationBridge::presentOnFallbackHost(const std::optional<std::string>& source,
                                                      const std::string& target) {
    if (!fallbackHostState_) {
        fallbackHostState_.emplace();
    }
    ensureFallbackHost();
    setFallbackConfiguration(nextConfiguration(fallbackHostState_->configuration, source, target));
}

// Reuses the existing host, moving it only when a preferred origin differs and bringing it back
// only when it is hidden. A new one is placed at the preferred origin, else at the main screen's
// visible origin, else at a default Point.
void ApertiumTranslationBridge::ensureFallbackHost() {
    if (fallbackHost_) {
        if (preferredHostOrigin_ && *preferredHostOrigin_ != fallbackHost_->origin()) {
            fallbackHost_->moveTo(*preferredHostOrigin_);
        }
        if (!fallbackHost_->isVisible()) {
            fallbackHost_->orderBack();
        }
        return;
    }
    const Point origin =
        preferredHostOrigin_.value_or(framework_->mainScreenVisibleOrigin().value_or(Point{}));
    std::weak_ptr<bool> life = life_;
    fallbackHost_ = framework_->makeFallbackHost(origin, [this, life](SessionPtr session) {
        if (!life.expired()) {
            handleSession(session);
        }
    });
    if (fallbackHost_) {
        fallbackHost_->orderBack();
    }
}

void ApertiumTranslationBridge::setPreferredHostOrigin(Point origin) {
    // Remembered even without a host, so that one made later by ensureFallbackHost starts in the
    // right place.
    preferredHostOrigin_ = origin;
    if (fallbackHost_ && fallbackHost_->origin() != origin) {
        fallbackHost_->moveTo(origin);
    }
}

// Ends waiting work first, then clears the configuration while state and host both still exist,
// and only then closes the host. The state goes last because setFallbackConfiguration writes to
// it. A later presentOnFallbackHost builds both anew.
void ApertiumTranslationBridge::shutdownFallbackHost() {
    cancelPending();
    if (fallbackHostState_) {
        setFallbackConfiguration(std::nullopt);
    }
    if (fallbackHost_) {
        fallbackHost_->close();
        fallbackHost_.reset();
    }
    fallbackHostState_.reset();
}

}  // namespace glimmet
