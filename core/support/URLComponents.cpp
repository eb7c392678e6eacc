/*
 * Splits a URL into scheme, user info, host, port, path, query and fragment, and joins them again.
 * `parse` checks each part against the characters allowed in it and keeps percent escapes as
 * written, so `string` can join the parts without encoding. `parseEncodingInvalid` first escapes
 * what a part refuses and then hands the result to `parse`, which decides what is valid. Both cut
 * the fragment off first, then the query, and only then look for scheme, authority and path.
 */
#include "core/support/URLComponents.h"

#include <cstring>

#include "core/support/NumberFormat.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

bool isAlpha(char c) {
    return utf8::isAsciiLetter(static_cast<unsigned char>(c));
}
bool isDigit(char c) {
    return utf8::isAsciiDigit(static_cast<unsigned char>(c));
}
bool isHex(char c) {
    return utf8::isHexDigit(static_cast<unsigned char>(c));
}
bool isUnreserved(char c) {
    // strchr also finds the NUL that ends its list, so a NUL byte passes here and in isSubDelim;
    // isEncodedRun refuses it with a test of its own.
    return isAlpha(c) || isDigit(c) || std::strchr("-._~", c) != nullptr;
}
bool isSubDelim(char c) {
    return std::strchr("!$&'()*+,;=", c) != nullptr;
}

// Every character is allowed by `allowed` or starts a valid percent escape.
template <typename Allowed>
bool isEncodedRun(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two characters must follow the "%": in "%4" the size is 2 and 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and goes on to the digit tests.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (c == '\0' || !allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isPathChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}
// Serves the fragment too. "#" is not in the set, so a second one in a URL fails in `parse` and is
// escaped by `parseEncodingInvalid`.
bool isQueryChar(char c) {
    return isPathChar(c) || c == '?';
}
bool isUserInfoChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':';
}
bool isRegNameChar(char c) {
    return isUnreserved(c) || isSubDelim(c);
}
bool isDecOctet(std::string_view s) {
    // A leading zero is refused, so "0" passes and "01" does not. Three digits at most keep the
    // sum below at 999 or less.
    if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) {
        return false;
    }
    int value = 0;
    for (const char c : s) {
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isIPv4Address(std::string_view s) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = s.find('.');
        // The first three parts need a dot after them and the last must have none, so "1.2.3" and
        // "1.2.3.4.5" both fail.
        if (part < 3) {
            if (dot == std::string_view::npos || !isDecOctet(s.substr(0, dot))) {
                return false;
            }
            s.remove_prefix(dot + 1);
        } else if (dot != std::string_view::npos || !isDecOctet(s)) {
            return false;
        }
    }
    return true;
}

// Counts the 16-bit pieces of a run of "h16" groups separated by ":", the last of which may be
// an IPv4 address (two pieces); -1 when malformed.
int ipv6Pieces(std::string_view s, bool allowIPv4) {
    // An empty run is no error, because either side of "::" may be empty. Without a "::" the
    // caller wants exactly eight pieces, so an empty address still fails.
    if (s.empty()) {
        return 0;
    }
    int pieces = 0;
    while (true) {
        const std::size_t colon = s.find(':');
        const std::string_view group = s.substr(0, colon);
        if (colon == std::string_view::npos && allowIPv4 && group.find('.') != std::string_view::npos) {
            return isIPv4Address(group) ? pieces + 2 : -1;
        }
        if (group.empty() || group.size() > 4) {
            return -1;
        }
        for (const char c : group) {
            if (!isHex(c)) {
                return -1;
            }
        }
        ++pieces;
        if (colon == std::string_view::npos) {
            return pieces;
        }
        s.remove_prefix(colon + 1);
        if (s.empty()) {
            return -1;
        }
    }
}

bool isIPv6Address(std::string_view s) {
    const std::size_t gap = s.find("::");
    if (gap == std::string_view::npos) {
        return ipv6Pieces(s, true) == 8;
    }
    const std::string_view head = s.substr(0, gap);
    const std::string_view tail = s.substr(gap + 2);
    if (tail.find("::") != std::string_view::npos) {
        return false;
    }
    // The part before the gap may not hold an IPv4 address, which can only end the whole address.
    // "::1" gives 0 and 1 and passes; "1:2:3:4::5:6:7:8" gives 4 + 4 = 8 and fails.
    const int before = ipv6Pieces(head, false);
    const int after = ipv6Pieces(tail, true);
    // "::" stands for at least one piece.
    return before >= 0 && after >= 0 && before + after <= 7;
}

bool isIPvFuture(std::string_view s) {
    // The shortest form has four characters, as in "v1.a": the "v", a hexadecimal digit, a dot and
    // one character more.
    if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) {
        return false;
    }
    std::size_t i = 1;
    while (i < s.size() && isHex(s[i])) {
        ++i;
    }
    if (i == 1 || i >= s.size() || s[i] != '.' || i + 1 == s.size()) {
        return false;
    }
    for (const char c : s.substr(i + 1)) {
        if (!isUserInfoChar(c)) {
            return false;
        }
    }
    return true;
}

// Fills user, password, host and port. On false some of them may already be set, so the caller
// must drop `out`, as `parse` does.
bool parseAuthority(std::string_view authority, URLComponents& out) {
    // The last "@" ends the user info. An earlier one then lies inside it and is refused, since
    // isUserInfoChar does not allow "@".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isEncodedRun(userInfo, isUserInfoChar)) {
            return false;
        }
        // Only the first colon splits: "a:b:c" gives user "a" and password "b:c". "a:" gives an
        // empty password and "a" none at all.
        const std::size_t colon = userInfo.find(':');
        out.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            out.password = std::string(userInfo.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view rest;
    // Brackets are handled first because the colons inside them would otherwise be taken for the
    // start of the port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // The host keeps its brackets, so `string` can write it back unchanged.
        host = authority.substr(0, close + 1);
        std::string_view literal = host.substr(1, host.size() - 2);
        // RFC 6874: an IPv6 zone follows an escaped "%" ("[fe80::1%25en0]").
        if (const std::size_t zone = literal.find("%25"); zone != std::string_view::npos) {
            const std::string_view zoneID = literal.substr(zone + 3);
            if (zoneID.empty() || !isEncodedRun(zoneID, isUnreserved)) {
                return false;
            }
            literal = literal.substr(0, zone);
            // A zone goes with an IPv6 address alone, so isIPvFuture is not tried here.
            if (!isIPv6Address(literal)) {
                return false;
            }
        } else if (!isIPv6Address(literal) && !isIPvFuture(literal)) {
            return false;
        }
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (!isEncodedRun(host, isRegNameChar)) {
            return false;
        }
    }
    out.host = std::string(host);
    if (!rest.empty()) {
        const std::string_view digits = rest.substr(1);
        // A colon with no digits is accepted and leaves the port absent, so "//a:" comes back from
        // `string` as "//a".
        if (!digits.empty()) {
            // Five digits reach 99999 at most, so the sum cannot overflow before the range test.
            // Zeros in front count as well: "000080" is refused.
            if (digits.size() > 5) {
                return false;
            }
            int port = 0;
            for (const char c : digits) {
                if (!isDigit(c)) {
                    return false;
                }
                port = port * 10 + (c - '0');
            }
            if (port > 65535) {
                return false;
            }
            out.port = port;
        }
    }
    return true;
}

// Copies the run, percent-encoding each byte that `allowed` refuses (and a "%" that starts no escape).
template <typename Allowed>
void appendEncoded(std::string& out, std::string_view text, Allowed allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // An escape already there keeps its "%", so it is not encoded twice; its two digits pass
        // in the next turns. "a b%20c" becomes "a%20b%20c", and "100%" becomes "100%25".
        const bool escape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        // The range test comes before `allowed`, so control bytes, NUL and bytes of non-ASCII
        // characters are always escaped: the bytes C3 A9 become "%C3%A9".
        if (escape || (byte > 0x20 && byte < 0x7F && c != '%' && allowed(c))) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
}

// The length of the scheme syntax at the start of the text (0 when none).
std::size_t schemeLength(std::string_view text) {
    // A length alone proves no scheme: "example.com/a" gives 11, and the parsers also ask for a
    // colon right after it.
    if (text.empty() || !isAlpha(text.front())) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size() &&
           (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    return i;
}

void appendEncodedAuthority(std::string& out, std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        appendEncoded(out, authority.substr(0, at), isUserInfoChar);
        out += '@';
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        // An IP literal is right or wrong as written; encoding cannot mend it.
        out += authority;
        return;
    }
    const std::size_t colon = authority.find(':');
    appendEncoded(out, authority.substr(0, colon), isRegNameChar);
    if (colon != std::string_view::npos) {
        // The port is copied unencoded, so a bad one is left for `parse` to refuse.
        out += authority.substr(colon);
    }
}

}  // namespace

bool URLComponents::isValidScheme(std::string_view scheme) {
    // The test for empty is needed because an empty text has length 0 on both sides of the
    // comparison.
    return !scheme.empty() && schemeLength(scheme) == scheme.size();
}

std::optional<URLComponents> URLComponents::parseEncodingInvalid(std::string_view text) {
    std::string_view rest = text;
    // Absent and empty are kept apart, so "a?" gets its "?" back although nothing follows it.
    std::optional<std::string_view> fragment;
    std::optional<std::string_view> query;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    std::string out;
    out.reserve(text.size() + 16);
    if (const std::size_t i = schemeLength(rest); i > 0 && i < rest.size() && rest[i] == ':') {
        out += rest.substr(0, i + 1);
        rest.remove_prefix(i + 1);
    }
    if (rest.starts_with("//")) {
        out += "//";
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        appendEncodedAuthority(out, rest.substr(0, pathStart));
        rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    }
    appendEncoded(out, rest, isPathChar);
    if (query) {
        out += '?';
        appendEncoded(out, *query, isQueryChar);
    }
    if (fragment) {
        out += '#';
        appendEncoded(out, *fragment, isQueryChar);
    }
    // Some texts still give nothing after encoding, such as one with a port above 65535 or a
    // broken IP literal.
    return parse(out);
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    // From here on the text is visible ASCII without NUL. isIPvFuture relies on this, as it calls
    // isUserInfoChar without the NUL test of isEncodedRun.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return std::nullopt;
        }
    }
    URLComponents out;
    std::string_view rest = text;

    // The fragment goes first because it may contain "?": "a#b?c" has the fragment "b?c" and no
    // query.
    const std::size_t fragmentStart = rest.find('#');
    if (fragmentStart != std::string_view::npos) {
        const std::string_view fragment = rest.substr(fragmentStart + 1);
        if (!isEncodedRun(fragment, isQueryChar)) {
            return std::nullopt;
        }
        out.fragment = std::string(fragment);
        rest = rest.substr(0, fragmentStart);
    }
    const std::size_t queryStart = rest.find('?');
    if (queryStart != std::string_view::npos) {
        const std::string_view query = rest.substr(queryStart + 1);
        if (!isEncodedRun(query, isQueryChar)) {
            return std::nullopt;
        }
        out.query = std::string(query);
        rest = rest.substr(0, queryStart);
    }

    // A host and port without "//" are read as a scheme and a path: "localhost:8080" gives
    // "localhost" and "8080".
    if (const std::size_t i = schemeLength(rest); i > 0 && i < rest.size() && rest[i] == ':') {
        out.scheme = std::string(rest.substr(0, i));
        rest.remove_prefix(i + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // Query and fragment are already gone, so the authority ends at the first "/" or at the
        // end of the text; in the latter case the path is empty.
        const std::size_t pathStart = rest.find('/');
        if (!parseAuthority(rest.substr(0, pathStart), out)) {
            return std::nullopt;
        }
        rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    } else if (!out.scheme) {
        // Without a scheme or authority, a colon in the first segment is refused, as it would read
        // like the end of a scheme: "1a:b" fails and "./1a:b" passes.
        const std::string_view firstSegment = rest.substr(0, rest.find('/'));
        if (firstSegment.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (!isEncodedRun(rest, isPathChar)) {
        return std::nullopt;
    }
    out.path = std::string(rest);
    return out;
}

// Joins the parts as they stand, so a caller who sets one must give it already encoded.
std::string URLComponents::string() const {
    std::string out;
    if (scheme) {
        out += *scheme;
        out += ':';
    }
    // User, password and port are written only along with a host, and a password only along with a
    // user.
    if (host) {
        out += "//";
        if (user) {
            out += *user;
            if (password) {
                out += ':';
                out += *password;
            }
            out += '@';
        }
        out += *host;
        if (port) {
            out += ':';
            out += number::formatInteger(*port);
        }
    }
    out += path;
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

}  // namespace glimmet
