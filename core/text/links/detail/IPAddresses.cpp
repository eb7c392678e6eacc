/*
 * Reads IPv4 and IPv6 literals straight out of a byte buffer by position. The parse functions
 * start at a position and return where the literal stops, leaving the caller to judge what
 * follows, while the validity tests demand that a given range is consumed to its end. Both styles
 * share the same octet rules, and isValidIPv6 hands a dotted tail to parseIPv4. The two escape
 * functions work on text already cut out and rewrite the percent sign in front of a zone.
 */
#include "core/text/links/detail/IPAddresses.h"

#include <algorithm>
#include <string>

#include "core/text/links/detail/LinkScanSupport.h"

namespace glimmet::URLMatcher {

using detail::findByte;
using detail::isZoneByte;

namespace {

// One octet: 1 to 3 digits, no leading zero, at most 255; a fourth digit fails. Returns its end.
std::optional<std::int64_t> parseOctet(std::string_view bytes, std::int64_t position) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = position;
    int value = 0;
    while (p < n && isAsciiDigit(byteAt(bytes, p))) {
        // Stopping here also keeps value at 999 or below, so a long digit run cannot overflow the
        // int.
        if (p - position == 3) {
            return std::nullopt;
        }
        value = value * 10 + (byteAt(bytes, p) - '0');
        ++p;
    }
    const std::int64_t digits = p - position;
    if (digits == 0 || (digits > 1 && byteAt(bytes, position) == '0') || value > 255) {
        return std::nullopt;
    }
    return p;
}

// Reads at most maxDigits digits, then requires that the number really stops there. With two
// digits and a maximum of 32, "/24" passes, "/33" is too large, and "/240" stops before the 0 and
// fails on it. A zero ends the number at once, so "/0" passes and "/08" fails.
std::optional<std::int64_t> parsePrefixLength(std::string_view bytes, std::int64_t slash, int maxDigits,
                                              int maxValue) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = slash + 1;
    if (slash < 0 || p >= n || byteAt(bytes, slash) != '/' || !isAsciiDigit(byteAt(bytes, p))) {
        return std::nullopt;
    }
    const bool leadingZero = byteAt(bytes, p) == '0';
    int value = byteAt(bytes, p) - '0';
    ++p;
    if (!leadingZero) {
        for (int i = 1; i < maxDigits && p < n && isAsciiDigit(byteAt(bytes, p)); ++i, ++p) {
            value = value * 10 + (byteAt(bytes, p) - '0');
        }
    }
    if (value > maxValue) {
        return std::nullopt;
    }
    if (p < n) {
        const unsigned char next = byteAt(bytes, p);
        if (isAsciiAlphanumeric(next) || next == '#' || next == '-' || next == '/' || next == '?' ||
            next == '_') {
            return std::nullopt;
        }
        // A dot may end a sentence: "/24." is accepted with the end before the dot, "/24.5" is
        // refused.
        if (next == '.' && p + 1 < n && isAsciiAlphanumeric(byteAt(bytes, p + 1))) {
            return std::nullopt;
        }
    }
    return p;
}

}  // namespace

bool isIPv4Literal(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end - start < 7 || end - start > 15) {
        return false;
    }
    // Cut only at the back, so positions stay those of the buffer while parseOctet finds no digits
    // beyond end.
    const std::string_view range = bytes.substr(0, static_cast<std::size_t>(end));
    std::int64_t p = start;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p >= end || byteAt(range, p) != '.') {
                return false;
            }
            ++p;
        }
        const auto octetEnd = parseOctet(range, p);
        if (!octetEnd) {
            return false;
        }
        p = *octetEnd;
    }
    return p == end;
}

// What follows the fourth octet is left to the caller: "1.2.3.4.5" returns the position of the
// last dot.
std::optional<std::int64_t> parseIPv4(std::string_view bytes, std::int64_t position) {
    const std::int64_t n = byteCount(bytes);
    if (position < 0) {
        return std::nullopt;
    }
    std::int64_t p = position;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p >= n || byteAt(bytes, p) != '.') {
                return std::nullopt;
            }
            ++p;
        }
        const auto octetEnd = parseOctet(bytes, p);
        if (!octetEnd) {
            return std::nullopt;
        }
        p = *octetEnd;
    }
    return p;
}

std::optional<std::int64_t> parseIPv4PrefixLength(std::string_view bytes, std::int64_t slash) {
    return parsePrefixLength(bytes, slash, 2, 32);
}

std::optional<std::int64_t> parseIPv6PrefixLength(std::string_view bytes, std::int64_t slash) {
    return parsePrefixLength(bytes, slash, 3, 128);
}

// Splits off an optional zone, walks the groups once while counting them and noting a "::", and
// judges the count at the end. requireDigit wants a decimal digit in the address, which refuses
// "a::b".
bool isValidIPv6(std::string_view bytes, std::int64_t start, std::int64_t end, bool allowZone,
                 bool requireDigit) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return false;
    }
    // The address part is at most 45 bytes, so the zone separator is looked for no further.
    constexpr std::int64_t kMaxAddress = 45;
    std::int64_t addressEnd = end;
    if (allowZone) {
        // The window is 46 bytes, so a "%" right after a 45-byte address is still found; one
        // further on fails the length test below.
        const std::int64_t percent = findByte(bytes, start, std::min(end, start + kMaxAddress + 1), '%');
        if (percent >= 0) {
            std::int64_t zoneStart = percent + 1;
            // "%25en0" and "%en0" both yield the zone "en0"; "%25" with nothing after it leaves an
            // empty zone and fails.
            if (end - zoneStart >= 2 && byteAt(bytes, zoneStart) == '2' &&
                byteAt(bytes, zoneStart + 1) == '5') {
                zoneStart += 2;
            }
            if (zoneStart >= end) {
                return false;
            }
            for (std::int64_t i = zoneStart; i < end; ++i) {
                if (!isZoneByte(byteAt(bytes, i))) {
                    return false;
                }
            }
            addressEnd = percent;
        }
    }
    const std::int64_t length = addressEnd - start;
    if (length < 2 || length > kMaxAddress) {
        return false;
    }
    const std::string_view address = bytes.substr(0, static_cast<std::size_t>(addressEnd));
    std::int64_t p = start;
    bool compressed = false;
    bool sawDigit = false;
    int groups = 0;
    if (byteAt(address, p) == ':') {
        if (byteAt(address, p + 1) != ':') {
            return false;
        }
        compressed = true;
        p += 2;
        if (p == addressEnd) {
            return !requireDigit;
        }
    }
    while (p < addressEnd) {
        std::int64_t q = p;
        bool groupHasDigit = false;
        while (q < addressEnd && isHexDigit(byteAt(address, q))) {
            groupHasDigit = groupHasDigit || isAsciiDigit(byteAt(address, q));
            ++q;
        }
        if (q < addressEnd && byteAt(address, q) == '.') {
            const auto ipv4End = parseIPv4(address, p);
            if (!ipv4End || *ipv4End != addressEnd) {
                return false;
            }
            groups += 2;
            sawDigit = true;
            p = addressEnd;
            break;
        }
        if (q == p || q - p > 4) {
            return false;
        }
        sawDigit = sawDigit || groupHasDigit;
        ++groups;
        p = q;
        if (p == addressEnd) {
            break;
        }
        if (byteAt(address, p) != ':') {
            return false;
        }
        // A second "::" would make the number of omitted groups ambiguous. The address may end in
        // "::" but not in a single colon.
        if (p + 1 < addressEnd && byteAt(address, p + 1) == ':') {
            if (compressed) {
                return false;
            }
            compressed = true;
            p += 2;
            if (p == addressEnd) {
                break;
            }
            if (byteAt(address, p) == ':') {
                return false;
            }
        } else {
            ++p;
            if (p == addressEnd) {
                return false;
            }
        }
    }
    // "::" stands for at least one group, so at most seven may be written out: "1::8" counts two
    // and passes, "1:2:3" fails.
    if (compressed ? groups > 7 : groups != 8) {
        return false;
    }
    if (requireDigit && (!sawDigit || groups < 1)) {
        return false;
    }
    return true;
}

std::string escapeZonePercent(std::string_view text) {
    const std::size_t percent = text.find('%');
    if (percent == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view after = text.substr(percent + 1);
    // "25" alone is taken as the zone itself, so "%25" becomes "%2525" while "%25en0" stays.
    if (after.size() > 2 && after.substr(0, 2) == "25") {
        return std::string(text);
    }
    std::string out(text.substr(0, percent));
    out += "%25";
    out += after;
    return out;
}

// Without a bracket pair, or with nothing to escape inside it, the text comes back unchanged. The
// bracketed part is not checked to be an address.
std::string escapeIPv6ZoneIdentifier(std::string_view text) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) {
        return std::string(text);
    }
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    std::string escaped = escapeZonePercent(inner);
    if (escaped == inner) {
        return std::string(text);
    }
    std::string out(text.substr(0, open + 1));
    out += escaped;
    out += text.substr(close);
    return out;
}

}  // namespace glimmet::URLMatcher
