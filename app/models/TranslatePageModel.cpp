/*
 * Backs the translate settings page: setters write to the config through the control surface,
 * while endpoint and key drafts live in editors that share one status line. A test run commits
 * those drafts, copies the settings and hands the surface two callbacks. Partial texts go to
 * applyTestPartial and the end result to finishTest; both write the test fields and then report
 * through changed(). Each run has its own cancellation token, and a shared life flag keeps late
 * callbacks from touching a destroyed model.
 */
#include "app/models/TranslatePageModel.h"

#include <algorithm>

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "app/executors/TranslateExecutor.h"
#include "app/localization/Localization.h"
#include "app/models/SurfaceTexts.h"
#include "app/models/TranslateEndpointBinding.h"
#include "app/translation/LanguageDetector.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/UserFacingError.h"
#include "core/support/WholeMilliseconds.h"

namespace glimmet {
namespace {

std::string translatePageTrimmed(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

// Every character of the text, not its bytes.
std::int64_t scalarCount(std::string_view text) {
    // UTF-8 continuation bytes look like 10xxxxxx, so counting the other bytes counts code points:
    // "é" is C3 A9 and gives 1, not 2.
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

std::vector<TranslatePageModel::LanguageOption> TranslatePageModel::languageOptions(std::string_view code) {
    std::vector<LanguageOption> options;
    bool listed = false;
    const std::string trimmed = translatePageTrimmed(code);
    for (const auto& language : LanguageDetector::supportedTargetLanguages) {
        options.push_back({std::string(language.code), std::string(language.name)});
        listed = listed || language.code == trimmed;
    }
    // A code outside the supported list goes last, so the menu can still show it as a choice. A
    // blank code adds nothing.
    if (!trimmed.empty() && !listed) {
        options.push_back({trimmed, LanguageDetector::displayName(trimmed)});
    }
    return options;
}

// Same key status line for both cards: a DeepL save replaces what the OpenAI-compatible card showed.
TranslatePageModel::TranslatePageModel(ControlSurface& surface)
    : surface_(surface),
      openAIEndpoint_(std::make_unique<EndpointEditorModel>(surface, translateEndpointBinding(surface))),
      deepLKey_(surface, KeyAccount::deepLAPIKey, {}, {}, openAIEndpoint_->key().sharedStatus()) {
    // The DeepL editor borrows the endpoint binding's hook, so a changed DeepL key empties the
    // translation cache too. This and the shared status need openAIEndpoint_ to be built first, so
    // it must stay declared before deepLKey_.
    deepLKey_.afterKeyChange = openAIEndpoint_->binding().afterKeyChange;
    deepLKey_.onChange = [this] { changed(); };
}

TranslatePageModel::~TranslatePageModel() {
    // Drafts are committed and the test cancelled while the members still exist; the flag cleared
    // next turns away callbacks that are still pending.
    disappear();
    *life_ = false;
}

std::string TranslatePageModel::text(std::string_view chinese, std::string_view english) const {
    return std::string(isChineseUI() ? chinese : english);
}

bool TranslatePageModel::isChineseUI() const {
    return isChineseLanguage(surface_.config().language);
}

void TranslatePageModel::changed() {
    if (onChange) {
        onChange();
    }
}

void TranslatePageModel::appear() {
    shown_ = true;
    openAIEndpoint_->appear();
    deepLKey_.refreshPresence();
    surface_.warmupTranslationConnection(surface_.config().translate);
    changed();
}

void TranslatePageModel::disappear() {
    // Makes a second call harmless: a page that is hidden and then destroyed is closed once.
    if (!shown_) {
        return;
    }
    shown_ = false;
    openAIEndpoint_->disappear();
    cancelTest();
}

void TranslatePageModel::setFocusedField(std::optional<TranslateInputField> field) {
    if (field == focusedField_) {
        return;
    }
    focusedField_ = field;
    // Leaving the base URL or model field commits them with defaults.
    std::optional<EndpointField> endpointField;
    if (field == TranslateInputField::openAIBaseURL) {
        endpointField = EndpointField::baseURL;
    } else if (field == TranslateInputField::openAIModel) {
        endpointField = EndpointField::model;
    } else if (field == TranslateInputField::openAIKey) {
        endpointField = EndpointField::apiKey;
    }
    // The DeepL key, the test input and no focus at all are passed on as no endpoint field, so
    // moving from the model field to one of them counts as leaving it.
    openAIEndpoint_->setFocusedField(endpointField);
}

void TranslatePageModel::selectEngine(TranslationEngine chosen) {
    deepLKey_.clearStatus();
    surface_.updateConfig([chosen](AppConfig& config) { config.translate.engine = chosen; });
    refreshKeyPresence();
    if (chosen == TranslationEngine::openAICompatible) {
        // Must come after the update, because the warm-up is given the config as stored.
        surface_.warmupTranslationConnection(surface_.config().translate);
    }
    changed();
}

// The first match wins: a stored key, then a local address, then a missing key. With no keys
// stored and DeepL chosen, the DeepL card gets missingSelected and the OpenAI-compatible card
// missingIdle, or lanDirect if its address is local.
EngineKeyStatus TranslatePageModel::keyStatus(TranslationEngine card) const {
    if (card == TranslationEngine::apertium) {
        return EngineKeyStatus::none;
    }
    if (key(card == TranslationEngine::openAICompatible ? KeyAccount::openAIAPIKey : KeyAccount::deepLAPIKey)
            .hasKey()) {
        return EngineKeyStatus::saved;
    }
    // Goes by the draft, so the status follows the address being typed before it is stored.
    if (card == TranslationEngine::openAICompatible && openAIEndpoint_->draftIsLocalOrLAN()) {
        return EngineKeyStatus::lanDirect;
    }
    return card == engine() ? EngineKeyStatus::missingSelected : EngineKeyStatus::missingIdle;
}

// This setter and the three after it touch only the config and no state of the model, so they do
// not call changed().
void TranslatePageModel::setTargetLanguage(const std::string& code) {
    surface_.updateConfig([&code](AppConfig& config) { config.translate.targetLanguage = code; });
}

void TranslatePageModel::setSecondaryLanguage(const std::string& code) {
    surface_.updateConfig([&code](AppConfig& config) { config.translate.secondaryLanguage = code; });
}

void TranslatePageModel::setShowInlineBubble(bool on) {
    surface_.updateConfig([on](AppConfig& config) { config.translate.showInlineBubble = on; });
}

void TranslatePageModel::setDeepLUseFreeAPI(bool on) {
    surface_.updateConfig([on](AppConfig& config) { config.translate.deepLUseFreeAPI = on; });
}

// Any account other than DeepL's gets the OpenAI-compatible editor.
APIKeyEditorModel& TranslatePageModel::key(KeyAccount account) {
    return account == KeyAccount::deepLAPIKey ? deepLKey_ : openAIEndpoint_->key();
}

const APIKeyEditorModel& TranslatePageModel::key(KeyAccount account) const {
    return account == KeyAccount::deepLAPIKey ? deepLKey_ : openAIEndpoint_->key();
}

void TranslatePageModel::refreshKeyPresence() {
    openAIEndpoint_->refreshKeyPresence();
    deepLKey_.refreshPresence();
}

void TranslatePageModel::setTestInput(std::string text) {
    testInput_ = std::move(text);
    changed();
}

bool TranslatePageModel::canRunTest() const {
    // Guards the button only. runTranslationTest checks the text but not isTesting_, so calling it
    // during a run replaces that run.
    return !isTesting_ && !unicode::trimWhitespaceAndNewlines(testInput_).empty();
}

void TranslatePageModel::swapTestSample() {
    // Only the English sample turns into the Chinese one; any other text, the user's own included,
    // is replaced by the English sample.
    testInput_ = std::string(unicode::trimWhitespaceAndNewlines(testInput_) == englishSample ? chineseSample
                                                                                             : englishSample);
    changed();
}

void TranslatePageModel::clearTranslationCache() {
    surface_.clearTranslationCache();
    surface_.showNotice(text("已清空翻译缓存", "Translation cache cleared"));
}

std::string TranslatePageModel::testEngineLabel() const {
    // The model being typed, not yet stored, is the one the test uses.
    return TranslateExecutor::engineDisplayName(surface_.config().translate,
                                                isChineseLanguage(surface_.config().language),
                                                openAIEndpoint_->modelDraft());
}

// A run whose first text comes after 120 ms and which ends after 480 ms shows nothing at first,
// then "TTFT 120 ms · Streaming…", and at the end "TTFT 120 ms · Total 480 ms".
std::optional<std::string> TranslatePageModel::testTimingText() const {
    if (isTesting_) {
        if (!testTTFTMs_) {
            return std::nullopt;
        }
        const std::string first = std::to_string(*testTTFTMs_);
        return text("首字 " + first + " ms · 流式输出中…", "TTFT " + first + " ms · Streaming…");
    }
    // Before the first run and after a failed one there is no total, hence no line.
    if (!testElapsedMs_) {
        return std::nullopt;
    }
    const std::string first = std::to_string(testTTFTMs_.value_or(*testElapsedMs_));
    const std::string total = std::to_string(*testElapsedMs_);
    return text("首字 " + first + " ms · 总计 " + total + " ms",
                "TTFT " + first + " ms · Total " + total + " ms");
}

// Once the token is cancelled, both callbacks of that run return before they write anything.
void TranslatePageModel::cancelTest() {
    if (testToken_) {
        testToken_->cancel();
        testToken_.reset();
    }
}

// The start must come from the same scheduler clock, or the difference means nothing.
double TranslatePageModel::millisecondsSince(Scheduler::TimePoint start) const {
    return realMilliseconds(surface_.scheduler().now() - start);
}

void TranslatePageModel::runTranslationTest() {
    const std::string input = translatePageTrimmed(testInput_);
    if (input.empty()) {
        return;
    }
    // The test uses what the cards show: drafts committed, typed keys stored; a key of the
    // current engine that cannot be stored stops it.
    if (!openAIEndpoint_->prepareForRequest() && engine() == TranslationEngine::openAICompatible) {
        return;
    }
    // Both editors store their drafts whatever the engine, since each call stands left of its &&.
    // Only a failure in the selected engine's editor ends the run: with DeepL chosen, a failed
    // OpenAI-compatible save is passed over.
    if (!deepLKey_.saveDraft() && engine() == TranslationEngine::deepL) {
        return;
    }
    // Copied after the drafts are committed, so it includes them. The request and finishTest both
    // use this copy, and a config change during the run does not reach them.
    const TranslateConfig settings = surface_.config().translate;
    auto [source, target] = surface_.resolveTranslationLanguages(input, settings);
    // The earlier run is cancelled before the fields are reset, so that its late partials cannot
    // write into the new run.
    cancelTest();
    isTesting_ = true;
    testOutput_.reset();
    testStreamingText_.clear();
    testStreamingEngineName_ = testEngineLabel();
    testStreamingSourceCode_ = std::move(source);
    testStreamingTargetCode_ = std::move(target);
    testErrorMessage_.reset();
    testTTFTMs_.reset();
    testElapsedMs_.reset();
    const Scheduler::TimePoint start = surface_.scheduler().now();
    const CancellationToken token;
    // Lets cancelTest reach this run; the callbacks carry the same token.
    testToken_ = token;
    changed();
    const std::weak_ptr<bool> life = life_;
    // Comes last, so a callback finds the new run's fields in place however early it is called.
    surface_.translateForTest(
        input, settings,
        [this, life, token, start](const std::string& partial, const std::string& engineName) {
            if (const auto alive = life.lock(); alive && *alive) {
                applyTestPartial(partial, engineName, token, start);
            }
        },
        [this, life, token, start, settings, count = scalarCount(input)](const TranslationResult& result) {
            if (const auto alive = life.lock(); alive && *alive) {
                finishTest(result, token, start, settings, count);
            }
        },
        token);
}

void TranslatePageModel::applyTestPartial(const std::string& partial, const std::string& engineName,
                                          const CancellationToken& token, Scheduler::TimePoint start) {
    if (token.isCancelled()) {
        return;
    }
    // Empty partials do not count as first text, and later ones leave the time as it is.
    if (!testTTFTMs_ && !partial.empty()) {
        testTTFTMs_ = wholeMilliseconds(millisecondsSince(start));
    }
    // Replaces the text rather than appending, so each partial must hold everything translated so
    // far.
    testStreamingText_ = partial;
    // Without a name the label set at the start of the run stays.
    if (!engineName.empty()) {
        testStreamingEngineName_ = engineName;
    }
    changed();
}

void TranslatePageModel::finishTest(const TranslationResult& result, const CancellationToken& token,
                                    Scheduler::TimePoint start, const TranslateConfig& settings,
                                    std::int64_t charCount) {
    // Has to precede the reset below: after a cancel, testToken_ may already belong to a newer
    // run.
    if (token.isCancelled()) {
        return;
    }
    testToken_.reset();
    const double elapsed = millisecondsSince(start);
    const std::int64_t whole = wholeMilliseconds(elapsed);
    isTesting_ = false;
    // A failure also drops the partial text and the times, so the page shows the error without a
    // half-finished result.
    if (!result.output) {
        testOutput_.reset();
        testStreamingText_.clear();
        testTTFTMs_.reset();
        testElapsedMs_.reset();
        testErrorMessage_ = testErrorText(result.error);
        changed();
        return;
    }
    testOutput_ = *result.output;
    testStreamingText_ = result.output->translatedText;
    testErrorMessage_.reset();
    testElapsedMs_ = whole;
    // With no partial the whole text arrived at once, so the first-text time equals the total: 350
    // ms gives 350 for both.
    if (!testTTFTMs_) {
        testTTFTMs_ = whole;
    }
    // The engine is taken from the run's own settings, since another may have been selected
    // meanwhile. A cache hit does not count as streamed.
    const bool streamed = !result.output->cacheHit && settings.engine == TranslationEngine::openAICompatible;
    surface_.logTranslationDiagnostics(*result.output, charCount, testTTFTMs_, elapsed, streamed);
    changed();
}

std::string TranslatePageModel::testErrorText(const std::exception_ptr& error) const {
    // Rethrowing is the way to sort an exception_ptr by type. Cancellation is caught first so that
    // the general handler cannot take it. A null pointer or an exception of a foreign type ends at
    // the generic text below.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RequestCancelled&) {
        return text("翻译测试已取消。", "Translation test cancelled.");
    } catch (const std::exception&) {
        return userDescriptionOf(std::current_exception(), isChineseLanguage(surface_.config().language));
    } catch (...) {
    }
    return L("翻译失败", surface_.config().language);
}

std::optional<std::string> TranslatePageModel::openAIKeyHeldForOtherAddress() const {
    return surface_.apiKeyHeldForOtherAddress(KeyAccount::openAIAPIKey);
}

std::string TranslatePageModel::openAIKeyHeldLine() const {
    const std::optional<std::string> held = openAIKeyHeldForOtherAddress();
    // With no key held for another address the line is empty.
    if (!held) {
        return {};
    }
    const SurfaceTexts t(std::nullopt, surface_.config().language);
    return t.pair("已保存的翻译 API Key 属于 ", "The stored translation API key belongs to ") + *held +
           t.pair("，不会发往当前地址。若信任当前地址，可为它使用这个 Key。",
                  " and is not sent to the address set now. If you trust this address, use the key for it.");
}

std::string TranslatePageModel::confirmKeyAddressTitle() const {
    return SurfaceTexts(std::nullopt, surface_.config().language)
        .pair("为此地址使用已存的 Key", "Use the Stored Key Here");
}

void TranslatePageModel::confirmOpenAIKeyAddress() {
    // The outcome is not read: the held line is worked out from the surface on each call, so a
    // notification is enough after success and failure alike. The completion may outlive the
    // model, hence the life check.
    surface_.confirmAPIKeyAddress(KeyAccount::openAIAPIKey,
                                  [this, life = std::weak_ptr<bool>(life_)](const KeyOperationOutcome&) {
                                      if (const auto alive = life.lock(); alive && *alive) {
                                          changed();
                                      }
                                  });
}

}  // namespace glimmet
