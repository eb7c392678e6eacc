#pragma once

#include <optional>
#include <string>

namespace glimmet {

// The parts of an absolute URL, as libcurl's URL parser reads them (TransferAddress). Kept apart
// from the strict URLComponents on purpose: what is fetched is judged (local host, port, scheme)
// exactly as the transfer will read it, leniencies and resolution of references included.
struct Url {
    std::string scheme;               // lower case
    std::optional<std::string> host;  // IPv6 literals without their brackets
    std::optional<int> port;          // only when written in the URL
    std::string path;                 // "/" when none was written
    std::optional<std::string> query;

    // Any scheme is accepted; absent when the text is not an absolute URL.
    static std::optional<Url> parse(const std::string& text);
    // A reference (absolute or relative, as a Location header holds it) against a base URL.
    static std::optional<std::string> resolve(const std::string& base, const std::string& reference);
};

}  // namespace glimmet
