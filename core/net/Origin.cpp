/*
 * Reduces a URL to lower-cased scheme and host plus a port, so that two origins can be compared
 * with ==, and tells when a hop leaves https.
 */
#include "core/net/Origin.h"

#include "core/support/Utf8.h"

namespace glimmet {

std::optional<Origin> Origin::of(const Url& url) {
    if (!url.host || url.host->empty()) {
        return std::nullopt;
    }
    Origin origin{utf8::asciiLowercased(url.scheme), utf8::asciiLowercased(*url.host), 0};
    // The URL's own port wins: https with port 80 gives 80, https without one 443, ftp without one
    // nothing.
    if (url.port) {
        origin.port = *url.port;
    } else if (origin.scheme == "http") {
        origin.port = 80;
    } else if (origin.scheme == "https") {
        origin.port = 443;
    } else {
        return std::nullopt;
    }
    return origin;
}

std::optional<Origin> Origin::of(const std::string& url) {
    const auto parsed = Url::parse(url);
    return parsed ? of(*parsed) : std::nullopt;
}

std::string Origin::hostAndPort() const {
    // The port is held apart, so a colon in the host marks an IPv6 literal.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool downgradesFromHttps(std::string_view fromScheme, std::string_view toScheme) {
    return utf8::asciiLowercased(fromScheme) == "https" && utf8::asciiLowercased(toScheme) != "https";
}

}  // namespace glimmet
