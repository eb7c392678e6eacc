#include "app/ai/OpenAIChatClient.h"

#include <algorithm>
#include <cmath>

#include "app/ai/ModelListing.h"
#include "app/chat/AIChatError.h"
#include "app/chat/ChatFailureMessages.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/ServerText.h"
#include "app/chat/StreamWithFallbacks.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

constexpr double modelsRequestTimeout = 8;
constexpr double tagsRequestTimeout = 5;
constexpr int connectionTestTimeout = 15;

std::string trimmedOrDefault(std::string_view value, std::string_view fallback) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(value);
    return std::string(trimmed.empty() ? fallback : trimmed);
}

std::string withoutTrailingSlashesLowered(std::string_view text) {
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return unicode::toLower(text);
}

std::optional<std::string> storedKey(KeyStore* keys, KeyAccount account,
                                     OpenAIChatClient::KeyReading reading) {
    if (!keys) {
        return std::nullopt;
    }
    auto key = reading == OpenAIChatClient::KeyReading::wait ? keys->load(account)
                                                             : keys->cached(account).value_or(std::nullopt);
    if (key) {
        key = std::string(unicode::trimWhitespaceAndNewlines(*key));
    }
    return key && !key->empty() ? key : std::nullopt;
}

// One GET of a model list; throws what the transport throws for a failed exchange.
HttpResponse fetchList(const ChatTransport& transport, const URLComponents& url, bool local, bool plainHTTP,
                       const std::optional<std::string>& key, double timeoutSeconds,
                       const CancellationToken& cancellation) {
    ChatURLRequest request;
    request.url = url.string();
    request.method = "GET";
    request.timeoutSeconds = timeoutSeconds;
    request.headers.push_back({"Accept", "application/json"});
    if (local && plainHTTP) {
        request.headers.push_back({"Connection", "keep-alive"});
    }
    if (key) {
        request.headers.push_back({"Authorization", "Bearer " + *key});
    }
    HttpSession& session = transport.selectSession(url);
    return transport.performDataRequest(request, url, transport.raceFlag(local), session, cancellation);
}

}  // namespace

OpenAIChatClient::UptimeClock OpenAIChatClient::steadyUptime() {
    return [] { return std::chrono::steady_clock::now().time_since_epoch(); };
}

OpenAIChatClient::OpenAIChatClient(std::shared_ptr<KeyStore> keys, std::shared_ptr<HttpSession> customSession,
                                   LocalEndpoints::RaceEnvironment race)
    : keys_(std::move(keys)),
      transport_(ChatClientProfile::aiClient, std::move(customSession), std::move(race)) {}

ResolvedAIConfig OpenAIChatClient::resolveEffectiveConfig(const AIModelConfig& ai,
                                                          const TranslateConfig& translate, KeyStore* keys,
                                                          KeyReading reading) {
    ResolvedAIConfig result;
    result.temperature = std::isfinite(ai.temperature) ? std::clamp(ai.temperature, 0.0, 2.0) : 0.3;
    result.timeoutSeconds = static_cast<int>(std::clamp<std::int64_t>(ai.timeoutSeconds, 15, 180));

    const std::string translateBase =
        trimmedOrDefault(translate.openAIBaseURL, AIModelConfig::defaultBaseURL);
    const std::string translateModel = trimmedOrDefault(translate.openAIModel, AIModelConfig::defaultModel);
    const std::optional<std::string> translateKey = storedKey(keys, KeyAccount::openAIAPIKey, reading);
    const bool translateLocal = LocalEndpoints::isLocalOrLANBaseURL(translateBase);
    // A key goes only to the address it belongs to; `ownAddress` is the one the settings give
    // its account, which a key stored before keys had an address takes. The translation key
    // borrowed on the same host follows the translation endpoint's address.
    const auto keepKeyOnlyForItsAddress = [&](KeyAccount account, const std::string& ownAddress) {
        if (keys == nullptr || !result.apiKey) {
            return;
        }
        const KeyStore::KeyForAddress found =
            keys->keyFor(account, ownAddress, ownAddress, reading == KeyReading::cachedOnly);
        if (found.heldForOrigin) {
            result.apiKey.reset();
            result.keyHeldForOrigin = found.heldForOrigin;
        }
    };
    const auto useTranslation = [&](std::optional<std::string> key) {
        result.baseURL = translateBase;
        result.model = translateModel;
        result.apiKey = std::move(key);
        result.isUsingTranslateFallback = true;
        result.isLocalOrLAN = translateLocal;
        keepKeyOnlyForItsAddress(KeyAccount::openAIAPIKey, translateBase);
        return result;
    };
    if (ai.useTranslateOpenAIConfig) {
        return useTranslation(translateKey);
    }

    const std::optional<std::string> aiKey = storedKey(keys, KeyAccount::aiAPIKey, reading);
    const std::string_view aiBaseTrimmed = unicode::trimWhitespaceAndNewlines(ai.baseURL);
    const bool baseIsDefault =
        aiBaseTrimmed.empty() || withoutTrailingSlashesLowered(aiBaseTrimmed) ==
                                     withoutTrailingSlashesLowered(AIModelConfig::defaultBaseURL);
    const std::string_view aiModelTrimmed = unicode::trimWhitespaceAndNewlines(ai.model);
    const bool modelIsCustom = !aiModelTrimmed.empty() && aiModelTrimmed != AIModelConfig::defaultModel;
    if (!aiKey && baseIsDefault && !modelIsCustom) {
        if (translateKey) {
            return useTranslation(translateKey);
        }
        if (translateLocal) {
            return useTranslation(std::nullopt);
        }
    }

    result.baseURL = trimmedOrDefault(ai.baseURL, AIModelConfig::defaultBaseURL);
    result.model = trimmedOrDefault(ai.model, AIModelConfig::defaultModel);
    const bool aiLocal = LocalEndpoints::isLocalOrLANBaseURL(result.baseURL);
    result.isLocalOrLAN = aiLocal;
    if (aiKey) {
        result.apiKey = aiKey;
        keepKeyOnlyForItsAddress(KeyAccount::aiAPIKey, result.baseURL);
    } else if (!aiLocal && translateKey) {
        const auto aiHost = LocalEndpoints::normalizedHost(result.baseURL);
        const auto translateHost = LocalEndpoints::normalizedHost(translateBase);
        if (aiHost && translateHost && *aiHost == *translateHost) {
            result.apiKey = translateKey;
            result.isUsingTranslateFallback = true;
            keepKeyOnlyForItsAddress(KeyAccount::openAIAPIKey, translateBase);
        }
    }
    return result;
}

ResolvedAIConfig OpenAIChatClient::resolveEffectiveConfig(const AIModelConfig& ai,
                                                          const TranslateConfig& translate) const {
    return resolveEffectiveConfig(ai, translate, keys_.get());
}

ResolvedAIConfig OpenAIChatClient::resolveWithoutWaiting(const AIModelConfig& ai,
                                                         const TranslateConfig& translate) const {
    return resolveEffectiveConfig(ai, translate, keys_.get(), KeyReading::cachedOnly);
}

ChatCompletionOutput OpenAIChatClient::complete(std::string_view systemPrompt, std::string_view userText,
                                                const ResolvedAIConfig& resolved,
                                                const CancellationToken& cancellation) const {
    const PreparedChatRequest prepared = prepareChatRequest(systemPrompt, userText, resolved);
    return transport_.sendNonStreamingRequest(prepared, true, cancellation);
}

ChatCompletionOutput OpenAIChatClient::completeStreaming(std::string_view systemPrompt,
                                                         std::string_view userText,
                                                         const ResolvedAIConfig& resolved,
                                                         const PartialTextCallback& onPartial,
                                                         const CancellationToken& cancellation) const {
    const PreparedChatRequest prepared = prepareChatRequest(systemPrompt, userText, resolved);
    return streamWithFallbacks(transport_, prepared, onPartial, cancellation);
}

void OpenAIChatClient::warmupConnection(std::string_view baseURL) const {
    transport_.warmupConnection(baseURL);
}

int OpenAIChatClient::latencyMilliseconds(std::chrono::nanoseconds elapsed) {
    const auto nanoseconds = elapsed.count();
    if (nanoseconds < 1'000'000) {
        return 1;
    }
    return static_cast<int>(nanoseconds / 1'000'000);
}

ConnectionTestResult OpenAIChatClient::testConnection(const AIModelConfig& ai,
                                                      const TranslateConfig& translate,
                                                      const CancellationToken& cancellation,
                                                      const UptimeClock& clock) const {
    ResolvedAIConfig resolved = resolveEffectiveConfig(ai, translate);
    resolved.timeoutSeconds = connectionTestTimeout;
    const auto start = clock();
    try {
        const PreparedChatRequest prepared = prepareChatRequest("Reply with OK.", "ping", resolved);
        const ChatCompletionOutput output = transport_.sendNonStreamingRequest(prepared, true, cancellation);
        const auto end = clock();
        return ConnectionTestResult{
            ConnectionTestResult::Success{output.modelDisplayName, latencyMilliseconds(end - start)},
            nullptr};
    } catch (...) {
        return ConnectionTestResult{std::nullopt, std::current_exception()};
    }
}

ModelListResult OpenAIChatClient::fetchAvailableModels(const AIModelConfig& ai,
                                                       const TranslateConfig& translate,
                                                       const CancellationToken& cancellation) const {
    const ResolvedAIConfig resolved = resolveEffectiveConfig(ai, translate);
    URLComponents url;
    try {
        url = ModelListing::modelsEndpoint(resolved.baseURL);
    } catch (...) {
        return ModelListResult{{}, std::current_exception()};
    }
    if (resolved.keyHeldForOrigin) {
        return ModelListResult{{},
                               std::make_exception_ptr(AIChatError::keyForOtherAddress(
                                   *resolved.keyHeldForOrigin, resolved.baseURL))};
    }
    const bool local = url.host && LocalEndpoints::isDirectLocalHost(*url.host);
    const bool plainHTTP = url.scheme && unicode::toLower(*url.scheme) == "http";
    std::optional<std::string> key;
    if (resolved.apiKey) {
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*resolved.apiKey);
        if (!trimmed.empty()) {
            key = std::string(trimmed);
        }
    }
    if (!key && LocalEndpoints::requiresAPIKey(url.string(), LocalEndpoints::aiClientCloudAPIHosts())) {
        return ModelListResult{{}, std::make_exception_ptr(AIChatError::missingAPIKey())};
    }

    std::exception_ptr firstError;
    try {
        const HttpResponse response =
            fetchList(transport_, url, local, plainHTTP, key, modelsRequestTimeout, cancellation);
        const int status = response.head.statusCode;
        if (status <= 0) {
            throw AIChatError::invalidResponse("未收到有效的 HTTP 响应。");
        }
        if (status < 200 || status > 299) {
            httpErrorMessage(ChatClientProfile::aiClient, status,
                             ServerText::withoutSecret(response.body, key), key.has_value())
                .raise();
        }
        std::vector<std::string> ids = ModelListing::modelIDs(response.body);
        if (ids.empty()) {
            throw AIChatError::invalidResponse("该接口未返回任何可用模型。");
        }
        return ModelListResult{std::move(ids), nullptr};
    } catch (const RequestCancelled&) {
        return ModelListResult{{}, std::current_exception()};
    } catch (...) {
        firstError = std::current_exception();
    }
    if (!local) {
        return ModelListResult{{}, firstError};
    }
    const auto tagsURL = ModelListing::ollamaTagsURL(url.string());
    if (!tagsURL) {
        return ModelListResult{{}, firstError};
    }
    try {
        // The tag list never carries the key: a local server has no use for it.
        const HttpResponse response =
            fetchList(transport_, *tagsURL, local, plainHTTP, std::nullopt, tagsRequestTimeout, cancellation);
        const int status = response.head.statusCode;
        if (status >= 200 && status <= 299) {
            std::vector<std::string> ids = ModelListing::modelIDs(response.body);
            if (!ids.empty()) {
                return ModelListResult{std::move(ids), nullptr};
            }
        }
    } catch (...) {
        // The fall-back's own failure is never reported.
    }
    return ModelListResult{{}, firstError};
}

}  // namespace glimmet
