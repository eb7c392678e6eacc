/*
 * Reduces a base URL to scheme, host and port in one normal form, so that different spellings of a
 * server compare equal as plain strings. Path, query and user name are left out of the result.
 */
#include "core/net/EndpointOrigin.h"

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Utf8.h"

namespace glimmet {

std::optional<std::string> endpointOrigin(std::string_view baseURL) {
    if (!utf8::isValid(baseURL)) {
        return std::nullopt;
    }
    const std::optional<URLComponents> url =
        URLComponents::parse(unicode::trimWhitespaceAndNewlines(baseURL));
    if (!url || !url->scheme || !url->host || url->host->empty()) {
        return std::nullopt;
    }
    const std::string scheme = utf8::asciiLowercased(*url->scheme);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    std::string host = utf8::asciiLowercased(*url->host);
    // Takes off a run of trailing dots, so "host.." becomes "host", but leaves a host that is a
    // lone dot as it is instead of emptying it.
    while (host.size() > 1 && host.back() == '.') {
        host.pop_back();
    }
    const int port = url->port.value_or(scheme == "https" ? 443 : 80);
    return scheme + "://" + host + ":" + std::to_string(port);
}

}  // namespace glimmet
