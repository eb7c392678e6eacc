/*
 * Carries a prepared chat request over HTTP and turns the outcome into answer text or a thrown
 * failure. prepareChatRequest checks and normalises the settings first; exchange then builds the
 * wire request, picks a session, runs it under the local connect race and passes the body to the
 * parser. Both request runners sort the race's outcome in one order: unreachable server, transport
 * error, result. Transports without a custom session share four process-wide sessions, chosen by
 * profile and by whether the host is direct local.
 */
#include "app/chat/ChatTransport.h"

#include <algorithm>
#include <cmath>

#include "app/chat/AIChatError.h"
#include "app/chat/ChatFailureMessages.h"
#include "app/chat/ChatOutputs.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/ServerText.h"
#include "core/config/AIModelConfig.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// 16 shifted left by 20 bits is 16,777,216 bytes. httpRequest sets this bound for streamed
// requests as well as plain ones.
constexpr std::size_t maxChatBodyBytes = std::size_t{16} << 20;
constexpr double warmupTimeoutSeconds = 2;

// Rounds to the nearest millisecond instead of cutting off: 1.0006 s becomes 1001 ms. The value
// must be finite and fit a long long once multiplied, because llround gives no defined result
// otherwise.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

HttpSessionOptions sharedOptions(HttpProxyMode mode) {
    HttpSessionOptions options;
    options.proxyMode = mode;
    options.maxConnectionsPerHost = 6;
    return options;
}

// The scheme is lowercased first, so "HTTP" counts too. A missing scheme or host gives false.
bool isPlainHTTPDirectLocal(const URLComponents& url) {
    return url.scheme && unicode::toLower(*url.scheme) == "http" && url.host &&
           LocalEndpoints::isDirectLocalHost(*url.host);
}

// The five seconds are literal text in both languages, not read from the race, so a different
// connect limit needs new wording here as well.
BilingualText unreachableMessage(ChatClientProfile profile, const std::string& label) {
    const BilingualText server =
        profile == ChatClientProfile::translation
            ? BilingualText{"无法连接到本地/局域网翻译服务器 ",
                            "Could not reach the local translation server "}
            : BilingualText{"无法连接到本地/局域网 AI 服务器 ", "Could not reach the local AI server "};
    return server + label +
           BilingualText{"（连接超时 5 秒），请确认服务已启动且地址端口正确。",
                         " (no connection within 5 seconds). Check that it is running and that the address "
                         "and port are right."};
}

// Must stay the same test that makeRequest applies before adding the Authorization header;
// otherwise the error text would be chosen on a wrong idea of whether a key went out.
bool sentAPIKey(const std::optional<std::string>& apiKey) {
    return apiKey && !apiKey->empty();
}

}  // namespace

// The first call builds both sessions, whichever profile asks, and C++ makes that initialisation
// thread-safe. The returned reference stays valid until static destruction at exit.
HttpSession& sharedCloudSession(ChatClientProfile profile) {
    static HttpSession translation(sharedOptions(HttpProxyMode::environment));
    static HttpSession aiClient(sharedOptions(HttpProxyMode::environment));
    return profile == ChatClientProfile::translation ? translation : aiClient;
}

// The proxy mode is fixed when a session is built, so going without a proxy takes a second pair of
// sessions rather than a per-request switch.
HttpSession& sharedDirectLocalSession(ChatClientProfile profile) {
    static HttpSession translation(sharedOptions(HttpProxyMode::none));
    static HttpSession aiClient(sharedOptions(HttpProxyMode::none));
    return profile == ChatClientProfile::translation ? translation : aiClient;
}

// Only a fallback: httpRequest uses it when the request's own time-out is not positive.
double sessionRequestTimeout(ChatClientProfile profile) {
    return profile == ChatClientProfile::translation ? 20 : 180;
}

// Applies whatever the request's own time-out says. A translation ends after 60 s even if data
// keeps arriving and the 20 s idle limit is never hit.
double sessionResourceTimeout(ChatClientProfile profile) {
    return profile == ChatClientProfile::translation ? 60 : 180;
}

// The chosen code affects more than wording, because isStreamBreakingURLErrorCode judges by it: a
// lost connection counts as stream-breaking, a time-out does not.
URLError urlErrorFor(const HttpError& error, const std::string& failingURL) {
    using Code = URLError::Code;
    Code code = Code::unknown;
    switch (error.kind) {
        case HttpErrorKind::timedOut:
            code = Code::timedOut;
            break;
        case HttpErrorKind::badURL:
            code = Code::badURL;
            break;
        case HttpErrorKind::unsupportedURL:
        case HttpErrorKind::redirectBlocked:
            code = Code::unsupportedURL;
            break;
        case HttpErrorKind::cannotFindHost:
            code = Code::cannotFindHost;
            break;
        case HttpErrorKind::cannotConnectToHost:
            code = Code::cannotConnectToHost;
            break;
        case HttpErrorKind::networkConnectionLost:
            code = Code::networkConnectionLost;
            break;
        case HttpErrorKind::secureConnectionFailed:
            code = Code::secureConnectionFailed;
            break;
        case HttpErrorKind::serverCertificateUntrusted:
            code = Code::serverCertificateUntrusted;
            break;
        case HttpErrorKind::badServerResponse:
            code = Code::badServerResponse;
            break;
        case HttpErrorKind::cannotDecodeContentData:
            code = Code::cannotDecodeContentData;
            break;
        case HttpErrorKind::tooManyRedirects:
            code = Code::httpTooManyRedirects;
            break;
        // An overlong line is classed as unparsable, which puts it among the stream-breaking
        // codes.
        case HttpErrorKind::lineTooLong:
            code = Code::cannotParseResponse;
            break;
        // These three have no closer code. Cancellation is listed only to complete the switch,
        // since raiseTransportFailure handles it before mapping.
        case HttpErrorKind::cancelled:
        case HttpErrorKind::responseTooLarge:
        case HttpErrorKind::other:
            code = Code::unknown;
            break;
    }
    return URLError(code, error.message, failingURL);
}

// A null customSession leaves the choice to the shared sessions. A given one is co-owned, so the
// reference selectSession returns stays valid at least as long as this transport.
ChatTransport::ChatTransport(ChatClientProfile profile, std::shared_ptr<HttpSession> customSession,
                             LocalEndpoints::RaceEnvironment race)
    : profile_(profile), customSession_(std::move(customSession)), race_(std::move(race)) {}

// The custom session wins before the host is looked at. An endpoint without a host falls through
// to the cloud session.
HttpSession& ChatTransport::selectSession(const URLComponents& endpointURL) const {
    if (customSession_) {
        return *customSession_;
    }
    if (endpointURL.host && LocalEndpoints::isDirectLocalHost(*endpointURL.host)) {
        return sharedDirectLocalSession(profile_);
    }
    return sharedCloudSession(profile_);
}

// Cancellation has to be tested before the mapping, or the user would see their own cancel as an
// unknown network error. The runners read the result's value right after calling this, so it must
// never return.
void ChatTransport::raiseTransportFailure(const HttpError& error, const URLComponents& endpointURL) const {
    if (error.kind == HttpErrorKind::cancelled) {
        throw RequestCancelled();
    }
    networkErrorMessage(profile_, urlErrorFor(error, endpointURL.string()), endpointURL).raise();
}

HttpRequest ChatTransport::httpRequest(const ChatURLRequest& request) const {
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    for (const auto& [name, value] : request.headers) {
        http.headers.push_back({name, value});
    }
    http.body = request.body;
    // Zero, negative and NaN time-outs all fail the comparison and take the profile's value, such
    // as 20 s for a translation.
    const double idle = request.timeoutSeconds > 0 ? request.timeoutSeconds : sessionRequestTimeout(profile_);
    http.idleTimeout = milliseconds(idle);
    // The total does not shrink with the idle limit: an AI request allowing 15 s of silence may
    // still run for 180 s.
    http.totalTimeout = milliseconds(sessionResourceTimeout(profile_));
    http.maxBodyBytes = maxChatBodyBytes;
    // The body is the user's text: a redirect may move it along the same server, never to
    // another one or off https.
    http.redirectsStayOnOrigin = true;
    return http;
}

void ChatTransport::warmupConnection(std::string_view baseURL, const CancellationToken& cancellation) const {
    URLComponents endpoint;
    // The endpoint rule throws on a malformed address; a warm-up swallows that and leaves the
    // message to the actual request.
    try {
        endpoint = chatCompletionsEndpoint(profile_, baseURL);
    } catch (...) {
        return;
    }
    URLComponents origin = endpoint;
    origin.path = "/";
    origin.query.reset();
    origin.fragment.reset();
    HttpRequest request;
    request.method = "HEAD";
    request.url = origin.string();
    request.idleTimeout = milliseconds(warmupTimeoutSeconds);
    request.totalTimeout = milliseconds(warmupTimeoutSeconds);
    request.maxRedirects = 0;  // only the endpoint's own connection is wanted
    // The real request sends this header under the same condition, see makeRequest.
    if (isPlainHTTPDirectLocal(origin)) {
        request.headers.push_back({"Connection", "keep-alive"});
    }
    (void)selectSession(endpoint).perform(request, cancellation);
}

// Returns any response that arrived, whatever its status; exchange judges the status. What gets
// thrown here is an unreachable local server, a transport error or a cancellation.
HttpResponse ChatTransport::performDataRequest(const ChatURLRequest& request,
                                               const URLComponents& endpointURL, bool isDirectLocal,
                                               HttpSession& session,
                                               const CancellationToken& cancellation) const {
    // The lambda below captures this by reference, so it has to outlive the race call.
    const HttpRequest http = httpRequest(request);
    // The attempt listens to the token the race hands in, not to the caller's directly, so that
    // the race can end it. The caller's token goes to the race itself.
    auto outcome = LocalEndpoints::runWithLocalConnectRace<HttpResult<HttpResponse>>(
        endpointURL.string(), isDirectLocal,
        [&](const CancellationToken& token) { return session.perform(http, token); }, cancellation, race_);
    // This case must leave the function before the std::get below, which would throw
    // std::bad_variant_access on an Unreachable outcome.
    if (auto* unreachable = std::get_if<LocalEndpoints::Unreachable>(&outcome)) {
        ChatFailure{
            profile_, ChatFailure::Kind::networkError, unreachableMessage(profile_, unreachable->label), {}}
            .raise();
    }
    auto& result = std::get<HttpResult<HttpResponse>>(outcome);
    if (!result.ok()) {
        raiseTransportFailure(result.error(), endpointURL);
    }
    return std::move(result.value());
}

// Mirrors performDataRequest with a stream as the result. The status is not looked at, so a caller
// has to check the head before treating the data as events.
HttpStream ChatTransport::openEventStream(const ChatURLRequest& request, const URLComponents& endpointURL,
                                          bool isDirectLocal, HttpSession& session,
                                          const CancellationToken& cancellation) const {
    const HttpRequest http = httpRequest(request);
    auto outcome = LocalEndpoints::runWithLocalConnectRace<HttpResult<HttpStream>>(
        endpointURL.string(), isDirectLocal,
        [&](const CancellationToken& token) { return session.openStream(http, token); }, cancellation, race_);
    if (auto* unreachable = std::get_if<LocalEndpoints::Unreachable>(&outcome)) {
        ChatFailure{
            profile_, ChatFailure::Kind::networkError, unreachableMessage(profile_, unreachable->label), {}}
            .raise();
    }
    auto& result = std::get<HttpResult<HttpStream>>(outcome);
    if (!result.ok()) {
        raiseTransportFailure(result.error(), endpointURL);
    }
    // The race's own token ends with the race; the reading still answers to the caller's.
    result.value().cancelAlsoOn(cancellation);
    return std::move(result.value());
}

// Serves both prepared types through the makeChatURLRequest overloads. It calls itself at most
// once, because the second call passes false for includeTemperature and so cannot enter the retry
// branch.
template <class Prepared>
std::string ChatTransport::exchange(const Prepared& prepared, bool includeTemperature,
                                    const CancellationToken& cancellation) const {
    const ChatURLRequest request = makeChatURLRequest(prepared, false, includeTemperature);
    HttpSession& session = selectSession(prepared.endpointURL);
    const HttpResponse response = performDataRequest(request, prepared.endpointURL,
                                                     raceFlag(prepared.isDirectLocal), session, cancellation);
    const int status = response.head.statusCode;
    // A 400 is repeated whatever its body says, while a 422 is repeated only if the body mentions
    // temperature. A 422 complaining about the model goes straight to the error below.
    if (includeTemperature && (status == 400 || status == 422)) {
        // A body that is not valid UTF-8 counts as empty here, so a 422 with such a body is not
        // repeated.
        const std::string body =
            utf8::isValid(response.body) ? unicode::toLower(response.body) : std::string();
        if (status == 400 || body.find("temperature") != std::string::npos) {
            // The repeat is a full new exchange with its own race and time limits, so the caller
            // may wait up to twice the total limit.
            return exchange(prepared, false, cancellation);
        }
    }
    // Whatever of it is shown (an error text, an answer) never repeats the key.
    const std::string body = ServerText::withoutSecret(response.body, prepared.apiKey);
    // Redirect statuses that reach this point fail too, since only 200 to 299 carries an answer.
    if (status < 200 || status > 299) {
        httpErrorMessage(profile_, status, body, sentAPIKey(prepared.apiKey)).raise();
    }
    return parseCompletionBody(profile_, body);
}

// Model and languages in the output come from the prepared request, not from the server's reply.
TranslationOutput ChatTransport::sendNonStreamingRequest(const PreparedTranslation& prepared,
                                                         bool includeTemperature,
                                                         const CancellationToken& cancellation) const {
    return outputFor(prepared, exchange(prepared, includeTemperature, cancellation));
}

ChatCompletionOutput ChatTransport::sendNonStreamingRequest(const PreparedChatRequest& prepared,
                                                            bool includeTemperature,
                                                            const CancellationToken& cancellation) const {
    return outputFor(prepared, exchange(prepared, includeTemperature, cancellation));
}

// The order of the checks decides which error the user sees: blank text, then a bad address, then
// a key held for another address, then a missing key.
PreparedChatRequest prepareChatRequest(std::string_view systemPrompt, std::string_view userText,
                                       const ResolvedAIConfig& resolved) {
    // A view into the caller's text, copied into the request only at the end.
    const std::string_view text = unicode::trimWhitespaceAndNewlines(userText);
    if (text.empty()) {
        throw AIChatError::emptyInput();
    }
    PreparedChatRequest prepared;
    prepared.endpointURL = chatCompletionsEndpoint(ChatClientProfile::aiClient, resolved.baseURL);
    if (resolved.keyHeldForOrigin) {
        // Neither the key nor the text goes to an address the key was not confirmed for.
        throw AIChatError::keyForOtherAddress(*resolved.keyHeldForOrigin, resolved.baseURL);
    }
    const auto& host = prepared.endpointURL.host;
    prepared.isDirectLocal = host && !host->empty() && LocalEndpoints::isDirectLocalHost(*host);
    prepared.isPlainHTTP =
        prepared.endpointURL.scheme && unicode::toLower(*prepared.endpointURL.scheme) == "http";
    // A key of nothing but whitespace counts as no key, so it sends no empty Bearer header and
    // still triggers the missing-key error where a key is required.
    if (resolved.apiKey) {
        const std::string key(unicode::trimWhitespaceAndNewlines(*resolved.apiKey));
        if (!key.empty()) {
            prepared.apiKey = key;
        }
    }
    if (!prepared.apiKey && LocalEndpoints::requiresAPIKey(prepared.endpointURL.string(),
                                                           LocalEndpoints::aiClientCloudAPIHosts())) {
        throw AIChatError::missingAPIKey();
    }
    prepared.model = std::string(unicode::trimWhitespaceAndNewlines(resolved.model));
    if (prepared.model.empty()) {
        prepared.model = std::string(AIModelConfig::defaultModel);
    }
    // A setting of 5 becomes 15 and 600 becomes 180. The upper bound equals the AI client's total
    // limit, beyond which a longer idle limit would have no effect.
    prepared.timeoutInterval = std::clamp(static_cast<double>(resolved.timeoutSeconds), 15.0, 180.0);
    // The finite test comes first because std::clamp lets NaN through. So 3.5 becomes 2.0, while
    // NaN and infinity become 0.3.
    prepared.temperature =
        std::isfinite(resolved.temperature) ? std::clamp(resolved.temperature, 0.0, 2.0) : 0.3;
    prepared.systemPrompt = std::string(unicode::trimWhitespaceAndNewlines(systemPrompt));
    prepared.userText = std::string(text);
    return prepared;
}

}  // namespace glimmet
