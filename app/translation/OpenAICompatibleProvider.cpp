/*
 * Turns a translation request into a chat-completions call and hands it to the transport. Blocking
 * and streaming calls both go through prepareTranslation first, so a request that cannot be
 * prepared throws before the transport sees it. Preparation settles the endpoint early because the
 * key lookup, the local-host flag and the key requirement all depend on it. Warming up a
 * connection skips preparation and applies a key check of its own.
 */
#include "app/translation/OpenAICompatibleProvider.h"

#include "app/chat/ChatWireFormat.h"
#include "app/chat/StreamWithFallbacks.h"
#include "app/chat/TranslationError.h"
#include "app/translation/LanguageDetector.h"
#include "core/config/AIModelConfig.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

constexpr std::string_view openAIDefaultModel = "gpt-4o-mini";
constexpr std::string_view openAIDefaultTarget = "zh-Hans";

}  // namespace

OpenAICompatibleProvider::OpenAICompatibleProvider(std::shared_ptr<KeyStore> keys,
                                                   std::shared_ptr<HttpSession> customSession,
                                                   LocalEndpoints::RaceEnvironment race)
    : keys_(std::move(keys)),
      transport_(ChatClientProfile::translation, std::move(customSession), std::move(race)) {}

PreparedTranslation OpenAICompatibleProvider::prepareTranslation(const TranslationRequest& request) const {
    PreparedTranslation prepared;
    // Trimming comes before the emptiness test, so a text of only spaces or newlines is refused
    // before the endpoint or key is looked at.
    prepared.trimmedText = std::string(unicode::trimWhitespaceAndNewlines(request.text));
    if (prepared.trimmedText.empty()) {
        throw TranslationError::emptyInput();
    }
    prepared.endpointURL =
        chatCompletionsEndpoint(ChatClientProfile::translation, request.config.openAIBaseURL);
    const auto& host = prepared.endpointURL.host;
    prepared.isDirectLocal = host && !host->empty() && LocalEndpoints::isDirectLocalHost(*host);
    // The scheme is lower-cased first, so "HTTP" counts as plain too; a missing scheme gives
    // false.
    prepared.isPlainHTTP =
        prepared.endpointURL.scheme && unicode::toLower(*prepared.endpointURL.scheme) == "http";
    if (keys_) {
        // The key goes only to the address it belongs to; neither it nor the text goes elsewhere.
        const std::string address = prepared.endpointURL.string();
        KeyStore::KeyForAddress found = keys_->keyFor(KeyAccount::openAIAPIKey, address, address);
        // A key held for another address ends the request even if this endpoint would work without
        // one.
        if (found.heldForOrigin) {
            throw TranslationError::keyForOtherAddress(*found.heldForOrigin, address);
        }
        prepared.apiKey = std::move(found.key);
    }
    // A missing key is an error only where requiresAPIKey says so; otherwise the request goes on
    // with apiKey unset, as it also does without a key store.
    if (!prepared.apiKey && LocalEndpoints::requiresAPIKey(prepared.endpointURL.string(),
                                                           LocalEndpoints::translationCloudAPIHosts())) {
        throw TranslationError::missingAPIKey(BilingualText{"OpenAI 兼容", "OpenAI-compatible"});
    }
    prepared.model = std::string(unicode::trimWhitespaceAndNewlines(request.config.openAIModel));
    if (prepared.model.empty()) {
        prepared.model = std::string(openAIDefaultModel);
    }
    prepared.effectiveTarget = std::string(unicode::trimWhitespaceAndNewlines(request.targetLanguageCode));
    // A blank target becomes "zh-Hans" here, before the name lookup, so the prompt is not built
    // from an empty code.
    if (prepared.effectiveTarget.empty()) {
        prepared.effectiveTarget = std::string(openAIDefaultTarget);
    }
    prepared.targetEnglishName = LanguageDetector::englishName(prepared.effectiveTarget);
    // The executor detects before it calls; without a source the model works it out itself.
    prepared.detectedSource = request.sourceLanguageCode.value_or("auto");
    // Only the target is named in the prompt; detectedSource, which may be "auto", travels in its
    // own field.
    prepared.systemPrompt = "Translate to " + prepared.targetEnglishName + ". Output ONLY the translation.";
    return prepared;
}

// The token made here is held by no caller, so this overload cannot be cancelled from outside.
TranslationOutput OpenAICompatibleProvider::translate(const TranslationRequest& request) {
    return translate(request, CancellationToken());
}

TranslationOutput OpenAICompatibleProvider::translate(const TranslationRequest& request,
                                                      const CancellationToken& cancellation) {
    return transport_.sendNonStreamingRequest(prepareTranslation(request), true, cancellation);
}

TranslationOutput OpenAICompatibleProvider::translateStreaming(const TranslationRequest& request,
                                                               const PartialTextCallback& onPartial,
                                                               const CancellationToken& cancellation) {
    // Prepared once, so whatever attempts follow start from the same endpoint, key and prompt.
    const PreparedTranslation prepared = prepareTranslation(request);
    return streamWithFallbacks(transport_, prepared, onPartial, cancellation);
}

void OpenAICompatibleProvider::warmupConnection(const std::string& baseURL,
                                                const CancellationToken& cancellation) {
    // A server elsewhere hears nothing from this machine before the user gave it a key, nor any
    // server while the stored key belongs to another address.
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(baseURL);
    // A blank base URL is looked up under the default address, so the key store is not asked about
    // an empty one.
    const std::string address(trimmed.empty() ? AIModelConfig::defaultBaseURL : trimmed);
    const KeyStore::KeyForAddress key =
        keys_ ? keys_->keyFor(KeyAccount::openAIAPIKey, address, address) : KeyStore::KeyForAddress{};
    // A key held elsewhere stops even a local server. With no key at all, including when there is
    // no key store, only a local or LAN address is warmed up.
    if (key.heldForOrigin || (!key.key && !LocalEndpoints::isLocalOrLANBaseURL(baseURL))) {
        return;
    }
    transport_.warmupConnection(baseURL, cancellation);
}

}  // namespace glimmet
