/*
 * Adapts TransferAddress to the smaller Url: parse moves over the parts it keeps and drops user,
 * password, zone and fragment, while resolve passes its arguments straight through.
 */
#include "core/net/Url.h"

#include "core/net/TransferAddress.h"

namespace glimmet {

std::optional<Url> Url::parse(const std::string& text) {
    auto address = TransferAddress::parse(text);
    if (!address) {
        return std::nullopt;
    }
    Url url;
    url.scheme = std::move(address->scheme);
    // An empty host, as in a file address, leaves url.host absent rather than "".
    if (!address->host.empty()) {
        std::string& host = address->host;
        // "[::1]" is stored as "::1".
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        url.host = std::move(host);
    }
    if (address->port) {
        url.port = std::stoi(*address->port);
    }
    url.path = std::move(address->path);
    url.query = std::move(address->query);
    return url;
}

std::optional<std::string> Url::resolve(const std::string& base, const std::string& reference) {
    return TransferAddress::resolve(base, reference);
}

}  // namespace glimmet
