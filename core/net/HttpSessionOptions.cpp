/*
 * Reads proxy settings through a lookup function, so the process environment and any other source
 * share one precedence, then picks a proxy by URL scheme.
 */
#include "core/net/HttpSessionOptions.h"

#include <cstdlib>
#include <initializer_list>

namespace glimmet {

HttpProxyEnvironment HttpProxyEnvironment::fromEnvironment(
    const std::function<std::optional<std::string>(const char* name)>& lookup) {
    // An empty value counts as unset: with https_proxy empty and HTTPS_PROXY set, the latter is
    // used.
    const auto first = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (auto value = lookup(name); value && !value->empty()) {
                return *value;
            }
        }
        return std::string();
    };
    HttpProxyEnvironment environment;
    // CGI servers put a request's Proxy header into HTTP_PROXY, so that name is not read.
    environment.httpProxy = first({"http_proxy"});
    environment.httpsProxy = first({"https_proxy", "HTTPS_PROXY"});
    environment.allProxy = first({"all_proxy", "ALL_PROXY"});
    environment.noProxy = first({"no_proxy", "NO_PROXY"});
    return environment;
}

HttpProxyEnvironment HttpProxyEnvironment::fromProcessEnvironment() {
    return fromEnvironment([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
}

std::string HttpProxyEnvironment::proxyFor(std::string_view scheme) const {
    // Any scheme but http and https gets allProxy; noProxy is not consulted here.
    const std::string& specific = scheme == "https" ? httpsProxy : scheme == "http" ? httpProxy : allProxy;
    return specific.empty() ? allProxy : specific;
}

}  // namespace glimmet
