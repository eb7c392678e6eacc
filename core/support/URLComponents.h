#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// The one strict RFC 3986 parser: the parts of an absolute URL or relative reference, each kept as
// written (percent-encoded), so that replacing one part and writing the URL back leaves the
// others byte for byte. It repairs nothing and resolves nothing; what is fetched goes through Url,
// libcurl's own reading, so that what is checked is what the transfer will use.
struct URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Present when the URL has an authority ("//"); may then be empty. An IPv6 literal keeps
    // its brackets.
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Absent when the text is no URL: characters outside printable ASCII or not allowed where
    // they stand, a bad percent escape, a bad IP literal (IPv6 with an optional "%25" zone, or
    // "v1.x" future form), a bad port (digits only, at most 65535), or a relative reference whose
    // first segment holds ":" (a bare "host:port" or an invalid scheme).
    static std::optional<URLComponents> parse(std::string_view text);

    // The same parse after percent-encoding, part by part, every byte that is not allowed where it
    // stands (blanks, non-ASCII, "%" without two hexadecimal digits, a second "#"). What encoding
    // cannot mend (a bad port, a bad IP literal, a bare "host:port") still gives absent.
    static std::optional<URLComponents> parseEncodingInvalid(std::string_view text);

    std::string string() const;

    // Scheme syntax: an ASCII letter, then letters, digits, "+", "-" or ".".
    static bool isValidScheme(std::string_view scheme);

    bool operator==(const URLComponents&) const = default;
};

}  // namespace glimmet
