#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/net/HttpTypes.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// The body of an open response, read piece by piece. Destroying it ends the transfer.
class HttpStream {
  public:
    // Where the bytes come from: a transfer of this process or one of the network helper.
    class Source {
      public:
        virtual ~Source() = default;
        virtual HttpResult<std::string> read() = 0;
        // Ends the transfer; any thread, any number of times.
        virtual void cancel() = 0;
    };

    HttpStream(HttpResponseHead head, std::shared_ptr<Source> source,
               CancellationToken::Registration registration);
    HttpStream(HttpStream&&) noexcept;
    HttpStream& operator=(HttpStream&&) noexcept;
    ~HttpStream();

    const HttpResponseHead& head() const { return head_; }

    // The next bytes of the body (at least one), an empty string at its end, or the error
    // that ended it. Bytes received before a failure are returned before the failure.
    HttpResult<std::string> read();

    // Also ends the transfer when this token is cancelled (for the life of the stream).
    void cancelAlsoOn(const CancellationToken& token);

  private:
    HttpResponseHead head_;
    std::shared_ptr<Source> source_;
    CancellationToken::Registration registration_;
    std::vector<CancellationToken::Registration> extraRegistrations_;
};

}  // namespace glimmet
