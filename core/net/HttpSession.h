#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/HttpTypes.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// Proxy settings as the conventional environment variables give them.
struct HttpProxyEnvironment {
    std::string httpProxy;   // http_proxy (lower case only, as curl reads it)
    std::string httpsProxy;  // https_proxy, HTTPS_PROXY
    std::string allProxy;    // all_proxy, ALL_PROXY
    std::string noProxy;     // no_proxy, NO_PROXY
    bool operator==(const HttpProxyEnvironment&) const = default;

    static HttpProxyEnvironment fromEnvironment(
        const std::function<std::optional<std::string>(const char* name)>& lookup);
    static HttpProxyEnvironment fromProcessEnvironment();

    // The proxy for a URL of that scheme, empty for none.
    std::string proxyFor(std::string_view scheme) const;
};

enum class HttpProxyMode {
    environment,  // the proxy the environment names for the URL's scheme, minus no_proxy
    none,         // always direct, whatever the environment says
};

struct HttpSessionOptions {
    HttpProxyMode proxyMode = HttpProxyMode::environment;
    // Used in environment mode; absent reads the process environment when the session is made.
    std::optional<HttpProxyEnvironment> proxyEnvironment;
    long maxConnectionsPerHost = 6;
    // Fixed name resolutions, each "host:port:address" as libcurl's resolve list takes it.
    std::vector<std::string> resolveOverrides;
    // Sent as User-Agent when the request has none of its own; empty sends none.
    std::string userAgent;
};

class HttpStream;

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
