/*
 * Turns one translation request into one POST to DeepL and the JSON reply into a
 * TranslationOutput. The work runs in translate, which checks the input and the key before
 * anything is sent, maps the language codes through the static tables, and then reads the reply in
 * stages. Failures leave as exceptions: RequestCancelled when the caller cancelled,
 * TranslationError for bad input, a missing key, an error status or an unusable reply. Nothing is
 * remembered between calls except the key store, the session and the endpoints given to the
 * constructor.
 */
#include "app/translation/DeepLProvider.h"

#include <map>
#include <nlohmann/json.hpp>

#include "app/chat/ChatFailureMessages.h"
#include "app/chat/ChatTransport.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/ServerText.h"
#include "app/chat/TranslationError.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

constexpr auto deepLRequestTimeout = std::chrono::seconds(20);

// Builds the key for the source and target tables: trimmed, lower case, "_" as "-", so " zh_CN "
// finds "zh-cn". Table keys must be written in that form or they can never match.
std::string normalisedDeepLCode(std::string_view code) {
    std::string normalised = unicode::toLower(unicode::trimWhitespaceAndNewlines(code));
    for (char& c : normalised) {
        if (c == '_') {
            c = '-';
        }
    }
    return normalised;
}

// Changes the bytes a to z and nothing else, so the result does not depend on the locale and
// multi-byte UTF-8 text passes through intact.
std::string upperASCII(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// "EN", "pt-BR", "zh-Hant": the shape of a code, so that no other server text passes for one and
// reaches the subtitle or the log.
bool looksLikeLanguageTag(std::string_view code) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isAlphanumeric = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); };
    std::size_t at = 0;
    while (at < code.size() && isLetter(code[at])) {
        ++at;
    }
    // The leading part must be two or three letters. "auto" has four and fails, and an empty
    // string stops here with none.
    if (at < 2 || at > 3) {
        return false;
    }
    int subtags = 0;
    while (at < code.size()) {
        // The counter moves on only when the separator is right, because of the short circuit.
        // "zh-Hant-TW" reaches two; a fourth subtag is refused.
        if ((code[at] != '-' && code[at] != '_') || ++subtags > 3) {
            return false;
        }
        // Steps over the separator first, so `start` is the subtag's first character. A trailing
        // hyphen as in "en-" then gives length 0 and fails below.
        const std::size_t start = ++at;
        while (at < code.size() && isAlphanumeric(code[at])) {
            ++at;
        }
        if (at - start < 1 || at - start > 8) {
            return false;
        }
    }
    return true;
}

// Turns a status outside 200 to 299 into an exception and never returns. The body may be anything:
// parsing without exceptions gives a discarded value for text that is not JSON, is_object() is
// false for it, and the message simply stays unset.
[[noreturn]] void raiseDeepLStatus(int status, const std::string& body) {
    std::optional<std::string> message;
    const nlohmann::json envelope = nlohmann::json::parse(body, nullptr, false);
    if (envelope.is_object() && envelope.contains("message") && envelope["message"].is_string()) {
        // Copied into a string of its own, since the temporary that get() returns is gone at the
        // end of this statement.
        const std::string trimmed(unicode::trimWhitespaceAndNewlines(envelope["message"].get<std::string>()));
        if (!trimmed.empty()) {
            message = trimmed;
        }
    }
    // These three statuses have fixed texts and ignore what the server wrote; its message is used
    // only for the statuses that reach the default branch.
    switch (status) {
        case 456:
            throw TranslationError::networkError(
                BilingualText{"DeepL 翻译字符额度已用尽（HTTP 456）。",
                              "The DeepL character quota is used up (HTTP 456)."});
        case 429:
            throw TranslationError::networkError(
                BilingualText{"DeepL 请求过于频繁（HTTP 429），请稍后重试。",
                              "Too many requests to DeepL (HTTP 429). Please try again later."});
        case 403:
            throw TranslationError::invalidResponse(
                BilingualText{"DeepL API Key 无效或 Free / Pro 接口配置不匹配（HTTP 403）。",
                              "The DeepL API key is not valid, or does not match the Free / Pro setting "
                              "(HTTP 403)."});
        default:
            break;
    }
    // The bracket stays open here because the two endings differ: "(HTTP 500)." without a server
    // message, "(HTTP 500): " and the message with one.
    const BilingualText lead =
        BilingualText{"DeepL 返回错误（HTTP ", "DeepL returned an error (HTTP "} + std::to_string(status);
    if (!message) {
        throw TranslationError::invalidResponse(lead + BilingualText{"）。", ")."});
    }
    // The server's text may echo the selection: the log gets its length only.
    const BilingualText close{"）：", "): "};
    throw TranslationError::invalidResponse(lead + close + *message,
                                            lead + close + ServerText::logForm(*message));
}

}  // namespace

// The session is held by reference and has to outlive the provider. A null key store is accepted;
// translate then reports a missing key.
DeepLProvider::DeepLProvider(std::shared_ptr<KeyStore> keys, HttpSession& session, DeepLEndpoints endpoints)
    : keys_(std::move(keys)), session_(session), endpoints_(std::move(endpoints)) {}

// Keeps the region or script where the table has one, and gives plain codes a default: "zh"
// becomes "ZH-HANS", "pt" becomes "PT-PT". A code outside the table is sent on in upper case, "nl"
// as "NL", so it is left to DeepL to accept or refuse it.
std::string DeepLProvider::targetCode(std::string_view code) {
    static const std::map<std::string, std::string> table = {
        {"zh-hans", "ZH-HANS"}, {"zh-cn", "ZH-HANS"}, {"zh-sg", "ZH-HANS"}, {"zh", "ZH-HANS"},
        {"zh-hant", "ZH-HANT"}, {"zh-tw", "ZH-HANT"}, {"zh-hk", "ZH-HANT"}, {"zh-mo", "ZH-HANT"},
        {"en", "EN"},           {"en-us", "EN-US"},   {"en-gb", "EN-GB"},   {"ja", "JA"},
        {"ko", "KO"},           {"fr", "FR"},         {"de", "DE"},         {"es", "ES"},
        {"it", "IT"},           {"pt", "PT-PT"},      {"pt-pt", "PT-PT"},   {"pt-br", "PT-BR"},
        {"ru", "RU"},           {"ar", "AR"},
    };
    const std::string normalised = normalisedDeepLCode(code);
    const auto found = table.find(normalised);
    return found == table.end() ? upperASCII(normalised) : found->second;
}

// Unlike targetCode, this drops regions and scripts ("en-GB" gives "EN", "zh-Hant" gives "ZH"). An
// unlisted code, "auto" included, gives no value, and translate then leaves the source out of the
// request.
std::optional<std::string> DeepLProvider::sourceCode(std::string_view code) {
    static const std::map<std::string, std::string> table = {
        {"zh", "ZH"},    {"zh-hans", "ZH"}, {"zh-hant", "ZH"}, {"zh-cn", "ZH"}, {"zh-tw", "ZH"},
        {"zh-hk", "ZH"}, {"zh-sg", "ZH"},   {"en", "EN"},      {"en-us", "EN"}, {"en-gb", "EN"},
        {"ja", "JA"},    {"ko", "KO"},      {"fr", "FR"},      {"de", "DE"},    {"es", "ES"},
        {"it", "IT"},    {"pt", "PT"},      {"pt-pt", "PT"},   {"pt-br", "PT"}, {"ru", "RU"},
        {"ar", "AR"},
    };
    const auto found = table.find(normalisedDeepLCode(code));
    return found == table.end() ? std::nullopt : std::optional(found->second);
}

// Maps DeepL's code back to the program's. A bare "ZH" does not tell the script, so the requested
// source settles it: "zh-Hant" in any letter case gives "zh-Hant", anything else "zh-Hans". Codes
// outside the table come back in lower case.
std::string DeepLProvider::languageCode(std::string_view deepLCode,
                                        const std::optional<std::string>& requestedSource) {
    static const std::map<std::string, std::string> table = {
        {"ZH-HANT", "zh-Hant"}, {"EN", "en"},    {"EN-US", "en"}, {"EN-GB", "en"}, {"JA", "ja"},
        {"KO", "ko"},           {"FR", "fr"},    {"DE", "de"},    {"ES", "es"},    {"IT", "it"},
        {"PT", "pt"},           {"PT-PT", "pt"}, {"PT-BR", "pt"}, {"RU", "ru"},    {"AR", "ar"},
    };
    const std::string upper = upperASCII(deepLCode);
    if (upper == "ZH" || upper == "ZH-HANS") {
        return requestedSource && unicode::toLower(*requestedSource) == "zh-hant" ? "zh-Hant" : "zh-Hans";
    }
    const auto found = table.find(upper);
    return found == table.end() ? unicode::toLower(deepLCode) : found->second;
}

TranslationOutput DeepLProvider::translate(const TranslationRequest& request) {
    return translate(request, CancellationToken());
}

// The text is checked before the key, so blank input is reported as such even when no key is
// stored. The call waits for the reply and either returns a finished translation or throws.
TranslationOutput DeepLProvider::translate(const TranslationRequest& request,
                                           const CancellationToken& cancellation) {
    const std::string text(unicode::trimWhitespaceAndNewlines(request.text));
    if (text.empty()) {
        throw TranslationError::emptyInput();
    }
    const std::optional<std::string> key = keys_ ? keys_->load(KeyAccount::deepLAPIKey) : std::nullopt;
    if (!key) {
        throw TranslationError::missingAPIKey("DeepL");
    }
    std::string target(unicode::trimWhitespaceAndNewlines(request.targetLanguageCode));
    // `target` stays in the program's own form, because it is also returned in the output; only
    // the request body carries the mapped code.
    if (target.empty()) {
        target = "zh-Hans";
    }
    const std::optional<std::string> source =
        request.sourceLanguageCode ? sourceCode(*request.sourceLanguageCode) : std::nullopt;
    const bool freePlan = request.config.deepLUseFreeAPI;

    // The text goes out as an array with one element, which is why only the first translation is
    // read from the reply.
    nlohmann::json body = {{"text", nlohmann::json::array({text})}, {"target_lang", targetCode(target)}};
    if (source) {
        body["source_lang"] = *source;
    }
    HttpRequest http;
    http.method = "POST";
    http.url = freePlan ? endpoints_.freePlan : endpoints_.paidPlan;
    http.headers = {{"Content-Type", "application/json"},
                    {"Accept", "application/json"},
                    {"Authorization", "DeepL-Auth-Key " + *key}};
    // The text has to be valid UTF-8 here, as dump() throws on malformed sequences.
    http.body = body.dump();
    http.idleTimeout = deepLRequestTimeout;
    // The key travels in a header: never hand it on to wherever a redirect points.
    http.maxRedirects = 0;

    auto result = session_.perform(http, cancellation);
    if (!result.ok()) {
        const HttpError& error = result.error();
        // Cancellation gets its own exception type, so that callers can tell it from a network
        // failure.
        if (error.kind == HttpErrorKind::cancelled) {
            throw RequestCancelled();
        }
        const auto url = URLComponents::parse(http.url);
        // raise() has to throw: the lines below read a response that a failed result does not
        // hold.
        networkErrorMessage(ChatClientProfile::translation, urlErrorFor(error, http.url), url).raise();
    }
    const HttpResponse& response = *result;
    const int status = response.head.statusCode;
    // The key is passed along so that it is removed from the body before any of the server's text
    // can enter an error message.
    if (status < 200 || status > 299) {
        raiseDeepLStatus(status, ServerText::withoutSecret(response.body, key));
    }
    const nlohmann::json decoded = nlohmann::json::parse(response.body, nullptr, false);
    if (!decoded.is_object() || !decoded.contains("translations") || !decoded["translations"].is_array()) {
        throw TranslationError::invalidResponse(BilingualText{
            "无法解析 DeepL 返回的翻译结果。", "Could not read the translation DeepL returned."});
    }
    const nlohmann::json& translations = decoded["translations"];
    // Each entry is checked although only the first is used, so one malformed entry rejects the
    // whole reply. The detected language may be missing or null, but not of another type. An empty
    // array passes this loop and gets its own message below.
    for (const auto& item : translations) {
        if (!item.is_object() || !item.contains("text") || !item["text"].is_string() ||
            (item.contains("detected_source_language") && !item["detected_source_language"].is_string() &&
             !item["detected_source_language"].is_null())) {
            throw TranslationError::invalidResponse(BilingualText{
                "无法解析 DeepL 返回的翻译结果。", "Could not read the translation DeepL returned."});
        }
    }
    if (translations.empty()) {
        throw TranslationError::invalidResponse(
            BilingualText{"DeepL 未返回译文内容。", "DeepL returned no translation."});
    }
    const nlohmann::json& first = translations.front();
    const std::string translated(unicode::trimWhitespaceAndNewlines(first["text"].get<std::string>()));
    if (translated.empty()) {
        throw TranslationError::invalidResponse(
            BilingualText{"DeepL 返回的译文为空。", "DeepL returned an empty translation."});
    }
    std::string detected;
    // A missing or null language becomes an empty string, which the tag check rejects, so both
    // take the same path as an unusable code.
    const std::string reported =
        first.contains("detected_source_language") && first["detected_source_language"].is_string()
            ? first["detected_source_language"].get<std::string>()
            : std::string();
    if (looksLikeLanguageTag(reported)) {
        detected = languageCode(reported, request.sourceLanguageCode);
    } else {
        // Without a usable answer (none, or not a language code): the caller's code, else "auto"
        // (the executor detects first).
        detected = request.sourceLanguageCode.value_or("auto");
    }
    return TranslationOutput{translated, detected, target, freePlan ? "DeepL Free" : "DeepL Pro", false};
}

}  // namespace glimmet
