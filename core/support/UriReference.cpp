/*
 * Cuts a URI reference into views of its parts, from the outside in: the fragment, the query, the
 * scheme, the authority, and what remains is the path. The order matters, because a "?" or ":"
 * behind a "#" belongs to the fragment and must be gone before the next delimiter is sought. Each
 * part is checked against its own set of characters as it is cut, and the first bad one ends the
 * parse. Nothing is decoded or copied.
 */
#include "core/support/UriReference.h"

#include <cstddef>

namespace glimmet {
namespace {

// Plain ranges rather than the C library's tests, so the locale has no say and a byte of a
// non-ASCII character is never a letter.
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or a whole "%XX".
bool isValidComponent(std::string_view text, std::string_view extra) {
    // An empty text passes, which is what lets a host, query or path be present but empty.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The length is tested before the digits are read: "%4" fails here, "%41" just fits.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        // ":", "@", "/" and "?" are in neither set, so each caller names in `extra` those its part
        // may hold.
        if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isDecOctet(std::string_view s) {
    if (s.empty() || s.size() > 3) {
        return false;
    }
    for (const char c : s) {
        if (!isDigit(c)) {
            return false;
        }
    }
    // "0" is an octet, "01" is not.
    if (s.size() > 1 && s[0] == '0') {
        return false;
    }
    // At most three digits get this far, so the value cannot exceed 999 and overflow.
    int value = 0;
    for (const char c : s) {
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

// The first three passes each take an octet and its dot; the fourth must find no dot. "1.2.3"
// fails at the third pass, "1.2.3.4.5" at the fourth.
bool isIPv4Address(std::string_view s) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = s.find('.');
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
    // Nothing on one side of "::" is legal and adds no pieces, as in "::1" or "1::".
    if (s.empty()) {
        return 0;
    }
    int pieces = 0;
    while (true) {
        const std::size_t colon = s.find(':');
        const std::string_view group = s.substr(0, colon);
        // A dotted group counts only when no colon follows it, so an IPv4 address can stand only
        // at the end.
        if (colon == std::string_view::npos && allowIPv4 && group.find('.') != std::string_view::npos) {
            return isIPv4Address(group) ? pieces + 2 : -1;
        }
        if (group.empty() || group.size() > 4) {
            return -1;
        }
        for (const char c : group) {
            if (!isHexDigit(c)) {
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
    const int before = ipv6Pieces(head, false);
    const int after = ipv6Pieces(tail, true);
    // "::" stands for at least one piece.
    return before >= 0 && after >= 0 && before + after <= 7;
}

bool isIPvFuture(std::string_view s) {
    // The shortest form is "v1.x": four characters.
    if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) {
        return false;
    }
    std::size_t i = 1;
    while (i < s.size() && isHexDigit(s[i])) {
        ++i;
    }
    // Refuses a missing version ("v.x"), a missing dot, and nothing after the dot.
    if (i == 1 || i >= s.size() || s[i] != '.' || i + 1 == s.size()) {
        return false;
    }
    for (const char c : s.substr(i + 1)) {
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
            return false;
        }
    }
    return true;
}

// May leave `out` partly filled when it returns false; the caller then drops it whole.
bool parseAuthority(std::string_view authority, UriReference& out) {
    // Splits at the first "@". A second one stays in the host part and is refused there.
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isValidComponent(userInfo, ":")) {
            return false;
        }
        out.userInfo = userInfo;
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    // The bracket is looked for before any colon, since an IPv6 address is full of colons.
    // "[::1]:80" gives host "[::1]" and rest ":80".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view literal = authority.substr(1, close - 1);
        if (!isIPv6Address(literal) && !isIPvFuture(literal)) {
            return false;
        }
        out.host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (!isValidComponent(host, "")) {
            return false;
        }
        // Set even when empty, so a present host tells that the text had "//".
        out.host = host;
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (!rest.empty()) {
        if (rest.front() != ':') {
            return false;
        }
        // Only digits are required. "h:" gives a present, empty port, and "99999" passes, so any
        // range is for the caller to check.
        const std::string_view port = rest.substr(1);
        for (const char c : port) {
            if (!isDigit(c)) {
                return false;
            }
        }
        out.port = port;
    }
    return true;
}

}  // namespace

bool isValidUriScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    for (const char c : scheme.substr(1)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::optional<UriReference> parseUriReference(std::string_view text) {
    UriReference out;
    std::string_view rest = text;

    // The first "#" counts; another one falls into the fragment, where it is not allowed.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!isValidComponent(fragment, ":@/?")) {
            return std::nullopt;
        }
        out.fragment = fragment;
        rest = rest.substr(0, hash);
    }
    // Later question marks belong to the query: "a?b?c" has query "b?c".
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!isValidComponent(query, ":@/?")) {
            return std::nullopt;
        }
        out.query = query;
        rest = rest.substr(0, question);
    }

    // A scheme is everything before the first ":" when that colon comes before any "/".
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, colon);
        if (!isValidUriScheme(scheme)) {
            // Not a scheme, and a relative path may not hold ":" in its first segment.
            return std::nullopt;
        }
        out.scheme = scheme;
        rest.remove_prefix(colon + 1);
    }

    // Needs no scheme: "//h/p" has an authority too. Only "/" can end it, as the query and
    // fragment are already cut off.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), out)) {
            return std::nullopt;
        }
        // The slash stays with the path, so after an authority the path is either empty or starts
        // with "/".
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!isValidComponent(rest, ":@/")) {
        return std::nullopt;
    }
    out.path = rest;
    return out;
}

}  // namespace glimmet
