#include "app/models/TranslatePageModel.h"

#include <algorithm>
#include <cmath>

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "app/keys/KeychainError.h"
#include "app/translation/LanguageDetector.h"
#include "app/ui/Localization.h"
#include "core/config/AIModelConfig.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

std::string translatePageTrimmed(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Every character of the text, not its bytes.
std::int64_t scalarCount(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

const std::array<TranslatePageModel::Preset, 3>& TranslatePageModel::presets() {
    static const std::array<Preset, 3> all{{
        {"OpenAI", AIModelConfig::defaultBaseURL, "gpt-4o-mini"},
        {"DeepSeek", "https://api.deepseek.com/v1", "deepseek-chat"},
        {"Ollama", "http://127.0.0.1:11434/v1", "qwen2.5:7b"},
    }};
    return all;
}

std::string TranslatePageModel::defaultBaseURL() {
    return std::string(AIModelConfig::defaultBaseURL);
}

std::vector<TranslatePageModel::LanguageOption> TranslatePageModel::languageOptions(std::string_view code) {
    std::vector<LanguageOption> options;
    bool listed = false;
    const std::string trimmed = translatePageTrimmed(code);
    for (const auto& language : LanguageDetector::supportedTargetLanguages) {
        options.push_back({std::string(language.code), std::string(language.name)});
        listed = listed || language.code == trimmed;
    }
    if (!trimmed.empty() && !listed) {
        options.push_back({trimmed, LanguageDetector::displayName(trimmed)});
    }
    return options;
}

std::int64_t TranslatePageModel::wholeMilliseconds(double milliseconds) {
    return std::max<std::int64_t>(0, std::llround(milliseconds));
}

TranslatePageModel::TranslatePageModel(ControlSurface& surface) : surface_(surface) {
    hasOpenAIKey_ = surface_.apiKeyLocation(KeyAccount::openAIAPIKey) != KeyLocation::none;
    hasDeepLKey_ = surface_.apiKeyLocation(KeyAccount::deepLAPIKey) != KeyLocation::none;
}

TranslatePageModel::~TranslatePageModel() {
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
    const TranslateConfig& translate = surface_.config().translate;
    baseURLDraft_ = translate.openAIBaseURL;
    modelDraft_ = translate.openAIModel;
    seenBaseURL_ = translate.openAIBaseURL;
    seenModel_ = translate.openAIModel;
    refreshKeyPresence();
    surface_.warmupTranslationConnection(translate);
    changed();
}

void TranslatePageModel::disappear() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    commitOpenAIDrafts(true);
    saveDraftCall_.reset();
    cancelTest();
}

void TranslatePageModel::settingsChanged() {
    const TranslateConfig& translate = surface_.config().translate;
    bool any = false;
    if (translate.openAIBaseURL != seenBaseURL_) {
        seenBaseURL_ = translate.openAIBaseURL;
        if (focusedField_ != TranslateInputField::openAIBaseURL && baseURLDraft_ != seenBaseURL_) {
            baseURLDraft_ = seenBaseURL_;
            any = true;
        }
    }
    if (translate.openAIModel != seenModel_) {
        seenModel_ = translate.openAIModel;
        if (focusedField_ != TranslateInputField::openAIModel && modelDraft_ != seenModel_) {
            modelDraft_ = seenModel_;
            any = true;
        }
    }
    if (any) {
        changed();
    }
}

void TranslatePageModel::setFocusedField(std::optional<TranslateInputField> field) {
    if (field == focusedField_) {
        return;
    }
    const auto previous = focusedField_;
    focusedField_ = field;
    if (previous == TranslateInputField::openAIBaseURL || previous == TranslateInputField::openAIModel) {
        commitOpenAIDrafts(true);
    }
}

void TranslatePageModel::selectEngine(TranslationEngine chosen) {
    keychainStatusMessage_.reset();
    keychainStatusIsError_ = false;
    surface_.updateConfig([chosen](AppConfig& config) { config.translate.engine = chosen; });
    refreshKeyPresence();
    if (chosen == TranslationEngine::openAICompatible) {
        surface_.warmupTranslationConnection(surface_.config().translate);
    }
    changed();
}

EngineKeyStatus TranslatePageModel::keyStatus(TranslationEngine card) const {
    if (card == TranslationEngine::apple) {
        return EngineKeyStatus::none;
    }
    const bool hasKey = card == TranslationEngine::openAICompatible ? hasOpenAIKey_ : hasDeepLKey_;
    if (hasKey) {
        return EngineKeyStatus::saved;
    }
    if (card == TranslationEngine::openAICompatible && isEndpointLocalOrLAN()) {
        return EngineKeyStatus::lanDirect;
    }
    return card == engine() ? EngineKeyStatus::missingSelected : EngineKeyStatus::missingIdle;
}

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

void TranslatePageModel::editBaseURLDraft(std::string text) {
    baseURLDraft_ = std::move(text);
    scheduleDraftSave();
    changed();
}

void TranslatePageModel::editModelDraft(std::string text) {
    modelDraft_ = std::move(text);
    scheduleDraftSave();
    changed();
}

void TranslatePageModel::scheduleDraftSave() {
    saveDraftCall_ = surface_.scheduler().schedule(draftSaveDelay, [this, life = std::weak_ptr<bool>(life_)] {
        if (const auto alive = life.lock(); alive && *alive) {
            commitOpenAIDrafts(false);
        }
    });
}

void TranslatePageModel::commitOpenAIDrafts(bool fillDefaults) {
    saveDraftCall_.reset();
    const TranslateConfig& current = surface_.config().translate;
    std::string baseURL = translatePageTrimmed(baseURLDraft_);
    std::string model = translatePageTrimmed(modelDraft_);
    bool draftsChanged = false;
    if (baseURL.empty()) {
        if (fillDefaults) {
            baseURLDraft_ = baseURL = defaultBaseURL();
            draftsChanged = true;
        } else {
            baseURL = current.openAIBaseURL;
        }
    }
    if (model.empty()) {
        if (fillDefaults) {
            modelDraft_ = model = std::string(defaultModel);
            draftsChanged = true;
        } else {
            model = current.openAIModel;
        }
    }
    if (baseURL != current.openAIBaseURL || model != current.openAIModel) {
        surface_.updateConfig([&baseURL, &model](AppConfig& config) {
            config.translate.openAIBaseURL = baseURL;
            config.translate.openAIModel = model;
        });
        surface_.clearTranslationCache();
        surface_.warmupTranslationConnection(surface_.config().translate);
    }
    if (draftsChanged) {
        changed();
    }
}

void TranslatePageModel::applyEndpointPreset(std::string_view baseURL, std::string_view model) {
    baseURLDraft_ = std::string(baseURL);
    modelDraft_ = std::string(model);
    commitOpenAIDrafts(true);
    changed();
}

bool TranslatePageModel::isPresetSelected(const Preset& preset) const {
    return lowerAscii(translatePageTrimmed(baseURLDraft_)) == lowerAscii(std::string(preset.baseURL));
}

bool TranslatePageModel::isEndpointLocalOrLAN() const {
    std::string baseURL = translatePageTrimmed(baseURLDraft_);
    if (baseURL.empty()) {
        baseURL = surface_.config().translate.openAIBaseURL;
    }
    return LocalEndpoints::isLocalOrLANBaseURL(baseURL);
}

const std::string& TranslatePageModel::keyDraft(KeyAccount account) const {
    return account == KeyAccount::deepLAPIKey ? deepLKeyDraft_ : openAIKeyDraft_;
}

void TranslatePageModel::setKeyDraft(KeyAccount account, std::string text) {
    (account == KeyAccount::deepLAPIKey ? deepLKeyDraft_ : openAIKeyDraft_) = std::move(text);
    changed();
}

bool TranslatePageModel::canSaveKey(KeyAccount account) const {
    return !unicode::trimWhitespaceAndNewlines(keyDraft(account)).empty();
}

bool TranslatePageModel::keysInKeyring() const {
    return surface_.keyringUsable();
}

bool TranslatePageModel::saveKey(std::string_view typed, KeyAccount account) {
    const std::string key = translatePageTrimmed(typed);
    if (key.empty()) {
        return true;
    }
    try {
        surface_.saveAPIKey(key, account);
    } catch (const std::exception& error) {
        keychainStatusIsError_ = true;
        keychainStatusMessage_ = error.what();
        changed();
        return false;
    }
    (account == KeyAccount::deepLAPIKey ? deepLKeyDraft_ : openAIKeyDraft_).clear();
    refreshKeyPresence();
    surface_.clearTranslationCache();
    keychainStatusIsError_ = false;
    // Said plainly when the key had to go to the private file instead of a keyring.
    keychainStatusMessage_ = L(keysInKeyring() ? "已安全存入钥匙串" : "已存入私有文件（系统钥匙环不可用）",
                               surface_.config().language);
    surface_.showNotice(*keychainStatusMessage_);
    changed();
    return true;
}

void TranslatePageModel::clearKey(KeyAccount account) {
    try {
        surface_.removeAPIKey(account);
    } catch (const std::exception& error) {
        keychainStatusIsError_ = true;
        keychainStatusMessage_ = error.what();
        changed();
        return;
    }
    (account == KeyAccount::deepLAPIKey ? deepLKeyDraft_ : openAIKeyDraft_).clear();
    refreshKeyPresence();
    surface_.clearTranslationCache();
    keychainStatusIsError_ = false;
    keychainStatusMessage_ = L("密钥已清除", surface_.config().language);
    surface_.showNotice(*keychainStatusMessage_);
    changed();
}

void TranslatePageModel::refreshKeyPresence() {
    hasOpenAIKey_ = surface_.apiKeyLocation(KeyAccount::openAIAPIKey) != KeyLocation::none;
    hasDeepLKey_ = surface_.apiKeyLocation(KeyAccount::deepLAPIKey) != KeyLocation::none;
}

void TranslatePageModel::setTestInput(std::string text) {
    testInput_ = std::move(text);
    changed();
}

bool TranslatePageModel::canRunTest() const {
    return !isTesting_ && !unicode::trimWhitespaceAndNewlines(testInput_).empty();
}

void TranslatePageModel::swapTestSample() {
    testInput_ = std::string(unicode::trimWhitespaceAndNewlines(testInput_) == englishSample ? chineseSample
                                                                                             : englishSample);
    changed();
}

void TranslatePageModel::clearTranslationCache() {
    surface_.clearTranslationCache();
    surface_.showNotice(text("已清空翻译缓存", "Translation cache cleared"));
}

std::string TranslatePageModel::testEngineLabel() const {
    const TranslateConfig& translate = surface_.config().translate;
    switch (translate.engine) {
        case TranslationEngine::apple:
            return "Apple Translation";
        case TranslationEngine::openAICompatible: {
            std::string model = translatePageTrimmed(modelDraft_);
            return model.empty() ? "OpenAI" : model;
        }
        case TranslationEngine::deepL:
            return translate.deepLUseFreeAPI ? "DeepL Free" : "DeepL Pro";
    }
    return {};
}

std::optional<std::string> TranslatePageModel::testTimingText() const {
    if (isTesting_) {
        if (!testTTFTMs_) {
            return std::nullopt;
        }
        const std::string first = std::to_string(*testTTFTMs_);
        return text("首字 " + first + " ms · 流式输出中…", "TTFT " + first + " ms · Streaming…");
    }
    if (!testElapsedMs_) {
        return std::nullopt;
    }
    const std::string first = std::to_string(testTTFTMs_.value_or(*testElapsedMs_));
    const std::string total = std::to_string(*testElapsedMs_);
    return text("首字 " + first + " ms · 总计 " + total + " ms",
                "TTFT " + first + " ms · Total " + total + " ms");
}

void TranslatePageModel::cancelTest() {
    if (testToken_) {
        testToken_->cancel();
        testToken_.reset();
    }
}

double TranslatePageModel::millisecondsSince(Scheduler::TimePoint start) const {
    return std::chrono::duration<double, std::milli>(surface_.scheduler().now() - start).count();
}

void TranslatePageModel::runTranslationTest() {
    const std::string input = translatePageTrimmed(testInput_);
    if (input.empty()) {
        return;
    }
    commitOpenAIDrafts(true);
    if (!translatePageTrimmed(openAIKeyDraft_).empty() &&
        !saveKey(openAIKeyDraft_, KeyAccount::openAIAPIKey) &&
        engine() == TranslationEngine::openAICompatible) {
        return;
    }
    if (!translatePageTrimmed(deepLKeyDraft_).empty() && !saveKey(deepLKeyDraft_, KeyAccount::deepLAPIKey) &&
        engine() == TranslationEngine::deepL) {
        return;
    }
    const TranslateConfig settings = surface_.config().translate;
    auto [source, target] = surface_.resolveTranslationLanguages(input, settings);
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
    testToken_ = token;
    changed();
    const std::weak_ptr<bool> life = life_;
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
    if (!testTTFTMs_ && !partial.empty()) {
        testTTFTMs_ = wholeMilliseconds(millisecondsSince(start));
    }
    testStreamingText_ = partial;
    if (!engineName.empty()) {
        testStreamingEngineName_ = engineName;
    }
    changed();
}

void TranslatePageModel::finishTest(const TranslationResult& result, const CancellationToken& token,
                                    Scheduler::TimePoint start, const TranslateConfig& settings,
                                    std::int64_t charCount) {
    if (token.isCancelled()) {
        return;
    }
    testToken_.reset();
    const double elapsed = millisecondsSince(start);
    const std::int64_t whole = wholeMilliseconds(elapsed);
    isTesting_ = false;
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
    if (!testTTFTMs_) {
        testTTFTMs_ = whole;
    }
    const bool streamed = !result.output->cacheHit && settings.engine == TranslationEngine::openAICompatible;
    surface_.logTranslationDiagnostics(*result.output, charCount, testTTFTMs_, elapsed, streamed);
    changed();
}

std::string TranslatePageModel::testErrorText(const std::exception_ptr& error) const {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RequestCancelled&) {
        return text("翻译测试已取消。", "Translation test cancelled.");
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
    }
    return L("翻译失败", surface_.config().language);
}

}  // namespace glimmet
