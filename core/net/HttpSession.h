#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/HttpSessionOptions.h"
#include "core/net/HttpStream.h"
#include "core/net/HttpTypes.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// One connection pool, shared by every request made through the session, driven by one
// worker thread. Requests block the calling thread; any thread may cancel them through
// their token. Cookies, caches and credentials files are never used; TLS is always verified and
// a redirect never leads from https to anything else. An idle connection that holds bytes no
// request asked for is dropped rather than reused.
class HttpSession {
  public:
    explicit HttpSession(HttpSessionOptions options = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and collects the whole response.
    HttpResult<HttpResponse> perform(const HttpRequest& request,
                                     const CancellationToken& cancellation = CancellationToken());

    // Sends the request and returns once the final response head has arrived; the body is
    // read from the stream. The token stays in force while the stream is read.
    HttpResult<HttpStream> openStream(const HttpRequest& request,
                                      const CancellationToken& cancellation = CancellationToken());

    const HttpSessionOptions& options() const;

    // Lets go of the connections kept for later requests, for a session used once in a long
    // while (the update check): where the network helper makes the transfers, it drops the
    // session's pool and, kept for nothing else, ends. Transfers still running finish; a later
    // request opens new connections. In this process the pool's idle connections stay.
    void letConnectionsGo();

    // Opens libcurl on the calling thread (in the network helper, started for it, when the program
    // uses one), which may take tens of milliseconds; the first request (or address parsed) opens
    // it otherwise. False when it cannot be opened.
    static bool openLibrary();

    struct Impl;
    struct Transfer;

  private:
    std::shared_ptr<Impl> impl_;
    // Set when the network helper makes the transfers.
    std::shared_ptr<class RemoteHttpSession> remote_;
};

}  // namespace glimmet
