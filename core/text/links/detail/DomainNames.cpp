/*
 * Decides whether a run of ASCII bytes reads as a dotted host name, and what its last label says
 * about it. One function checks a range whose bounds the caller already has; another is given just
 * a dot and walks outwards from it to find the bounds, returning them as offsets into the same
 * buffer. Both accept a punycode last label by one shared test, while table lookups tell known
 * top-level labels from file extensions. End offsets passed in are cut back to the buffer's size
 * before bytes are read.
 */
#include "core/text/links/detail/DomainNames.h"

#include <algorithm>

#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

namespace {

// xn-- followed by label bytes, 6 to 63 bytes long.
bool isPunycodeLabel(std::string_view bytes, std::int64_t start, std::int64_t end) {
    // Checking the length first keeps the four fixed-offset reads below inside the label. A hyphen
    // in last place is not tested here; the callers do that themselves.
    const std::int64_t length = end - start;
    if (length < 6 || length > 63) {
        return false;
    }
    if (asciiLower(byteAt(bytes, start)) != 'x' || asciiLower(byteAt(bytes, start + 1)) != 'n' ||
        byteAt(bytes, start + 2) != '-' || byteAt(bytes, start + 3) != '-') {
        return false;
    }
    for (std::int64_t i = start + 4; i < end; ++i) {
        if (!isLabelByte(byteAt(bytes, i))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isValidDomainName(std::string_view bytes, std::int64_t start, std::int64_t end,
                       bool allowAlphanumericTLD) {
    end = std::min(end, byteCount(bytes));
    const std::int64_t length = end - start;
    if (start < 0 || length < 4 || length > 253) {
        return false;
    }
    std::int64_t labelStart = start;
    int labels = 0;
    // The loop runs one step past the last byte so that the final label is closed by the same code
    // as the others. For "ab.com" labels close at i = 2 and i = 6, leaving labels = 2 and
    // labelStart = 3.
    for (std::int64_t i = start; i <= end; ++i) {
        if (i < end && byteAt(bytes, i) != '.') {
            if (!isLabelByte(byteAt(bytes, i))) {
                return false;
            }
            continue;
        }
        // A label ends at i.
        const std::int64_t labelLength = i - labelStart;
        if (labelLength == 0 || labelLength > 63 || !isAsciiAlphanumeric(byteAt(bytes, labelStart)) ||
            byteAt(bytes, i - 1) == '-') {
            return false;
        }
        ++labels;
        // Leaving before labelStart moves keeps it on the last label, which the checks after the
        // loop read as the top-level label.
        if (i == end) {
            break;
        }
        labelStart = i + 1;
    }
    if (labels < 2) {
        return false;
    }
    const std::int64_t tldLength = end - labelStart;
    if (tldLength < 2) {
        return false;
    }
    // Punycode labels may hold digits and hyphens, which the letter loops below would refuse, so
    // they are accepted first.
    if (isPunycodeLabel(bytes, labelStart, end)) {
        return true;
    }
    if (allowAlphanumericTLD) {
        if (!isAsciiLetter(byteAt(bytes, labelStart))) {
            return false;
        }
        for (std::int64_t i = labelStart + 1; i < end; ++i) {
            if (!isAsciiAlphanumeric(byteAt(bytes, i))) {
                return false;
            }
        }
        return true;
    }
    for (std::int64_t i = labelStart; i < end; ++i) {
        if (!isAsciiLetter(byteAt(bytes, i))) {
            return false;
        }
    }
    return true;
}

std::optional<BareDomainMatch> matchBareDomain(std::string_view bytes, std::int64_t dot, bool allowPortTLD) {
    const std::int64_t n = byteCount(bytes);
    if (dot <= 0 || dot >= n - 1 || byteAt(bytes, dot) != '.' ||
        !isAsciiAlphanumeric(byteAt(bytes, dot - 1)) || !isAsciiAlphanumeric(byteAt(bytes, dot + 1))) {
        return std::nullopt;
    }
    std::int64_t start = dot - 1;
    // The walk takes the label before the dot; the byte that stopped it then decides whether a
    // host may begin here.
    while (start > 0 && isLabelByte(byteAt(bytes, start - 1))) {
        --start;
    }
    if (start > 0 &&
        (hostContextBytes.contains(byteAt(bytes, start - 1)) || followsSpacedWordCharacter(bytes, start))) {
        return std::nullopt;
    }
    if (byteAt(bytes, start) == '-' || dot - start > 63) {
        return std::nullopt;
    }
    std::int64_t lastDot = dot;
    std::int64_t p = dot;
    // Each turn takes one more label to the right. A dot with no letter or digit after it stops
    // the loop, so "example.com." gives start 0, lastDot 7 and end 11, without the closing dot.
    while (p + 1 < n && byteAt(bytes, p) == '.' && isAsciiAlphanumeric(byteAt(bytes, p + 1))) {
        std::int64_t labelEnd = p + 1;
        while (labelEnd < n && isLabelByte(byteAt(bytes, labelEnd))) {
            ++labelEnd;
        }
        if (labelEnd - (p + 1) > 63 || byteAt(bytes, labelEnd - 1) == '-') {
            return std::nullopt;
        }
        lastDot = p;
        p = labelEnd;
    }
    const std::int64_t end = p;
    if (end - start < 4 || end - start > 253) {
        return std::nullopt;
    }
    if (end < n) {
        const unsigned char next = byteAt(bytes, end);
        if (isAsciiAlphanumeric(next) || next == '-' || next == '_') {
            return std::nullopt;
        }
        if (next == '.' && end + 1 < n && isAsciiAlphanumeric(byteAt(bytes, end + 1))) {
            return std::nullopt;
        }
    }
    const std::int64_t tldStart = lastDot + 1;
    const std::int64_t tldLength = end - tldStart;
    bool accepted = isPunycodeLabel(bytes, tldStart, end);
    if (!accepted && tldLength >= 2 && tldLength <= 24) {
        accepted = true;
        for (std::int64_t i = tldStart; i < end; ++i) {
            if (!isAsciiLetter(byteAt(bytes, i))) {
                accepted = false;
                break;
            }
        }
    }
    // A colon after the name lets a last label with digits through, so "db.node1:5432" can match
    // when the flag is set. What follows the colon is not looked at here.
    if (!accepted && allowPortTLD && end < n && byteAt(bytes, end) == ':' &&
        isAsciiLetter(byteAt(bytes, tldStart))) {
        accepted = true;
        for (std::int64_t i = tldStart; i < end; ++i) {
            if (!isAsciiAlphanumeric(byteAt(bytes, i))) {
                accepted = false;
                break;
            }
        }
    }
    if (!accepted) {
        return std::nullopt;
    }
    return BareDomainMatch{start, lastDot, end};
}

bool isKnownTLD(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (end <= start) {
        return false;
    }
    // The closing hyphen is tested here because isPunycodeLabel does not look for one.
    if (isPunycodeLabel(bytes, start, end) && byteAt(bytes, end - 1) != '-') {
        return true;
    }
    return knownTLDs().contains(slice(bytes, start, end));
}

bool isFileExtension(std::string_view bytes, std::int64_t nameStart, std::int64_t dot, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    const std::string_view extension = slice(bytes, dot + 1, end);
    if (extension.empty()) {
        return false;
    }
    if (extension.size() > 8) {
        return fileExtensions().contains(extension);
    }
    // The extension has 1 to 8 bytes at this point, which is what the dereference of the key
    // relies on.
    const std::uint64_t key = *packedLowercaseKey(extension);
    if (fileExtensions().packed().contains(key)) {
        return true;
    }
    static const std::uint64_t appKey = *packedLowercaseKey("app");
    if (key != appKey || dot <= nameStart) {
        return false;
    }
    // A capitalised single name such as "Safari.app" is an application bundle, not a host.
    const std::string_view name = slice(bytes, nameStart, dot);
    return name.find('.') == std::string_view::npos && containsAsciiUpper(name);
}

}  // namespace glimmet::URLMatcher
