#pragma once

#include <optional>
#include <string_view>

namespace glimmet {

// The parts of a URI reference as written (percent-encoding kept). A part that the text does
// not have is absent; a present part may be empty ("http://" has an empty host).
struct UriReference {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> userInfo;
    std::optional<std::string_view> host;
    std::optional<std::string_view> port;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// Parses an absolute URI or a relative reference with the grammar of RFC 3986, repairing
// nothing: any character outside the grammar (blanks, non-ASCII, braces, a "%" without two
// hexadecimal digits), a bad IP literal or a non-numeric port gives absent. The views point
// into `text`.
std::optional<UriReference> parseUriReference(std::string_view text);

// RFC 3986 scheme syntax: an ASCII letter, then letters, digits, "+", "-" or ".".
bool isValidUriScheme(std::string_view scheme);

}  // namespace glimmet
