/*
 * Turns prepared requests into the headers and JSON of a chat-completions call, and a whole reply
 * back into answer text. Both makeChatURLRequest overloads fill a RequestContent, so makeRequest
 * holds the wire rules once for both profiles. Reading decodes the body, picks the text, strips
 * think blocks and falls back to reasoning text before giving up with a profile message. The
 * predicates at the end sort failures by URLError code. No mutable state is kept between calls.
 */
#include "app/chat/ChatWireFormat.h"

#include <nlohmann/json.hpp>

#include "app/chat/ChatCompletionTypes.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/ServerText.h"
#include "app/chat/ThinkTagFilter.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

constexpr double translationTemperature = 0.1;
constexpr double translationTimeoutSeconds = 20;
constexpr std::size_t snippetLength = 160;

// Callers pass logDetail when the detail quotes server text, so that the log gets its own form of
// it; for the fixed profile texts it stays absent.
[[noreturn]] void fail(ChatClientProfile profile, BilingualText detail,
                       std::optional<BilingualText> logDetail = std::nullopt) {
    ChatFailure{profile, ChatFailure::Kind::invalidResponse, std::move(detail), std::move(logDetail)}.raise();
}

// Mostly references into the prepared request, so it must not outlive the makeRequest call it is
// built for. The system message is held by value because the AI client's overload creates that
// optional on the spot.
struct RequestContent {
    const URLComponents& endpointURL;
    bool isDirectLocal;
    bool isPlainHTTP;
    const std::string& model;
    const std::optional<std::string>& apiKey;
    std::optional<std::string> systemMessage;
    const std::string& userMessage;
    double temperature;
    double timeoutSeconds;
};

ChatURLRequest makeRequest(const RequestContent& content, bool stream, bool includeTemperature) {
    ChatURLRequest request;
    request.url = content.endpointURL.string();
    request.timeoutSeconds = content.timeoutSeconds;
    request.headers.emplace_back("Content-Type", "application/json");
    if (stream) {
        request.headers.emplace_back("Accept", "text/event-stream");
        request.headers.emplace_back("Cache-Control", "no-cache");
    } else {
        request.headers.emplace_back("Accept", "application/json");
    }
    if (content.isDirectLocal && content.isPlainHTTP) {
        request.headers.emplace_back("Connection", "keep-alive");
    }
    // An empty key counts as none, so keyless servers get no Authorization header at all.
    if (content.apiKey && !content.apiKey->empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + *content.apiKey);
    }

    // ordered_json writes keys as inserted: model, messages, then stream and temperature if
    // present.
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    if (content.systemMessage) {
        // The nested braces become a JSON object because each inner list is a pair starting with a
        // string. Breaking that shape would silently produce an array.
        messages.push_back({{"role", "system"}, {"content", *content.systemMessage}});
    }
    messages.push_back({{"role", "user"}, {"content", content.userMessage}});
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = content.model;
    body["messages"] = std::move(messages);
    if (stream) {
        body["stream"] = true;
    }
    // The field is left out entirely, not set to null; the retry in ChatTransport::exchange
    // depends on that for servers that reject it.
    if (includeTemperature) {
        body["temperature"] = content.temperature;
    }
    // Invalid UTF-8 becomes U+FFFD instead of failing the request.
    request.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return request;
}

}  // namespace

// With duplicate names the first one in sending order wins.
std::optional<std::string> ChatURLRequest::header(std::string_view name) const {
    const std::string wanted = utf8::asciiLowercased(name);
    for (const auto& [key, value] : headers) {
        if (utf8::asciiLowercased(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

URLComponents chatCompletionsEndpoint(ChatClientProfile profile, std::string_view baseURL) {
    const ChatProfileTexts& texts = chatProfileTexts(profile);
    if (!utf8::isValid(baseURL)) {
        fail(profile, texts.invalidBaseURL.text());
    }
    std::string_view base = unicode::trimWhitespaceAndNewlines(baseURL);
    // Tested after trimming, so a field holding only spaces also means the default.
    if (base.empty()) {
        base = texts.defaultBaseURL;
    }
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    std::optional<URLComponents> url = URLComponents::parse(base);
    if (!url || !url->scheme) {
        fail(profile, texts.invalidBaseURL.text());
    }
    const std::string scheme = utf8::asciiLowercased(*url->scheme);
    if ((scheme != "http" && scheme != "https") || !url->host || url->host->empty()) {
        fail(profile, texts.invalidBaseURL.text());
    }
    std::string path = url->path;
    while (path.ends_with('/')) {
        path.pop_back();
    }
    if (utf8::asciiLowercased(path).ends_with("/chat/completions")) {
        // kept as typed, letter case too
    } else if (!path.empty()) {
        path += "/chat/completions";
    } else {
        path = "/v1/chat/completions";
    }
    url->path = std::move(path);
    return *url;
}

ChatURLRequest makeChatURLRequest(const PreparedTranslation& prepared, bool stream, bool includeTemperature) {
    return makeRequest(
        {
            .endpointURL = prepared.endpointURL,
            .isDirectLocal = prepared.isDirectLocal,
            .isPlainHTTP = prepared.isPlainHTTP,
            .model = prepared.model,
            .apiKey = prepared.apiKey,
            .systemMessage = prepared.systemPrompt,
            .userMessage = prepared.trimmedText,
            .temperature = translationTemperature,
            .timeoutSeconds = translationTimeoutSeconds,
        },
        stream, includeTemperature);
}

// An empty prompt becomes an absent optional, which makes makeRequest skip the system message
// instead of sending a blank one.
ChatURLRequest makeChatURLRequest(const PreparedChatRequest& prepared, bool stream, bool includeTemperature) {
    return makeRequest(
        {
            .endpointURL = prepared.endpointURL,
            .isDirectLocal = prepared.isDirectLocal,
            .isPlainHTTP = prepared.isPlainHTTP,
            .model = prepared.model,
            .apiKey = prepared.apiKey,
            .systemMessage = prepared.systemPrompt.empty()
                                 ? std::nullopt
                                 : std::optional<std::string>(prepared.systemPrompt),
            .userMessage = prepared.userText,
            .temperature = prepared.temperature,
            .timeoutSeconds = prepared.timeoutInterval,
        },
        stream, includeTemperature);
}

std::optional<std::string> responseSnippet(std::string_view body) {
    if (body.empty() || !utf8::isValid(body)) {
        return std::nullopt;
    }
    std::string snippet = ServerText::sanitized(body, snippetLength);
    // Catches bodies that were not empty but had nothing left after cleaning.
    if (snippet.empty()) {
        return std::nullopt;
    }
    return snippet;
}

// Every path either returns non-empty text or throws. The server's own error message is preferred
// over a snippet of the body, and a snippet over the fixed text.
std::string parseCompletionBody(ChatClientProfile profile, std::string_view body) {
    const ChatProfileTexts& texts = chatProfileTexts(profile);
    const BilingualText prefix = texts.serverErrorPrefix.text();
    const std::optional<ChatCompletionResponse> response = decodeChatCompletionResponse(body);
    if (!response) {
        const std::optional<OpenAIErrorEnvelope> envelope = decodeOpenAIErrorEnvelope(body);
        if (envelope) {
            if (const auto message = envelope->apiErrorMessage()) {
                fail(profile, prefix + *message, prefix + ServerText::logForm(*message));
            }
        }
        if (const auto snippet = responseSnippet(body)) {
            const BilingualText lead = texts.unparsableBodyLead.text();
            fail(profile, lead + *snippet + unparsableBodyTail(),
                 lead + ServerText::logForm(*snippet) + unparsableBodyTail());
        }
        fail(profile, texts.unparsableBody.text());
    }
    // A body can decode as a response and still carry only an error, so its message is tried
    // before reporting missing choices.
    if (!response->choices || response->choices->empty()) {
        if (const auto message = response->apiErrorMessage()) {
            fail(profile, prefix + *message, prefix + ServerText::logForm(*message));
        }
        fail(profile, texts.missingChoices.text());
    }

    // Further choices are ignored.
    const ChatCompletionResponse::Choice& choice = response->choices->front();
    std::string content;
    // The first carrier present wins, even if its text is empty: an empty message content does not
    // lead on to delta or text.
    if (choice.message && choice.message->content) {
        content = choice.message->content->plainText();
    } else if (choice.delta && choice.delta->content) {
        content = choice.delta->content->plainText();
    } else if (choice.text) {
        content = *choice.text;
    }
    std::string answer = stripThinkTags(content);
    // Reached when the content was missing, blank or nothing but think blocks. The reasoning
    // fields are then better than no answer.
    if (answer.empty()) {
        // Pointers into response, null where the message or delta is absent, so nothing is copied
        // before one is chosen.
        const std::optional<FlexibleTextContent>* candidates[] = {
            choice.message ? &choice.message->reasoningContent : nullptr,
            choice.message ? &choice.message->reasoning : nullptr,
            choice.delta ? &choice.delta->reasoningContent : nullptr,
            choice.delta ? &choice.delta->reasoning : nullptr,
        };
        for (const auto* candidate : candidates) {
            if (candidate != nullptr && *candidate) {
                answer = stripThinkTags((*candidate)->plainText());
                // Stops at the first field present, even if it strips down to nothing; later ones
                // are not tried and the missing-text failure follows.
                break;
            }
        }
    }
    if (answer.empty()) {
        fail(profile, texts.missingText.text());
    }
    return answer;
}

// These codes mean a reply was broken or unreadable. Time-outs and failed connections land in the
// default, so they are not repeated.
bool isStreamBreakingURLErrorCode(URLError::Code code) {
    switch (code) {
        case URLError::Code::cannotParseResponse:
        case URLError::Code::cannotDecodeRawData:
        case URLError::Code::cannotDecodeContentData:
        case URLError::Code::badServerResponse:
        case URLError::Code::zeroByteResource:
        case URLError::Code::networkConnectionLost:
            return true;
        default:
            return false;
    }
}

// Anything that is not a URLError counts as final, including the profile errors raised by this
// layer.
bool isRetryableStreamFailure(const std::exception& error) {
    if (dynamic_cast<const RequestCancelled*>(&error) != nullptr) {
        return false;
    }
    if (const auto* urlError = dynamic_cast<const URLError*>(&error)) {
        return isStreamBreakingURLErrorCode(urlError->code());
    }
    return false;
}

// The null test is required, since rethrowing a null exception_ptr is undefined behaviour.
// Rethrowing recovers the real type, which the other overload then examines; exceptions outside
// std::exception are not retryable.
bool isRetryableStreamFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isRetryableStreamFailure(e);
    } catch (...) {
        return false;
    }
}

}  // namespace glimmet
