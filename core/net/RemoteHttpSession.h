#pragma once

#include <cstdint>

#include "core/net/HttpSessionOptions.h"
#include "core/net/HttpStream.h"
#include "core/net/HttpTypes.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// A session whose transfers the network helper makes: each request goes out on a socket of its
// own and its answer streams back on it. Cancelling shuts the socket, which ends the helper's
// transfer; a helper that dies ends the request with a clear error and the next one starts
// another.
class RemoteHttpSession {
  public:
    // The options with their proxy environment filled in.
    explicit RemoteHttpSession(HttpSessionOptions options);
    ~RemoteHttpSession();
    RemoteHttpSession(const RemoteHttpSession&) = delete;
    RemoteHttpSession& operator=(const RemoteHttpSession&) = delete;

    HttpResult<HttpResponse> perform(const HttpRequest& request, const CancellationToken& cancellation);
    HttpResult<HttpStream> openStream(const HttpRequest& request, const CancellationToken& cancellation);
    // The helper drops this session's connections; the next request makes the pool again.
    void letConnectionsGo();

  private:
    HttpSessionOptions options_;
    std::uint64_t id_;
};

}  // namespace glimmet
