/*
 * Splits the text of an address into its parts, brings them to one normal form and writes them
 * back. parse finds the scheme, then sends file addresses one way and all others through
 * readAuthority and readRest; these fill a shared TransferAddress step by step and report failure
 * by returning false, whereupon parse drops the half-filled result. resolve builds a full address
 * from a base and a reference as plain text, then runs it through parse again, so that a joined
 * address meets the same checks as one given whole.
 */
#include "core/net/TransferAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/support/NumberFormat.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// A blank does not count as a control byte: parse refuses it separately, while resolve lets it
// through to be encoded.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The length of "scheme" in "scheme:...": a letter or digit, then letters, digits, "+", "-" or
// ".", 40 characters at most; 0 when the text does not start with one.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !utf8::isAsciiAlphanumeric(static_cast<unsigned char>(text[0]))) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size() && (utf8::isAsciiAlphanumeric(static_cast<unsigned char>(text[i])) ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    return i <= 40 && i < text.size() && text[i] == ':' ? i : 0;
}

// RFC 3986 section 5.2.4 for a path that starts with "/": "." and ".." segments go, ".." taking the
// segment before it (never above the root). Escaped dots ("%2e") are segments like any other.
std::string withoutDotSegments(std::string_view input) {
    // Works through "/a/b/../c" like this: "/a" and "/b" are copied, "/../" takes "/b" off again
    // and leaves "/c", and the result is "/a/c". A trailing dot segment leaves its slash, so
    // "/a/b/.." becomes "/a/".
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Dropping three characters keeps the slash that starts the next segment. With nothing
            // left in the output, ".." has no segment to take and the output stays empty.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t slash = output.rfind('/');
            output.resize(slash == std::string::npos ? 0 : slash);
        } else {
            // The search starts after the leading slash, so each segment takes at least one
            // character and the loop ends. Doubled slashes survive as empty segments.
            const std::size_t next = input.find('/', 1);
            const std::string_view segment = input.substr(0, next);
            output.append(segment);
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// The numeric IPv4 forms (one to four parts, each decimal, octal with a leading "0" or hexadecimal
// with "0x") in dotted decimal; absent for any other name.
std::optional<std::string> normalizedIPv4(std::string_view host) {
    std::array<std::uint64_t, 4> parts{};
    std::size_t count = 0;
    std::size_t i = 0;
    for (;;) {
        // Reached at the start of each part, so a fifth part, an empty part or a trailing dot
        // makes the text an ordinary name instead of a number.
        if (count == parts.size() || i >= host.size() ||
            !utf8::isAsciiDigit(static_cast<unsigned char>(host[i]))) {
            return std::nullopt;
        }
        int base = 10;
        if (host[i] == '0' && i + 1 < host.size() && (host[i + 1] == 'x' || host[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (host[i] == '0') {
            // The leading zero is left in place and read as a digit, so a plain "0" is valid. "08"
            // is not octal and so no number.
            base = 8;
        }
        const std::size_t digitsStart = i;
        std::uint64_t value = 0;
        for (; i < host.size() && host[i] != '.'; ++i) {
            const int digit = number::hexDigitValue(host[i]);
            if (digit < 0 || digit >= base) {
                return std::nullopt;
            }
            // The cap lies above the largest limit checked below, so a value that is too large
            // still fails there, and it is small enough that the next multiplication by 16 cannot
            // overflow 64 bits.
            value = std::min<std::uint64_t>(
                value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit),
                std::uint64_t{1} << 40);
        }
        // "0x" needs at least one digit after it; in the other bases the check at the top of the
        // loop has already seen one.
        if (base == 16 && i == digitsStart) {
            return std::nullopt;
        }
        parts[count++] = value;
        if (i == host.size()) {
            break;
        }
        ++i;  // the dot
    }
    std::uint64_t address = 0;
    const auto fits = [&](std::size_t index, std::uint64_t limit) { return parts[index] <= limit; };
    switch (count) {
        case 1:
            if (!fits(0, 0xffffffff)) {
                return std::nullopt;
            }
            address = parts[0];
            break;
        case 2:
            if (!fits(0, 0xff) || !fits(1, 0xffffff)) {
                return std::nullopt;
            }
            address = parts[0] << 24 | parts[1];
            break;
        case 3:
            if (!fits(0, 0xff) || !fits(1, 0xff) || !fits(2, 0xffff)) {
                return std::nullopt;
            }
            address = parts[0] << 24 | parts[1] << 16 | parts[2];
            break;
        default:
            for (std::size_t k = 0; k < 4; ++k) {
                if (!fits(k, 0xff)) {
                    return std::nullopt;
                }
                address = address << 8 | parts[k];
            }
            break;
    }
    return std::to_string(address >> 24 & 0xff) + "." + std::to_string(address >> 16 & 0xff) + "." +
           std::to_string(address >> 8 & 0xff) + "." + std::to_string(address & 0xff);
}

// A host name with its escapes decoded; absent for a "%" that is no escape, a control byte, or a
// character no host name holds.
std::optional<std::string> decodedHostName(std::string_view text) {
    std::string host;
    host.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || number::hexDigitValue(text[i + 1]) < 0 ||
                number::hexDigitValue(text[i + 2]) < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(number::hexDigitValue(text[i + 1]) * 16 +
                                  number::hexDigitValue(text[i + 2]));
            i += 2;
        }
        // The check comes after decoding, so an escape cannot bring in a character that would be
        // refused in plain form: "%2f" fails just as "/" would. Bytes from 0x80 up pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !utf8::isAsciiAlphanumeric(static_cast<unsigned char>(c)) && c != '-' &&
            c != '.' && c != '_' && c != '~' && c != '|') {
            return std::nullopt;
        }
        host.push_back(c);
    }
    if (host.empty()) {
        return std::nullopt;
    }
    // Tried on the decoded name, so that escaped digits count too: "%31.1" becomes "1.1" and then
    // 1.0.0.1.
    if (auto numeric = normalizedIPv4(host)) {
        return numeric;
    }
    return host;
}

bool isZoneCharacter(char c) {
    return utf8::isAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// "[address%25zone]" into the address in its shortest form (with brackets) and the zone.
bool readIPv6(std::string_view literal, TransferAddress& into) {
    // Expects the literal with both brackets, as readAuthority cuts it.
    std::string_view address = literal.substr(1, literal.size() - 2);
    if (const std::size_t percent = address.find('%'); percent != std::string_view::npos) {
        const std::string_view zone = address.substr(percent + 1);
        // The percent sign before a zone must itself be escaped as "%25", and the zone may not be
        // empty: "%25eth0" gives the zone "eth0".
        if (!zone.starts_with("25") || zone.size() == 2 ||
            !std::all_of(zone.begin() + 2, zone.end(), isZoneCharacter)) {
            return false;
        }
        into.zone = std::string(zone.substr(2));
        address = address.substr(0, percent);
    }
    const std::string text(address);
    std::array<unsigned char, 16> binary{};
    if (text.empty() || inet_pton(AF_INET6, text.c_str(), binary.data()) != 1) {
        return false;
    }
    std::array<char, INET6_ADDRSTRLEN> shortest{};
    // The system's form is taken only when it is strictly shorter: "0:0:0:0:0:0:0:1" becomes
    // "::1", but a text of equal length stays as written, including the case of its letters.
    const bool shorter = inet_ntop(AF_INET6, binary.data(), shortest.data(), shortest.size()) != nullptr &&
                         std::string_view(shortest.data()).size() < text.size();
    into.host = "[" + (shorter ? std::string(shortest.data()) : text) + "]";
    return true;
}

// "digits" into the port without leading zeros; an empty port is no port.
bool readPort(std::string_view digits, TransferAddress& into) {
    if (digits.empty()) {
        return true;
    }
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return utf8::isAsciiDigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    // Zeros go before the length is checked, so "000080" is port 80; a single "0" stays.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    // The length test comes first and keeps std::stoi within its range, since five digits always
    // fit.
    if (digits.size() > 5 || std::stoi(std::string(digits)) > 65535) {
        return false;
    }
    into.port = std::string(digits);
    return true;
}

bool readAuthority(std::string_view authority, TransferAddress& into) {
    // The login ends at the first "@". A second one ends up in the host or port, where it is
    // refused. The first colon splits the login, so "u:x:y@" gives the password "x:y"; escapes in
    // it stay as written.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const std::size_t colon = login.find(':');
        into.user = std::string(login.substr(0, colon));
        if (colon != std::string_view::npos) {
            into.password = std::string(login.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) {
        return false;
    }
    // Brackets are handled before the search for a port, because the colons inside an IPv6 address
    // would be mistaken for the port's.
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !readIPv6(authority.substr(0, close + 1), into)) {
            return false;
        }
        const std::string_view after = authority.substr(close + 1);
        return after.empty() || (after.front() == ':' && readPort(after.substr(1), into));
    }
    const std::size_t colon = authority.find(':');
    auto host = decodedHostName(authority.substr(0, colon));
    if (!host) {
        return false;
    }
    into.host = std::move(*host);
    return colon == std::string_view::npos || readPort(authority.substr(colon + 1), into);
}

// The path, query and fragment after the authority.
void readRest(std::string_view rest, TransferAddress& into) {
    // The fragment is cut off before the query is looked for, since a "?" after the "#" belongs to
    // the fragment: "/a#b?c" has no query. An empty fragment is dropped, while an empty query is
    // kept as present but empty.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        if (hash + 1 < rest.size()) {
            into.fragment = std::string(rest.substr(hash + 1));
        }
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        into.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    into.path = rest.empty() ? std::string("/") : withoutDotSegments(rest);
    if (into.path.empty()) {
        into.path = "/";
    }
}

// Takes "/path", "///path" and "//localhost/path". The host is checked but not stored, so all
// three give the same address, and text() writes it with three slashes.
bool readFileAddress(std::string_view rest, TransferAddress& into) {
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        if (!rest.starts_with("/")) {
            // Only this computer may be named.
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                return false;
            }
            const std::string host = utf8::asciiLowercased(rest.substr(0, slash));
            if (host != "localhost" && host != "127.0.0.1") {
                return false;
            }
            rest.remove_prefix(slash);
        }
    } else if (!rest.starts_with("/")) {
        return false;
    }
    readRest(rest, into);
    return true;
}

// Blanks and bytes outside ASCII percent-encoded, a blank after the "?" as "+".
std::string encodedReference(std::string_view text) {
    // "a b?c d" becomes "a%20b?c+d". A "%" is copied as it is, so existing escapes are not encoded
    // twice. inQuery is not reset at a "#", so blanks in a fragment after a query become "+" too.
    static constexpr char hex[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size());
    bool inQuery = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '?') {
            inQuery = true;
        }
        if (c == ' ') {
            encoded += inQuery ? "+" : "%20";
        } else if (byte >= 0x80) {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0xf]);
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

}  // namespace

std::optional<TransferAddress> TransferAddress::parse(std::string_view text) {
    for (const char c : text) {
        if (isControl(static_cast<unsigned char>(c)) || c == ' ') {
            return std::nullopt;
        }
    }
    const std::size_t length = schemeLength(text);
    if (length == 0) {
        return std::nullopt;
    }
    TransferAddress address;
    address.scheme = utf8::asciiLowercased(text.substr(0, length));
    std::string_view rest = text.substr(length + 1);
    if (address.scheme == "file") {
        return readFileAddress(rest, address) ? std::optional(std::move(address)) : std::nullopt;
    }
    std::size_t slashes = 0;
    while (slashes < rest.size() && slashes < 4 && rest[slashes] == '/') {
        ++slashes;
    }
    if (slashes < 1 || slashes > 3) {
        return std::nullopt;
    }
    rest.remove_prefix(slashes);
    const std::size_t end = rest.find_first_of("/?#");
    if (!readAuthority(rest.substr(0, end), address)) {
        return std::nullopt;
    }
    readRest(end == std::string_view::npos ? std::string_view() : rest.substr(end), address);
    return address;
}

std::optional<std::string> TransferAddress::resolve(std::string_view base, std::string_view reference) {
    for (const char c : reference) {
        if (isControl(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    const auto from = parse(base);
    if (!from) {
        return std::nullopt;
    }
    const std::string encoded = encodedReference(reference);
    std::string joined;
    if (schemeLength(encoded) != 0) {
        joined = encoded;
    } else if (encoded.starts_with("//")) {
        joined = from->scheme + ":" + encoded;
    } else {
        // With path, query and fragment cleared, text() writes just the scheme, login, host and
        // port, so a relative reference keeps the login of its base.
        TransferAddress origin = *from;
        origin.path.clear();
        origin.query.reset();
        origin.fragment.reset();
        joined = origin.text();
        if (encoded.starts_with("/")) {
            joined += encoded;
        } else if (encoded.starts_with("?")) {
            joined += from->path + encoded;
        } else {
            // The reference replaces whatever follows the last slash of the base path: "c" against
            // "/a/b" gives "/a/c". The path of a parsed address starts with "/", so a slash is
            // always found.
            joined += from->path.substr(0, from->path.rfind('/') + 1) + encoded;
        }
    }
    // Parsing the joined text also removes the dot segments: "../c" against "/a/b/d" is joined as
    // "/a/b/../c" and comes out as "/a/c".
    const auto resolved = parse(joined);
    return resolved ? std::optional(resolved->text()) : std::nullopt;
}

std::string TransferAddress::text() const {
    std::string out = scheme + "://";
    if (user) {
        out += *user;
        if (password) {
            out += ":" + *password;
        }
        out += "@";
    }
    if (!zone.empty()) {
        // The zone goes inside the brackets, so the closing one is taken off and put back:
        // "[fe80::1]" with zone "eth0" gives "[fe80::1%25eth0]".
        out += host.substr(0, host.size() - 1) + "%25" + zone + "]";
    } else {
        out += host;
    }
    if (port) {
        out += ":" + *port;
    }
    out += path;
    // libcurl writes no query into a file address.
    if (query && !query->empty() && scheme != "file") {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

}  // namespace glimmet
