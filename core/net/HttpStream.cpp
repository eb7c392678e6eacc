/*
 * Passes reads to a shared source and ties the transfer to one owner: destroying the stream or
 * assigning over it cancels the source.
 */
#include "core/net/HttpStream.h"

namespace glimmet {

HttpStream::HttpStream(HttpResponseHead head, std::shared_ptr<Source> source,
                       CancellationToken::Registration registration)
    : head_(std::move(head)), source_(std::move(source)), registration_(std::move(registration)) {}

// Moving leaves source_ null, so the emptied stream's destructor cancels nothing.
HttpStream::HttpStream(HttpStream&&) noexcept = default;

HttpStream& HttpStream::operator=(HttpStream&& other) noexcept {
    if (this != &other) {
        if (source_) {
            // Token callbacks may still share the old source, so releasing the pointer alone need
            // not end its transfer.
            source_->cancel();
        }
        head_ = std::move(other.head_);
        source_ = std::move(other.source_);
        registration_ = std::move(other.registration_);
        extraRegistrations_ = std::move(other.extraRegistrations_);
    }
    return *this;
}

HttpStream::~HttpStream() {
    registration_ = CancellationToken::Registration();
    extraRegistrations_.clear();
    if (source_) {
        source_->cancel();
    }
}

void HttpStream::cancelAlsoOn(const CancellationToken& token) {
    if (!source_) {
        return;
    }
    // The callback holds the source, not this, so it still works after the stream is moved.
    extraRegistrations_.push_back(token.onCancel([source = source_] { source->cancel(); }));
}

HttpResult<std::string> HttpStream::read() {
    if (!source_) {
        return HttpError{HttpErrorKind::other, "stream moved away"};
    }
    return source_->read();
}

}  // namespace glimmet
