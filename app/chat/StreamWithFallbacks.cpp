/*
 * Runs a streamed completion and chooses the next attempt from the way the last one failed. Both
 * public overloads enter one template, which takes its wording and its cancellation rule from the
 * transport's profile. The two streamed attempts share one flag that tells whether text has been
 * shown; once it is set, a failure ends the call, since a fresh answer would start over under the
 * reader's eyes.
 */
#include "app/chat/StreamWithFallbacks.h"

#include "app/chat/ChatFailureMessages.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/RequestCancelled.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// The overloads let the template read the answer from either output type, whose text fields have
// different names.
const std::string& answerText(const TranslationOutput& output) {
    return output.translatedText;
}

const std::string& answerText(const ChatCompletionOutput& output) {
    return output.text;
}

[[noreturn]] void raiseBrokenStream(ChatClientProfile profile) {
    const BilingualText text =
        profile == ChatClientProfile::translation
            ? BilingualText{"流式翻译连接意外中断，请重试。",
                            "The streamed translation broke off unexpectedly. Please try again."}
            : BilingualText{"AI 流式响应连接意外中断，请重试。",
                            "The streamed AI answer broke off unexpectedly. Please try again."};
    ChatFailure{profile, ChatFailure::Kind::invalidResponse, text, std::nullopt}.raise();
}

// Handlers call plain() from inside a catch block, so an exception of the plain request leaves the
// function: the neighbouring handlers do not catch it. Control reaches the second try block on one
// path only, a 400 or 422 whose body names the temperature but not streaming.
template <class Prepared>
auto runAttempts(const ChatTransport& transport, const Prepared& prepared,
                 const PartialTextCallback& onPartial, const CancellationToken& cancellation,
                 const StreamClock& clock) {
    const ChatClientProfile profile = transport.profile();
    // Only the AI client stops on its own task's cancellation; translation stops only when an
    // attempt reports one.
    const auto stopIfCancelled = [&] {
        if (profile == ChatClientProfile::aiClient && cancellation.isCancelled()) {
            throw RequestCancelled();
        }
    };
    const auto plain = [&](bool includeTemperature) {
        auto output = transport.sendNonStreamingRequest(prepared, includeTemperature, cancellation);
        onPartial(answerText(output));
        return output;
    };
    AtomicFlag shown;

    try {
        return attemptStreamingRequest(transport, prepared, true, shown, onPartial, cancellation, clock);
    } catch (const RequestCancelled&) {
        // Handled apart from the general case below, so that a cancellation is not weighed as a
        // failure that a plain request could mend.
        throw RequestCancelled();
    } catch (const StreamAttemptFailure& failure) {
        stopIfCancelled();
        if (failure.kind() != StreamAttemptFailure::Kind::httpReject) {
            if (shown.isSet()) {
                raiseBrokenStream(profile);
            }
            // Nothing was shown and the server did not refuse the request by status, so there is
            // no reason yet to leave the temperature out.
            return plain(true);
        }
        const int status = failure.statusCode();
        // A 400 or 422 may mean that the server dislikes a parameter, which another form of the
        // request can cure. Another status, such as 401 or 500, is reported at once.
        if (shown.isSet() || (status != 400 && status != 422)) {
            const bool sentKey = prepared.apiKey && !prepared.apiKey->empty();
            httpErrorMessage(profile, status, failure.data(), sentKey).raise();
        }
        // Lower case lets "Temperature" match as well. A body that is not valid UTF-8 counts as
        // empty and so leads to the plain request with temperature.
        const std::string body =
            utf8::isValid(failure.data()) ? unicode::toLower(failure.data()) : std::string();
        if (body.find("temperature") == std::string::npos) {
            return plain(true);
        }
        // With "temperature is not supported" the code goes on to stream again without it; with
        // "stream and temperature are not supported" it drops both at once.
        if (body.find("stream") != std::string::npos) {
            return plain(false);
        }
    } catch (...) {
        stopIfCancelled();
        if (shown.isSet() || !isRetryableStreamFailure(std::current_exception())) {
            throw;
        }
        return plain(true);
    }

    try {
        return attemptStreamingRequest(transport, prepared, false, shown, onPartial, cancellation, clock);
    } catch (const RequestCancelled&) {
        throw RequestCancelled();
    } catch (const StreamAttemptFailure&) {
        // With nothing shown, the failure is swallowed here, whatever its kind, and the plain
        // request below decides the outcome.
        if (shown.isSet()) {
            raiseBrokenStream(profile);
        }
    } catch (...) {
        if (shown.isSet()) {
            throw;
        }
    }
    // A cancellation that surfaced as another failure in the second attempt is caught here, before
    // one more request goes out.
    stopIfCancelled();
    return plain(false);
}

}  // namespace

TranslationOutput streamWithFallbacks(const ChatTransport& transport, const PreparedTranslation& prepared,
                                      const PartialTextCallback& onPartial,
                                      const CancellationToken& cancellation, const StreamClock& clock) {
    return runAttempts(transport, prepared, onPartial, cancellation, clock);
}

ChatCompletionOutput streamWithFallbacks(const ChatTransport& transport, const PreparedChatRequest& prepared,
                                         const PartialTextCallback& onPartial,
                                         const CancellationToken& cancellation, const StreamClock& clock) {
    return runAttempts(transport, prepared, onPartial, cancellation, clock);
}

}  // namespace glimmet
