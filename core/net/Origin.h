#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/net/Url.h"

namespace glimmet {

// Where a request is delivered: scheme, host and port. A redirect that keeps all three stays with
// the server the request was meant for.
struct Origin {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 literals without their brackets
    int port = 0;        // the scheme's own when the URL names none
    bool operator==(const Origin&) const = default;

    // Absent without a host, or without a port when the scheme has no default one.
    static std::optional<Origin> of(const Url& url);
    static std::optional<Origin> of(const std::string& url);

    // "host:port", an IPv6 literal in brackets.
    std::string hostAndPort() const;
};

// A hop that leaves https for anything weaker.
bool downgradesFromHttps(std::string_view fromScheme, std::string_view toScheme);

}  // namespace glimmet
