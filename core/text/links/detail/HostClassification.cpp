/*
 * Takes an authority apart into user part, host and port, and sorts a host written without a
 * scheme into domain or address. The same two steps open each of the range functions: the
 * authority is cut at the first path, query or fragment byte, then the host is taken from after
 * its last "@". Some callers need just a loose test or the host's range; the full classification
 * goes on to try bracketed IPv6, localhost, IPv4, international names and ASCII domains in that
 * order, and the first form that fits decides. Nothing is kept between calls, and an empty
 * optional means the text is no host.
 */
#include "core/text/links/detail/HostClassification.h"

#include <algorithm>

#include "core/text/links/detail/DomainNames.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/LinkScanSupport.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

using detail::findByte;

namespace {

bool isPathStart(unsigned char b) {
    return b == '#' || b == '/' || b == '?';
}

// Lead byte below 0xE0: 2, below 0xF0: 3, otherwise 4.
std::int64_t hostSequenceLength(unsigned char lead) {
    // Meant for bytes of 0x80 and above. The length comes from the lead byte alone, so the caller
    // has to clamp the step to the end of its range.
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::int64_t findLastByte(std::string_view bytes, std::int64_t from, std::int64_t to, char c) {
    for (std::int64_t i = to - 1; i >= from; --i) {
        if (bytes[static_cast<std::size_t>(i)] == c) {
            return i;
        }
    }
    return -1;
}

// The end of the authority of [start, end): the first "#", "/" or "?", or end.
std::int64_t authorityEnd(std::string_view bytes, std::int64_t start, std::int64_t end) {
    for (std::int64_t i = start; i < end; ++i) {
        if (isPathStart(byteAt(bytes, i))) {
            return i;
        }
    }
    return end;
}

std::int64_t hostPartStart(std::string_view bytes, std::int64_t start, std::int64_t authEnd) {
    // The last "@" counts, so "a@b@host" has its host after the second one. An "@" in the path is
    // out of reach because the search stops at authEnd. When "@" is the final byte the result
    // equals authEnd, which callers treat as an empty host.
    const std::int64_t at = findLastByte(bytes, start, authEnd, '@');
    return at < 0 ? start : at + 1;
}

}  // namespace

PortParse parsePort(std::string_view bytes, std::int64_t colon) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = colon + 1;
    if (colon < 0 || p >= n || !isAsciiDigit(byteAt(bytes, p))) {
        return {PortStatus::noDigit, 0, 0};
    }
    // A leading zero is refused whatever follows, so neither "0" nor "080" is a port.
    if (byteAt(bytes, p) == '0') {
        return {PortStatus::invalid, 0, 0};
    }
    int value = 0;
    const std::int64_t digitsStart = p;
    while (p < n && isAsciiDigit(byteAt(bytes, p))) {
        // A sixth digit fails before it is added, which keeps value at 99999 or less until the
        // range check.
        if (p - digitsStart == 5) {
            return {PortStatus::invalid, 0, 0};
        }
        value = value * 10 + (byteAt(bytes, p) - '0');
        ++p;
    }
    if (value < 1 || value > 65535) {
        return {PortStatus::invalid, 0, 0};
    }
    // The digits must not run on into a word or a second number: "80a", "80_x" and "80:90" are
    // invalid, while "80:" followed by a space is port 80 and ends at the second colon.
    if (p < n) {
        const unsigned char next = byteAt(bytes, p);
        if (isAsciiLetter(next) || next == '_' ||
            (next == ':' && p + 1 < n && isAsciiDigit(byteAt(bytes, p + 1)))) {
            return {PortStatus::invalid, 0, 0};
        }
    }
    return {PortStatus::valid, value, p};
}

std::optional<PortAfterHost> portAfterHost(std::string_view bytes, std::int64_t hostEnd) {
    if (hostEnd >= byteCount(bytes) || byteAt(bytes, hostEnd) != ':') {
        return PortAfterHost{std::nullopt, hostEnd};
    }
    const PortParse parsed = parsePort(bytes, hostEnd);
    switch (parsed.status) {
        case PortStatus::valid:
            return PortAfterHost{parsed.value, parsed.end};
        case PortStatus::noDigit:
            return PortAfterHost{std::nullopt, hostEnd};
        case PortStatus::invalid:
            break;
    }
    return std::nullopt;
}

bool hasUsableHost(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return false;
    }
    const std::int64_t authEnd = authorityEnd(bytes, start, end);
    const std::int64_t hostStart = hostPartStart(bytes, start, authEnd);
    if (hostStart >= authEnd) {
        return false;
    }
    // For a bracketed host it is enough that a closing bracket follows; the address inside is not
    // checked here.
    if (byteAt(bytes, hostStart) == '[') {
        return hostStart != authEnd - 1 && findByte(bytes, hostStart + 1, authEnd, ']') >= 0;
    }
    const std::int64_t colon = findByte(bytes, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    if (nameEnd <= hostStart || byteAt(bytes, hostStart) == '.' || byteAt(bytes, nameEnd - 1) == '.') {
        return false;
    }
    // One letter, digit or byte beyond ASCII is enough, so "---" is refused. Label lengths and the
    // port are left unchecked.
    for (std::int64_t i = hostStart; i < nameEnd; ++i) {
        const unsigned char b = byteAt(bytes, i);
        if (isAsciiAlphanumeric(b) || b >= 0x80) {
            return true;
        }
    }
    return false;
}

std::optional<ByteRange> hostRangeOfAuthority(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return std::nullopt;
    }
    const std::int64_t authEnd = authorityEnd(bytes, start, end);
    const std::int64_t hostStart = hostPartStart(bytes, start, authEnd);
    if (hostStart >= authEnd || byteAt(bytes, hostStart) == '[') {
        return std::nullopt;
    }
    const std::int64_t colon = findByte(bytes, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    if (nameEnd <= hostStart) {
        return std::nullopt;
    }
    return ByteRange{hostStart, nameEnd};
}

namespace {

std::optional<HostClassification> classifyInternationalName(std::string_view bytes, std::int64_t start,
                                                            std::int64_t end, std::optional<int> port) {
    // Cutting the buffer at end keeps isHostBoundaryAt from reading bytes of the port or path as
    // part of the name.
    const std::string_view name = bytes.substr(0, static_cast<std::size_t>(end));
    if (byteAt(name, start) == '.' || byteAt(name, end - 1) == '.') {
        return std::nullopt;
    }
    std::int64_t lastDot = -1;
    std::int64_t labelLength = 0;
    std::int64_t p = start;
    while (p < end) {
        const unsigned char b = byteAt(name, p);
        if (b < 0x80) {
            if (b == '.') {
                if (labelLength == 0) {
                    return std::nullopt;
                }
                lastDot = p;
                labelLength = 0;
            } else if (!isLabelByte(b)) {
                return std::nullopt;
            } else {
                ++labelLength;
            }
            ++p;
            continue;
        }
        if (isHostBoundaryAt(name, p)) {
            return std::nullopt;
        }
        // One sequence counts once, however many bytes it has; the count serves to tell an empty
        // label from a filled one.
        ++labelLength;
        p = std::min(end, p + hostSequenceLength(b));
    }
    if (lastDot < 0 || lastDot + 1 >= end) {
        return std::nullopt;
    }
    const std::string_view tld = slice(name, lastDot + 1, end);
    const bool asciiTLD =
        std::all_of(tld.begin(), tld.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (asciiTLD && localSuffixes().contains(tld)) {
        return HostClassification{HostKind::address, port, std::nullopt};
    }
    return HostClassification{HostKind::domain, port, std::nullopt};
}

}  // namespace

std::optional<HostClassification> classifyHostPort(std::string_view bytes, std::int64_t start,
                                                   std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return std::nullopt;
    }
    // The helpers take the buffer's size as their limit, so the text is cut at end to keep them
    // inside the range.
    const std::string_view range = bytes.substr(0, static_cast<std::size_t>(end));
    const std::int64_t authEnd = authorityEnd(range, start, end);
    const bool atEnd = authEnd == end;
    const std::int64_t hostStart = hostPartStart(range, start, authEnd);
    if (hostStart >= authEnd) {
        return std::nullopt;
    }
    const std::string_view authority = range.substr(0, static_cast<std::size_t>(authEnd));

    if (byteAt(range, hostStart) == '[') {
        const std::int64_t close = findByte(range, hostStart + 1, authEnd, ']');
        if (close < 0 || !isValidIPv6(range, hostStart + 1, close, true, false)) {
            return std::nullopt;
        }
        if (close == authEnd - 1) {
            return HostClassification{HostKind::address, std::nullopt, std::nullopt};
        }
        const auto afterPort = portAfterHost(authority, close + 1);
        // After the bracket there must be a whole port that reaches the end of the authority. In
        // "[::1]:8080" the bracket closes at 4 and the port ends at 10; "[::1]:" and "[::1]x" both
        // fail here.
        if (!afterPort || !afterPort->port || afterPort->end != authEnd) {
            return std::nullopt;
        }
        return HostClassification{HostKind::address, afterPort->port, std::nullopt};
    }

    const std::int64_t colon = findByte(range, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    std::optional<int> port;
    if (colon >= 0) {
        if (nameEnd == hostStart) {
            return std::nullopt;
        }
        const auto afterPort = portAfterHost(authority, colon);
        if (!afterPort || !afterPort->port || afterPort->end != authEnd) {
            return std::nullopt;
        }
        port = afterPort->port;
    }
    const std::string_view name = slice(range, hostStart, nameEnd);
    const ByteRange nameRange{hostStart, nameEnd};
    if (equalsIgnoringAsciiCase(name, "localhost")) {
        return HostClassification{HostKind::address, port, std::nullopt};
    }
    if (isIPv4Literal(range, hostStart, nameEnd)) {
        if (!port && !atEnd && byteAt(range, authEnd) == '/') {
            const auto prefixEnd = parseIPv4PrefixLength(range, authEnd);
            if (prefixEnd && *prefixEnd == end) {
                return std::nullopt;  // a CIDR block, not a host
            }
        }
        return HostClassification{HostKind::address, port, nameRange};
    }
    // Names beyond ASCII branch off before isValidDomainName, whose last label must be ASCII
    // letters, punycode or, with a port, letters and digits.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return classifyInternationalName(range, hostStart, nameEnd, port);
    }
    if (!isValidDomainName(range, hostStart, nameEnd, port.has_value())) {
        return std::nullopt;
    }
    const std::int64_t lastDot = findLastByte(range, hostStart + 1, nameEnd, '.');
    if (lastDot < 0) {
        return std::nullopt;
    }
    const std::string_view tld = slice(range, lastDot + 1, nameEnd);
    // The extension test comes before the known-label test, so a last label found in both tables
    // reads as a file unless the exception below applies.
    if (isFileExtension(range, hostStart, lastDot, nameEnd)) {
        // "readme.md/x" names a host under an ambiguous TLD; "README.md/x" and "notes.txt" name files.
        if (!atEnd && byteAt(range, authEnd) == '/' && authEnd + 1 < end && tld.size() == 2 &&
            ambiguousTLDs().contains(tld) && !containsAsciiUpper(name)) {
            return HostClassification{HostKind::domain, port, nameRange};
        }
        return std::nullopt;
    }
    if (localSuffixes().contains(tld)) {
        return HostClassification{HostKind::address, port, nameRange};
    }
    if (isKnownTLD(range, lastDot + 1, nameEnd)) {
        return HostClassification{HostKind::domain, port, nameRange};
    }
    // The last label is in none of the tables here. A port then makes the host an address; without
    // one it still counts as a domain, and the caller gets the name's range in both cases.
    return HostClassification{port ? HostKind::address : HostKind::domain, port, nameRange};
}

}  // namespace glimmet::URLMatcher
