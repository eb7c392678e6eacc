#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace glimmet
