#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// An absolute address read by the rules of libcurl's URL parser (the one the network helper's
// transfers use), without opening libcurl: the program checks exactly the address the transfer will
// fetch. Its leniencies are kept (one to three slashes after the scheme, dot segments removed,
// numeric IPv4 forms and IPv6 literals normalised, percent escapes in a host name decoded); the few
// forms libcurl reads in a way of its own (a "%" in a host name that is no escape, an IPv6 zone not
// written "%25") are refused, so they are never fetched.
struct TransferAddress {
    std::string scheme;  // lower case
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;                  // empty for a file address; an IPv6 literal has its brackets
    std::string zone;                  // an IPv6 literal's zone, without "%25"
    std::optional<std::string> port;   // digits without leading zeros, only when written
    std::string path;                  // "/" at least
    std::optional<std::string> query;  // present ("" when empty) when a "?" was written
    std::optional<std::string> fragment;

    static std::optional<TransferAddress> parse(std::string_view text);
    // A reference (absolute or relative, as a Location header holds it) against a base address,
    // blanks and bytes outside ASCII percent-encoded; the resolved address's text.
    static std::optional<std::string> resolve(std::string_view base, std::string_view reference);

    // The normalised text, which reads back to itself.
    std::string text() const;
};

}  // namespace glimmet
