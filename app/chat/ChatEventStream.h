#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/chat/ChatClientProfile.h"
#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/ChatTransport.h"
#include "app/chat/PreparedChatRequest.h"
#include "app/chat/PreparedTranslation.h"
#include "app/chat/ThinkTagFilter.h"
#include "app/chat/TranslationOutput.h"
#include "core/support/URLComponents.h"

// One streamed chat completion: the request with streaming on, the event-stream (or plain
// JSON) body read line by line, think blocks removed, and the growing text handed out at a
// limited rate. The attempt neither retries nor falls back; its caller decides from the outcome.
namespace glimmet {

constexpr std::size_t maxErrorBodyBytes = 16384;
constexpr double partialDeliveryInterval = 0.032;
constexpr std::size_t partialDeliveryMinGrowth = 8;
// No event line of a sane server comes near this; a longer one ends the stream.
constexpr std::size_t maxEventLineBytes = std::size_t{1} << 20;

// Whether streamed text has reached the user; set at every delivery, read after a failure.
class AtomicFlag {
  public:
    void set() {
        const std::lock_guard lock(lock_);
        flag_ = true;
    }
    bool isSet() const {
        const std::lock_guard lock(lock_);
        return flag_;
    }

  private:
    mutable std::mutex lock_;
    bool flag_ = false;
};

// The outcomes of an attempt that its caller may answer with another attempt or a plain request.
class StreamAttemptFailure : public std::exception {
  public:
    enum class Kind { httpReject, retryableStreamFailure, emptyStream };

    static StreamAttemptFailure httpReject(int statusCode, std::string data);
    static StreamAttemptFailure retryableStreamFailure(std::exception_ptr error);
    static StreamAttemptFailure emptyStream();

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    const std::string& data() const { return data_; }  // at most maxErrorBodyBytes of the body
    const std::exception_ptr& error() const { return error_; }
    const char* what() const noexcept override;

  private:
    StreamAttemptFailure(Kind kind, int statusCode, std::string data, std::exception_ptr error);
    Kind kind_;
    int statusCode_;
    std::string data_;
    std::exception_ptr error_;
};

// Receives the whole visible text so far (never a delta). It runs on the reading thread and
// the reading waits for it: a caller that must show the text on the main thread hops there
// inside the callback and returns once it is shown.
using PartialTextCallback = std::function<void(const std::string&)>;
// Seconds on a monotonic clock.
using StreamClock = std::function<double()>;
StreamClock steadyStreamClock();

// Reads the lines of one response body; the network-free half of an attempt.
class ChatEventStreamReader {
  public:
    ChatEventStreamReader(ChatClientProfile profile, std::string_view contentType, AtomicFlag& didEmitPartial,
                          PartialTextCallback onPartial, StreamClock clock);

    // One line without its end; false once "[DONE]" was read (nothing more is wanted). Throws
    // the profile's invalid response for a chunk that carries only an error.
    bool feedLine(std::string_view line);
    // The final text, delivered once more when it differs from the last delivery. Throws
    // StreamAttemptFailure::emptyStream, or the failure of a plain JSON body.
    std::string finish();

    // Whether any text has been delivered.
    bool hasDelivered() const { return !lastDeliveredText_.empty(); }

  private:
    void handlePayload(std::string_view payload);
    void deliverIfDue();
    void deliver(const std::string& text);

    ChatClientProfile profile_;
    AtomicFlag& didEmitPartial_;
    PartialTextCallback onPartial_;
    StreamClock clock_;
    bool isJSONBody_ = false;
    bool sawEventStreamField_ = false;
    std::vector<std::string> rawJSONLines_;
    ThinkTagFilter filter_;
    std::string reasoningBuffer_;
    std::string lastDeliveredText_;
    std::size_t lastDeliveredLength_ = 0;
    double lastDeliveryTime_ = 0;
};

// One streamed attempt. Fails with RequestCancelled, the profile's error, or StreamAttemptFailure.
TranslationOutput attemptStreamingRequest(const ChatTransport& transport, const PreparedTranslation& prepared,
                                          bool includeTemperature, AtomicFlag& didEmitPartial,
                                          const PartialTextCallback& onPartial,
                                          const CancellationToken& cancellation = {},
                                          const StreamClock& clock = steadyStreamClock());
ChatCompletionOutput attemptStreamingRequest(const ChatTransport& transport,
                                             const PreparedChatRequest& prepared, bool includeTemperature,
                                             AtomicFlag& didEmitPartial, const PartialTextCallback& onPartial,
                                             const CancellationToken& cancellation = {},
                                             const StreamClock& clock = steadyStreamClock());

}  // namespace glimmet
