/*
 * Carries out HTTP requests by handing each one to the network helper over its own socket. A
 * request is packed into one frame and sent; redirect questions are answered from the caller's
 * hook until the head arrives. From there the body is either gathered whole by perform or handed
 * out frame by frame through an HttpStream. The socket is shared between the reading side and the
 * cancel callback, and shutting it down is how a cancel reaches a blocked read.
 */
#include "core/net/RemoteHttpSession.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/net/NetworkHelper.h"
#include "core/net/NetworkHelperWire.h"

namespace glimmet {

namespace {

using helperwire::FrameType;

// Atomic, so that sessions made on different threads still get different ids. Counting starts at
// 1, which leaves 0 to a TransferRequest whose session was not set.
std::atomic<std::uint64_t> nextSessionId{1};

const HttpError cancelledByCaller{HttpErrorKind::cancelled, "cancelled"};
const HttpError malformedAnswer{HttpErrorKind::other, "the network helper sent a malformed answer"};
const HttpError helperEnded{HttpErrorKind::networkConnectionLost,
                            "the network helper ended during the transfer"};

// One transfer's socket. Shutting it down from any thread wakes the reader and tells the helper.
class TransferChannel {
  public:
    // Takes over the descriptor and closes it when the last shared owner goes. A cancel callback
    // that still holds the channel therefore cannot hit a descriptor number that has been reused.
    explicit TransferChannel(int socket) : socket_(socket) {}
    ~TransferChannel() { ::close(socket_); }
    TransferChannel(const TransferChannel&) = delete;
    TransferChannel& operator=(const TransferChannel&) = delete;

    int socket() const { return socket_; }
    // Shuts the socket without closing it, because another thread may be blocked reading from it.
    // The flag is set first and under the lock, so a reader woken by the shutdown finds it set and
    // reports a cancel, not a lost helper. Repeated calls do nothing.
    void shutDown() {
        const std::lock_guard lock(mutex_);
        if (!shut_) {
            shut_ = true;
            ::shutdown(socket_, SHUT_RDWR);
        }
    }
    bool wasShutDown() {
        const std::lock_guard lock(mutex_);
        return shut_;
    }

  private:
    const int socket_;
    std::mutex mutex_;
    bool shut_ = false;
};

// What ended a read that found no frame: a cancel or the helper's end.
HttpError lostOrCancelled(TransferChannel& channel) {
    return channel.wasShutDown() ? cancelledByCaller : helperEnded;
}

// Has a value on each path, which is why callers dereference it unchecked: an error that cannot be
// decoded becomes malformedAnswer.
std::optional<HttpError> errorFrame(const helperwire::Frame& frame) {
    if (auto error = helperwire::decodeError(frame.payload)) {
        return error;
    }
    return malformedAnswer;
}

// Sends the request; answers the helper's questions about redirects until the head (or the end).
// The head frame, or the error that came instead.
HttpResult<helperwire::Frame> sendAndAwaitHead(TransferChannel& channel,
                                               const helperwire::TransferRequest& transfer,
                                               const HttpRequest& request) {
    if (!helperwire::writeFrame(channel.socket(), FrameType::request, helperwire::encode(transfer))) {
        return lostOrCancelled(channel);
    }
    for (;;) {
        auto frame = helperwire::readFrame(channel.socket());
        if (!frame) {
            return lostOrCancelled(channel);
        }
        if (frame->type == FrameType::redirectQuestion) {
            helperwire::Reader reader(frame->payload);
            const std::string from = reader.text();
            const std::string to = reader.text();
            // The order matters: the hook runs only when both addresses were read in full and a
            // hook exists; otherwise the answer is "0". It runs on the thread that called perform
            // or openStream.
            const bool allowed =
                reader.complete() && request.allowRedirect && request.allowRedirect(from, to);
            if (!helperwire::writeFrame(channel.socket(), FrameType::redirectAnswer, allowed ? "1" : "0")) {
                return lostOrCancelled(channel);
            }
            continue;
        }
        if (frame->type == FrameType::error) {
            return *errorFrame(*frame);
        }
        if (frame->type != FrameType::head) {
            return malformedAnswer;
        }
        return std::move(*frame);
    }
}

// Hands out the body of a streamed transfer, one frame per read. cancel() touches only the
// channel, which has its own lock, so it may come from another thread while read() blocks; ended_
// has no lock and belongs to the reading thread.
class RemoteStreamSource final : public HttpStream::Source {
  public:
    explicit RemoteStreamSource(std::shared_ptr<TransferChannel> channel) : channel_(std::move(channel)) {}

    void cancel() override { channel_->shutDown(); }

    HttpResult<std::string> read() override {
        // Once a read has given the last result, later reads repeat it without touching the
        // socket: an empty string after a normal end, the same error after a failure.
        if (ended_) {
            return *ended_;
        }
        const auto frame = helperwire::readFrame(channel_->socket());
        if (!frame) {
            return end(lostOrCancelled(*channel_));
        }
        switch (frame->type) {
            case FrameType::body:
                // An empty string means the end of the body to the caller, so an empty body frame
                // may not be passed on as data.
                if (!frame->payload.empty()) {
                    return frame->payload;
                }
                return end(malformedAnswer);
            case FrameType::end:
                return end(std::string());
            case FrameType::error:
                return end(*errorFrame(*frame));
            default:
                return end(malformedAnswer);
        }
    }

  private:
    // Keeps the last result as well as shutting the channel. The shutdown sets the same flag as a
    // cancel, so without ended_ the next read would report a finished stream as cancelled.
    HttpResult<std::string> end(HttpResult<std::string> last) {
        ended_ = last;
        channel_->shutDown();
        return last;
    }

    std::shared_ptr<TransferChannel> channel_;
    std::optional<HttpResult<std::string>> ended_;
};

}  // namespace

RemoteHttpSession::RemoteHttpSession(HttpSessionOptions options)
    : options_(std::move(options)), id_(nextSessionId.fetch_add(1)) {}

RemoteHttpSession::~RemoteHttpSession() {
    NetworkHelper::closeSession(id_);
}

void RemoteHttpSession::letConnectionsGo() {
    // The id stays the same, so later requests still go out under this session.
    NetworkHelper::closeSession(id_);
}

namespace {

// `failure` is set exactly when the result is null, so openTransfer may dereference it after a
// null check.
std::shared_ptr<TransferChannel> openChannel(std::uint64_t session, std::optional<HttpError>& failure) {
    std::string error;
    const int socket = NetworkHelper::openChannel(error, session);
    if (socket < 0) {
        failure = HttpError{HttpErrorKind::other, error};
        return nullptr;
    }
    return std::make_shared<TransferChannel>(socket);
}

helperwire::TransferRequest transferOf(std::uint64_t session, const HttpSessionOptions& options,
                                       const HttpRequest& request, bool streaming) {
    helperwire::TransferRequest transfer;
    transfer.session = session;
    transfer.options = options;
    transfer.streaming = streaming;
    // A function cannot travel to another process, so only the fact that there is a hook is sent.
    // The hook itself stays in the caller's request, where sendAndAwaitHead calls it.
    transfer.asksBeforeRedirect = static_cast<bool>(request.allowRedirect);
    transfer.request = request;
    transfer.request.allowRedirect = nullptr;
    return transfer;
}

}  // namespace

namespace {

// A transfer whose head has come: its socket, the cancel that shuts it, and the head.
struct OpenedTransfer {
    std::shared_ptr<TransferChannel> channel;
    CancellationToken::Registration registration;
    HttpResponseHead head;
};

HttpResult<OpenedTransfer> openTransfer(const helperwire::TransferRequest& transfer,
                                        const HttpRequest& request, const CancellationToken& cancellation) {
    std::optional<HttpError> failure;
    auto channel = openChannel(transfer.session, failure);
    if (!channel) {
        return *failure;
    }
    // Registered before the request is sent, so that a cancel during the wait for the head wakes
    // the read. The callback holds its own share of the channel, which keeps the socket open for
    // as long as the callback exists.
    auto registration = cancellation.onCancel([channel] { channel->shutDown(); });
    auto headFrame = sendAndAwaitHead(*channel, transfer, request);
    if (!headFrame) {
        return headFrame.error();
    }
    auto head = helperwire::decodeHead(headFrame->payload);
    if (!head) {
        return malformedAnswer;
    }
    return OpenedTransfer{std::move(channel), std::move(registration), std::move(*head)};
}

}  // namespace

HttpResult<HttpResponse> RemoteHttpSession::perform(const HttpRequest& request,
                                                    const CancellationToken& cancellation) {
    auto opened = openTransfer(transferOf(id_, options_, request, false), request, cancellation);
    if (!opened) {
        return opened.error();
    }
    TransferChannel& channel = *opened->channel;
    HttpResponse response{std::move(opened->head), {}};
    for (;;) {
        const auto frame = helperwire::readFrame(channel.socket());
        if (!frame) {
            // A stream that stops without an end frame is an error even when body bytes have come,
            // so a cut-off body is never returned as a whole one.
            return lostOrCancelled(channel);
        }
        if (frame->type == FrameType::body) {
            response.body += frame->payload;
        } else if (frame->type == FrameType::end) {
            return response;
        } else if (frame->type == FrameType::error) {
            return *errorFrame(*frame);
        } else {
            return malformedAnswer;
        }
    }
}

HttpResult<HttpStream> RemoteHttpSession::openStream(const HttpRequest& request,
                                                     const CancellationToken& cancellation) {
    auto opened = openTransfer(transferOf(id_, options_, request, true), request, cancellation);
    if (!opened) {
        return opened.error();
    }
    // The registration moves into the stream along with the channel, so a cancel can still shut
    // the socket after this method has returned.
    return HttpStream(std::move(opened->head),
                      std::make_shared<RemoteStreamSource>(std::move(opened->channel)),
                      std::move(opened->registration));
}

}  // namespace glimmet
