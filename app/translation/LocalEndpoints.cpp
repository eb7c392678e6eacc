/*
 * Builds the host-and-port label from parsed URL parts; an explicit port wins over the one implied
 * by the scheme.
 */
#include "app/translation/LocalEndpoints.h"

#include "core/support/NumberFormat.h"

namespace glimmet {

std::optional<std::string> hostPortDescription(const std::optional<URLComponents>& url) {
    if (!url || !url->host || url->host->empty()) {
        return std::nullopt;
    }
    std::string host = *url->host;
    // A colon in the host means an IPv6 literal: unbracketed, "::1" with port 8080 would run
    // together as "::1:8080".
    if (host.find(':') != std::string::npos && !host.starts_with('[')) {
        host = "[" + host + "]";
    }
    if (url->port) {
        return host + ":" + number::formatInteger(*url->port);
    }
    if (!url->scheme) {
        return host;
    }
    std::string scheme = *url->scheme;
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (scheme == "http") {
        return host + ":80";
    }
    if (scheme == "https") {
        return host + ":443";
    }
    return host;
}

}  // namespace glimmet
