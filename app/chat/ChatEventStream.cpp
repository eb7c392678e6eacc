/*
 * Runs one streaming chat request and turns its body into the final text, handing out the growing
 * text on the way. A status outside 200 to 299 ends the attempt; otherwise the body goes line by
 * line through a ChatEventStreamReader until it ends or the reader wants no more, and finish then
 * settles the text. The reader takes the body as an event stream or as one JSON document, and can
 * switch to JSON only before it has seen an event-stream field.
 */
#include "app/chat/ChatEventStream.h"

#include <chrono>

#include "app/chat/ChatCompletionTypes.h"
#include "app/chat/ChatFailureMessages.h"
#include "app/chat/ChatOutputs.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/ServerText.h"
#include "core/net/LineSplitter.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

std::string_view trimmedEventLine(std::string_view line) {
    const auto isTrimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && isTrimmed(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isTrimmed(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// The failure carries two texts behind the same prefix: the server's message for showing, and its
// log form. raise throws, so callers need no return after this call.
[[noreturn]] void failWithServerError(ChatClientProfile profile, const std::string& message) {
    const BilingualText prefix = chatProfileTexts(profile).serverErrorPrefix.text();
    ChatFailure{profile, ChatFailure::Kind::invalidResponse, prefix + message,
                prefix + ServerText::logForm(message)}
        .raise();
}

template <class Prepared>
std::string attempt(const ChatTransport& transport, const Prepared& prepared, bool includeTemperature,
                    AtomicFlag& didEmitPartial, const PartialTextCallback& onPartial,
                    const CancellationToken& cancellation, const StreamClock& clock) {
    const ChatClientProfile profile = transport.profile();
    const ChatURLRequest request = makeChatURLRequest(prepared, true, includeTemperature);
    HttpSession& session = transport.selectSession(prepared.endpointURL);
    HttpStream stream = transport.openEventStream(
        request, prepared.endpointURL, transport.raceFlag(prepared.isDirectLocal), session, cancellation);

    const int status = stream.head().statusCode;
    if (status < 200 || status > 299) {
        std::string data;
        data.reserve(1024);
        // The cap also cuts the last piece: with 16000 bytes held and a piece of 1000, only 384
        // are added. A failed read or an empty piece ends the loop and keeps what has arrived, so
        // the status is still reported with a partial body.
        while (data.size() < maxErrorBodyBytes) {
            auto piece = stream.read();
            if (!piece.ok() || piece->empty()) {
                break;
            }
            data.append(piece->substr(0, maxErrorBodyBytes - data.size()));
        }
        throw StreamAttemptFailure::httpReject(status, ServerText::withoutSecret(data, prepared.apiKey));
    }

    ChatEventStreamReader reader(profile, headerValue(stream.head().headers, "Content-Type").value_or(""),
                                 didEmitPartial, onPartial, clock);
    HttpLineReader lines(stream, maxEventLineBytes);
    for (;;) {
        if (cancellation.isCancelled()) {
            throw RequestCancelled();
        }
        auto line = lines.next();
        if (!line.ok()) {
            const HttpError& error = line.error();
            if (error.kind == HttpErrorKind::cancelled) {
                throw RequestCancelled();
            }
            const URLError urlError = urlErrorFor(error, prepared.endpointURL.string());
            const ChatFailure mapped = networkErrorMessage(profile, urlError, prepared.endpointURL);
            // Also after text was shown: the order of attempts then reports the broken stream.
            if (isStreamBreakingURLErrorCode(urlError.code())) {
                throw StreamAttemptFailure::retryableStreamFailure(mapped.exception());
            }
            mapped.raise();
        }
        // The end of the body is an ok result that holds no line, so this is tested before the
        // line is dereferenced. The API key is taken out before parsing, because the reader passes
        // parts of the line on to the callback and into error messages.
        if (!line->has_value() || !reader.feedLine(ServerText::withoutSecret(**line, prepared.apiKey))) {
            break;
        }
    }
    // The loop looks for a cancellation only before it reads a line, so one that arrives during
    // the last line would pass unnoticed. For aiClient it is caught here, before finish can
    // deliver; other profiles finish with what was read.
    if (profile == ChatClientProfile::aiClient && cancellation.isCancelled()) {
        throw RequestCancelled();
    }
    return reader.finish();
}

}  // namespace

// The factories fill in only what their kind uses: httpReject stores no exception, and the other
// two report status 0 and empty data. Look at kind before rethrowing error(), which only
// retryableStreamFailure sets.
StreamAttemptFailure::StreamAttemptFailure(Kind kind, int statusCode, std::string data,
                                           std::exception_ptr error)
    : kind_(kind), statusCode_(statusCode), data_(std::move(data)), error_(std::move(error)) {}

StreamAttemptFailure StreamAttemptFailure::httpReject(int statusCode, std::string data) {
    return {Kind::httpReject, statusCode, std::move(data), nullptr};
}

StreamAttemptFailure StreamAttemptFailure::retryableStreamFailure(std::exception_ptr error) {
    return {Kind::retryableStreamFailure, 0, {}, std::move(error)};
}

StreamAttemptFailure StreamAttemptFailure::emptyStream() {
    return {Kind::emptyStream, 0, {}, nullptr};
}

const char* StreamAttemptFailure::what() const noexcept {
    switch (kind_) {
        case Kind::httpReject:
            return "stream rejected with an HTTP status";
        case Kind::retryableStreamFailure:
            return "stream broke";
        case Kind::emptyStream:
            return "stream without text";
    }
    return "stream failure";
}

// The starting point of steady_clock is arbitrary, so only differences between two readings mean
// anything.
StreamClock steadyStreamClock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

ChatEventStreamReader::ChatEventStreamReader(ChatClientProfile profile, std::string_view contentType,
                                             AtomicFlag& didEmitPartial, PartialTextCallback onPartial,
                                             StreamClock clock)
    : profile_(profile),
      didEmitPartial_(didEmitPartial),
      onPartial_(std::move(onPartial)),
      clock_(std::move(clock)) {
    // "application/json; charset=utf-8" starts the reader in JSON mode. A type that names
    // event-stream does not, nor does a missing header, which attempt passes as an empty string.
    const std::string type = unicode::toLower(contentType);
    isJSONBody_ =
        type.find("application/json") != std::string::npos && type.find("event-stream") == std::string::npos;
}

bool ChatEventStreamReader::feedLine(std::string_view rawLine) {
    // Lines are read as text: a stray byte that is not UTF-8 becomes U+FFFD instead of making
    // the whole chunk undecodable.
    std::string repaired;
    // The repaired string is declared outside this branch because rawLine, and the line cut from
    // it, point into it until the method returns.
    if (!utf8::isValid(rawLine)) {
        repaired = utf8::repaired(rawLine);
        rawLine = repaired;
    }
    const std::string_view line = trimmedEventLine(rawLine);
    if (line.empty()) {
        return true;
    }
    if (isJSONBody_) {
        rawJSONLines_.emplace_back(line);
        return true;
    }
    // Catches a JSON document sent under another content type. The switch is final: from then on
    // each non-empty line is stored, even one that starts with "data:".
    if (!sawEventStreamField_ && (line.front() == '{' || line.front() == '[')) {
        rawJSONLines_.emplace_back(line);
        isJSONBody_ = true;
        return true;
    }
    if (line.starts_with("data:")) {
        sawEventStreamField_ = true;
        std::string_view payload = line.substr(5);
        while (!payload.empty() && (payload.front() == ' ' || payload.front() == '\t')) {
            payload.remove_prefix(1);
        }
        if (payload.empty()) {
            return true;
        }
        if (payload == "[DONE]") {
            return false;
        }
        handlePayload(payload);
        return true;
    }
    // These fields carry nothing that is used, but they prove the body is an event stream, so a
    // later line that begins with a brace is skipped and not taken for a JSON body.
    if (line.starts_with(":") || line.starts_with("event:") || line.starts_with("id:") ||
        line.starts_with("retry:")) {
        sawEventStreamField_ = true;
    }
    return true;
}

void ChatEventStreamReader::handlePayload(std::string_view payload) {
    const std::optional<StreamChunk> chunk = decodeStreamChunk(payload);
    if (!chunk) {
        // The envelope has no choices field, so an error beside choices of the wrong type can
        // still be read. The text search spares other broken chunks a second decoding; they are
        // skipped and the stream goes on.
        if (payload.find("\"error\"") != std::string_view::npos) {
            if (const auto envelope = decodeOpenAIErrorEnvelope(payload)) {
                if (const auto message = envelope->apiErrorMessage()) {
                    failWithServerError(profile_, *message);
                }
            }
        }
        return;
    }
    const bool hasChoices = chunk->choices && !chunk->choices->empty();
    if (!hasChoices) {
        if (const auto message = chunk->apiErrorMessage()) {
            failWithServerError(profile_, *message);
        }
        return;
    }
    const auto& choice = chunk->choices->front();
    if (const auto text = choice.contentText(); text && !text->empty()) {
        if (filter_.feed(*text)) {
            deliverIfDue();
        }
    }
    // Kept out of the filter and the partial deliveries; finish falls back on it when the visible
    // text is empty.
    if (const auto reasoning = choice.reasoningText(); reasoning && !reasoning->empty()) {
        reasoningBuffer_ += *reasoning;
    }
}

void ChatEventStreamReader::deliverIfDue() {
    const std::string& visible = filter_.visibleText();
    const std::size_t length = visible.size();
    if (length == 0) {
        return;
    }
    const double now = clock_();
    // Lengths are in bytes. After 20 bytes delivered at 1.00 s, 27 bytes at 1.01 s must wait,
    // while 28 bytes at 1.01 s or 21 bytes at 1.04 s go out. Text held back is not lost, since
    // each delivery carries the whole visible text.
    const bool due = lastDeliveredText_.empty() || now - lastDeliveryTime_ >= partialDeliveryInterval ||
                     length >= lastDeliveredLength_ + partialDeliveryMinGrowth;
    if (!due || visible == lastDeliveredText_) {
        return;
    }
    deliver(visible);
    lastDeliveredText_ = visible;
    lastDeliveredLength_ = length;
    lastDeliveryTime_ = now;
}

void ChatEventStreamReader::deliver(const std::string& text) {
    // Set before the callback runs, so the flag also holds when the callback throws.
    didEmitPartial_.set();
    onPartial_(text);
}

std::string ChatEventStreamReader::finish() {
    if (isJSONBody_) {
        std::string joined;
        // feedLine dropped blank lines and the blanks around each line. JSON allows no raw line
        // break inside a string, so no value changes.
        for (std::size_t i = 0; i < rawJSONLines_.size(); ++i) {
            if (i > 0) {
                joined += '\n';
            }
            joined += rawJSONLines_[i];
        }
        std::string text = parseCompletionBody(profile_, joined);
        deliver(text);
        return text;
    }
    filter_.finish();
    std::string finalText(unicode::trimWhitespaceAndNewlines(filter_.visibleText()));
    if (finalText.empty() && !reasoningBuffer_.empty()) {
        finalText = stripThinkTags(reasoningBuffer_);
    }
    if (finalText.empty()) {
        throw StreamAttemptFailure::emptyStream();
    }
    // Partial texts are not trimmed, so "Hello" is delivered again after "Hello\n". This call also
    // sends what the rate limit held back.
    if (finalText != lastDeliveredText_) {
        deliver(finalText);
    }
    return finalText;
}

TranslationOutput attemptStreamingRequest(const ChatTransport& transport, const PreparedTranslation& prepared,
                                          bool includeTemperature, AtomicFlag& didEmitPartial,
                                          const PartialTextCallback& onPartial,
                                          const CancellationToken& cancellation, const StreamClock& clock) {
    return outputFor(prepared, attempt(transport, prepared, includeTemperature, didEmitPartial, onPartial,
                                       cancellation, clock));
}

ChatCompletionOutput attemptStreamingRequest(const ChatTransport& transport,
                                             const PreparedChatRequest& prepared, bool includeTemperature,
                                             AtomicFlag& didEmitPartial, const PartialTextCallback& onPartial,
                                             const CancellationToken& cancellation,
                                             const StreamClock& clock) {
    return outputFor(prepared, attempt(transport, prepared, includeTemperature, didEmitPartial, onPartial,
                                       cancellation, clock));
}

}  // namespace glimmet
