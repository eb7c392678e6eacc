/*
 * Finds links written without a scheme: mail addresses, bare and international hosts, IP literals
 * and localhost. Most scanners hop from one telling byte to the next ("@", ".", ":" or "["), skip
 * those inside ranges already matched, walk left and right to the edges of the candidate, check
 * its name or address, and record it with a prefix that makes it a full link. They share the match
 * lists, so a range recorded by one scanner is closed to those run later and their order decides
 * who wins an overlap. The scan position moves forward on rejection too, often past the whole run,
 * which keeps long hostile-looking runs cheap.
 */
#include "core/text/links/detail/SchemelessLinkScanners.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

#include "core/support/Utf8.h"
#include "core/text/links/detail/AuthorityScan.h"
#include "core/text/links/detail/DomainNames.h"
#include "core/text/links/detail/HostClassification.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/LinkCandidateScanners.h"
#include "core/text/links/detail/LinkScanSupport.h"
#include "core/text/links/detail/LinkValueJoining.h"
#include "core/text/links/detail/NameVerdicts.h"
#include "core/text/links/detail/TrailingPunctuation.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {
namespace {

using detail::DottedLabels;
using detail::findNextUncovered;
using detail::findNextUncoveredDot;
using detail::isPathStartByte;
using detail::isZoneByte;
using detail::scanDottedLabels;
using detail::skipDigitsAndDots;

struct CandidateEnd {
    std::int64_t end = 0;     // trimmed
    std::int64_t runEnd = 0;  // before the trim
};

// From the end of a host (and port): a path, query or fragment run when one follows, then the trim.
CandidateEnd commonEnd(std::string_view bytes, std::int64_t start, std::int64_t hostEnd) {
    std::int64_t runEnd = hostEnd;
    if (hostEnd < byteCount(bytes) && isPathStartByte(byteAt(bytes, hostEnd))) {
        runEnd = scanLinkRunEnd(bytes, hostEnd + 1);
    }
    return {trimTrailingPunctuation(bytes, start, runEnd), runEnd};
}

// The range covers the source text alone; the prefix appears only in the value. The value keeps
// both parts as views, so `prefix` must not be a temporary string.
void recordWithPrefix(std::string_view bytes, std::int64_t start, std::int64_t end, std::string_view prefix,
                      MatchLists& lists) {
    lists.record({start, end}, MatchValue::joined(prefix, slice(bytes, start, end)));
}

bool hasNonASCII(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

bool isEmailDomainByte(unsigned char b) {
    return isLabelByte(b);
}

// Matches the ideograph test of the authority scan: U+3400 to U+9FFF without U+4DC0 to U+4DFF.
bool isIdeographLead(std::string_view bytes, std::int64_t i) {
    const unsigned char lead = byteAt(bytes, i);
    if (lead >= 0xE5 && lead <= 0xE9) {
        return true;
    }
    if (i + 1 >= byteCount(bytes)) {
        return false;
    }
    const unsigned char second = byteAt(bytes, i + 1);
    // In UTF-8, U+3400 starts with E3 90 and U+4000 to U+4FFF start with E4. The gap U+4DC0 to
    // U+4DFF is exactly the characters that start with E4 B7. Leads E5 to E9, answered above,
    // cover U+5000 to U+9FFF without a look at the second byte.
    return (lead == 0xE3 && second >= 0x90) || (lead == 0xE4 && second != 0xB7);
}

// Length of a UTF-8 character told by its lead byte. A stray continuation byte or an invalid lead
// counts as 1, so a walk over malformed text still moves forward.
std::int64_t stepLength(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    return 1;
}

void scanBracketedIPv6(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t position = 0;
    while (position < n) {
        const std::int64_t open = findNextUncovered(bytes, position, '[', lists.covered);
        if (open < 0) {
            return;
        }
        // A rejected bracket resumes at the very next byte, so another "[" shortly after it still
        // gets its own try.
        position = open + 1;
        if (open > 0 && ipContextBytes.contains(byteAt(bytes, open - 1))) {
            continue;
        }
        // The closing bracket is sought at most 67 bytes after the opening one, which bounds the
        // work per "[" in a text full of them.
        const std::int64_t searchEnd = std::min(n, open + 68);
        std::int64_t close = -1;
        for (std::int64_t i = open + 1; i < searchEnd; ++i) {
            if (byteAt(bytes, i) == ']') {
                close = i;
                break;
            }
        }
        if (close < 0 || close == open + 1 || !isValidIPv6(bytes, open + 1, close, true, false)) {
            continue;
        }
        const auto afterPort = portAfterHost(bytes, close + 1);
        if (!afterPort) {
            continue;
        }
        const std::optional<int> port = afterPort->port;
        const std::int64_t hostEnd = afterPort->end;
        const CandidateEnd candidate = commonEnd(bytes, open, hostEnd);
        // A trim that took the closing bracket leaves no address to link.
        if (candidate.end <= close || lists.covered.overlaps({open, candidate.end})) {
            continue;
        }
        lists.record({open, candidate.end},
                     joinedLinkValue(addressSchemePrefix(port), slice(bytes, open, candidate.end)));
        position = candidate.end;
    }
}

// What the walk left of a colon found. `start` has a meaning only when `rejected` is false.
struct LeftWalk {
    bool rejected = true;
    std::int64_t start = 0;
};

// The bare-literal pass. Every colon is tried once; the walks left and right and the trailing
// drops of a long run are shared between the colons of that run, so a text of colons and hex
// digits costs a bounded number of visits per byte.
void scanBareIPv6(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    // Two caches. The first keeps the last colon walked with its left result; the second keeps the
    // last run to the right: the colon it was read from, its end, and its end after the trailing
    // drops.
    std::int64_t cachedColon = -1;
    LeftWalk cachedLeft;
    std::int64_t cachedRunFrom = -1;
    std::int64_t cachedRunEnd = -1;
    std::int64_t cachedDropEnd = -1;

    std::int64_t position = 0;
    while (position < n) {
        const std::int64_t colon = findNextUncovered(bytes, position, ':', lists.covered);
        if (colon < 0) {
            return;
        }
        position = colon + 1;

        // Left: hexadecimal groups separated by ":" or "::".
        LeftWalk left;
        // `p` is a colon, and each turn steps over one separator and the group before it. In
        // "fe80::1" the colon at 4 has the group "fe80" before it and the walk stops at 0.
        std::int64_t p = colon;
        while (true) {
            std::int64_t separatorStart = p;
            if (separatorStart > 0 && byteAt(bytes, separatorStart - 1) == ':') {
                --separatorStart;
            }
            // The separator just reached holds the colon walked last, so everything further left
            // is known. In "fe80::1" the colon at 5 steps back to 4 and takes over that colon's
            // result without reading "fe80" again.
            if (cachedColon >= separatorStart && cachedColon <= p) {
                left = cachedLeft;
                break;
            }
            std::int64_t groupStart = separatorStart;
            while (groupStart > 0 && isHexDigit(byteAt(bytes, groupStart - 1))) {
                --groupStart;
            }
            const std::int64_t groupLength = separatorStart - groupStart;
            // Nothing stands before the separator, as in "::1", so the literal would begin with
            // the separator itself.
            if (groupLength == 0) {
                left = {false, separatorStart};
                break;
            }
            // An IPv6 group has at most four digits, so nothing left of a longer one can belong to
            // the same address and the walk ends here.
            if (groupLength >= 5) {
                left = {false, groupStart};
                break;
            }
            if (groupStart > 0) {
                const unsigned char before = byteAt(bytes, groupStart - 1);
                // The hex digits are the tail of a longer word: in "speed:1" the group read is
                // "eed" and the "p" before it rejects the colon.
                if (before == '_' || (isAsciiLetter(before) && !isHexDigit(before))) {
                    left = {true, 0};
                    break;
                }
                if (before == ':') {
                    p = groupStart - 1;
                    continue;
                }
            }
            left = {false, groupStart};
            break;
        }
        // The walk can stop without having judged the byte before the start. In "g::1" it stops at
        // the empty group at 1, and the "g" is turned away here. A "[" before the start also rules
        // out the bare form.
        if (!left.rejected && left.start > 0) {
            const unsigned char before = byteAt(bytes, left.start - 1);
            if (isAsciiAlphanumeric(before) || before == '-' || before == '.' || before == '/' ||
                before == '@' || before == '[' || before == '_') {
                left.rejected = true;
            }
        }
        // Stored after the check above, so that a later colon of the same run inherits the
        // rejection as well.
        cachedColon = colon;
        cachedLeft = left;
        if (left.rejected) {
            continue;
        }
        const std::int64_t start = left.start;

        // Right: hexadecimal digits, "." and ":", then a zone after "%".
        if (!(colon > cachedRunFrom && colon < cachedRunEnd)) {
            std::int64_t q = colon;
            bool inZone = false;
            while (q < n) {
                const unsigned char b = byteAt(bytes, q);
                if (inZone ? isZoneByte(b) : (isHexDigit(b) || b == '.' || b == ':')) {
                    ++q;
                } else if (!inZone && b == '%') {
                    inZone = true;
                    ++q;
                } else {
                    break;
                }
            }
            cachedRunFrom = colon;
            cachedRunEnd = q;
            std::int64_t end = q;
            while (end > start) {
                const unsigned char last = byteAt(bytes, end - 1);
                // Drops a closing "." or a single ":" as punctuation, but keeps a final "::",
                // which is part of an address. "fe80::1:" becomes "fe80::1", while "fe80::" stays
                // whole.
                if (last == '.' || (last == ':' && !(end - 2 >= start && byteAt(bytes, end - 2) == ':'))) {
                    --end;
                } else {
                    break;
                }
            }
            cachedDropEnd = end;
        }
        // The drops were made against the start of an earlier colon, so the shared end may lie
        // before this start; the maximum keeps the length from going negative.
        const std::int64_t end = std::max(cachedDropEnd, start);
        // Leaves out a lone "::", which is common in program text; "::1" is the shortest form that
        // passes.
        if (end - start < 3) {
            continue;
        }
        // The literal must not run on into a word or a closing bracket. A dropped "." or ":" may
        // follow it.
        if (end < n) {
            const unsigned char next = byteAt(bytes, end);
            if (isAsciiAlphanumeric(next) || next == '-' || next == ']' || next == '_') {
                continue;
            }
        }
        if (!isValidIPv6(bytes, start, end, true, true)) {
            continue;
        }
        if (end < n && byteAt(bytes, end) == '/') {
            if (const auto prefixEnd = parseIPv6PrefixLength(bytes, end)) {
                position = std::max(position, *prefixEnd);  // an address block, not a link
                continue;
            }
        }
        const CandidateEnd candidate = commonEnd(bytes, start, end);
        if (candidate.end < end || lists.covered.overlaps({start, candidate.end})) {
            continue;
        }
        std::string value = "http://[";
        value += escapeZonePercent(slice(bytes, start, end));
        value += "]";
        value += slice(bytes, end, candidate.end);
        lists.record({start, candidate.end}, std::move(value));
        position = std::max(position, candidate.end);
    }
}

}  // namespace

// Compares without regard to ASCII case. A position that is negative or too near the end gives
// false, so callers need no bounds check of their own. Neighbouring bytes are not looked at:
// "localhosts" matches too, and the scanner judges the word's edges.
bool hasLocalhostAt(std::string_view bytes, std::int64_t position) {
    static constexpr std::string_view word = "localhost";
    if (position < 0 || position + 9 > byteCount(bytes)) {
        return false;
    }
    for (std::int64_t i = 0; i < 9; ++i) {
        if (asciiLower(byteAt(bytes, position + i)) !=
            static_cast<unsigned char>(word[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

// Returns the first match at or after `from`, or -1. A negative `from` counts as 0.
std::int64_t findLocalhost(std::string_view bytes, std::int64_t from) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t i = std::max<std::int64_t>(from, 0);
#if defined(__SSE2__)
    // Sixteen positions at a time, screened by their first and last letters: a byte ORed with 0x20
    // is "l" only for "l" and "L", "t" only for "t" and "T". Only a screened position is compared.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i firstLetter = _mm_set1_epi8('l');
    const __m128i lastLetter = _mm_set1_epi8('t');
    // The second load starts eight bytes on, where the "t" would stand, and reads sixteen, so 24
    // bytes must be left. The same bound keeps the whole word inside the text for the last of the
    // sixteen positions.
    while (i + 24 <= n) {
        const auto* at = reinterpret_cast<const __m128i*>(bytes.data() + i);
        const __m128i first = _mm_or_si128(_mm_loadu_si128(at), caseBit);
        const __m128i last =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i + 8)), caseBit);
        auto screened = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(first, firstLetter), _mm_cmpeq_epi8(last, lastLetter))));
        while (screened != 0) {
            const std::int64_t candidate = i + std::countr_zero(screened);
            if (hasLocalhostAt(bytes, candidate)) {
                return candidate;
            }
            // Clears the lowest set bit. Candidates are thus tried from left to right, and the
            // first hit is the leftmost one.
            screened &= screened - 1;
        }
        i += 16;
    }
#endif
    // Takes the positions the blocks left over, or the whole text where SSE2 is not available.
    // With 30 bytes from 0, one block covers 0 to 15 and this loop tries 16 to 21.
    for (; i + 9 <= n; ++i) {
        if (hasLocalhostAt(bytes, i)) {
            return i;
        }
    }
    return -1;
}

// The host ends after the closing bracket, or else at the first of "#/:?". In "example.com:8080/a"
// that is byte 11 and in "[::1]:80" byte 5, and the port is read from there. An absent port and
// one that cannot be read both give an empty result.
std::optional<int> parseHostAndPort(std::string_view host) {
    std::size_t hostEnd = 0;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        hostEnd = close == std::string_view::npos ? host.size() : close + 1;
    } else {
        // With no delimiter the search returns npos, the largest value, and the minimum turns it
        // into the size.
        hostEnd = std::min(host.find_first_of("#/:?"), host.size());
    }
    const auto afterPort = portAfterHost(host, static_cast<std::int64_t>(hostEnd));
    return afterPort ? afterPort->port : std::nullopt;
}

std::string_view defaultSchemePrefix(std::string_view host, bool isIPAddress) {
    const std::optional<int> port = parseHostAndPort(host);
    return isIPAddress ? addressSchemePrefix(port) : domainSchemePrefix(port);
}

// Works outward from each uncovered "@". The result is true when a well-formed address was set
// aside for its unknown top-level label, or when a text that is not pure ASCII gave no match here.
bool scanEmailAddresses(std::string_view bytes, bool isASCII, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    if (n < 6) {
        return false;
    }
    bool setAside = false;
    bool recorded = false;
    // An "@" at 0 can have no local part, so the search starts at 1.
    std::int64_t position = 1;
    while (position < n) {
        const std::int64_t at = findNextUncovered(bytes, position, '@', lists.covered);
        if (at < 0) {
            break;
        }
        position = at + 1;
        std::int64_t localStart = at;
        while (localStart > 0 && emailLocalBytes.contains(byteAt(bytes, localStart - 1))) {
            --localStart;
        }
        // No address when the local part is empty or when what comes before it shows that the walk
        // stopped in the middle of something longer.
        if (localStart == at || (localStart > 0 && (emailLeadBytes.contains(byteAt(bytes, localStart - 1)) ||
                                                    followsSpacedWordCharacter(bytes, localStart)))) {
            continue;
        }
        // A local part neither starts nor ends with a dot, nor holds two in a row: the address
        // starts after leading dots, and there is none where the rule still fails.
        while (localStart < at && byteAt(bytes, localStart) == '.') {
            ++localStart;
        }
        if (localStart == at || byteAt(bytes, at - 1) == '.' ||
            slice(bytes, localStart, at).find("..") != std::string_view::npos) {
            continue;
        }
        const std::int64_t domainStart = at + 1;
        const DottedLabels labels = scanDottedLabels(bytes, domainStart, isEmailDomainByte);
        if (labels.firstLabelEnd == domainStart) {
            continue;
        }
        const std::int64_t domainEnd = labels.end;
        // Resumes after the domain even when a check below rejects it, so its bytes are walked
        // once.
        position = std::max(position, domainEnd);
        if (labels.lastDot < 0) {
            continue;
        }
        if (domainEnd < n) {
            const unsigned char next = byteAt(bytes, domainEnd);
            if (next == '-' || next == '/' || next == '_' ||
                (next == '.' && domainEnd + 1 < n && isAsciiAlphanumeric(byteAt(bytes, domainEnd + 1)))) {
                continue;
            }
        }
        if (lists.covered.overlaps({localStart, domainEnd})) {
            continue;
        }
        const std::int64_t end = trimTrailingPunctuation(bytes, localStart, domainEnd);
        // The trim may have moved the end, so the last dot found in the untrimmed domain cannot be
        // relied on here.
        std::int64_t lastDot = -1;
        for (std::int64_t i = end - 1; i > domainStart; --i) {
            if (byteAt(bytes, i) == '.') {
                lastDot = i;
                break;
            }
        }
        // The last dot of the name, which the verdicts on its last label find again.
        const std::string_view name = slice(bytes, domainStart, end);
        // The dot checks come first because the verdicts on the last label need a dot inside the
        // name.
        if (lastDot < 0 || lastDot + 1 >= end || !NameVerdicts::of(name, NameVerdicts::Test::validDomain) ||
            NameVerdicts::of(name, NameVerdicts::Test::fileExtension)) {
            continue;
        }
        if (!NameVerdicts::of(name, NameVerdicts::Test::knownTLD)) {
            setAside = true;
            continue;
        }
        recordWithPrefix(bytes, localStart, end, "mailto:", lists);
        recorded = true;
    }
    return setAside || (!isASCII && !recorded);
}

// Tries the name around each uncovered dot. Returns true when some host was left out just because
// its last label is unknown and no port vouches for it.
bool scanBareHosts(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    if (n <= 3) {
        return false;
    }
    bool setAside = false;
    std::int64_t position = 1;
    while (position < n) {
        const std::int64_t dot = findNextUncoveredDot(bytes, position, lists);
        if (dot < 0) {
            break;
        }
        position = dot + 1;
        const auto match = matchBareDomain(bytes, dot, true);
        if (!match) {
            // This dot joins two letters or digits but gives no host. The rest of the run is
            // skipped, so a long dotted run is not matched anew from each of its dots.
            if (dot > 0 && dot + 1 < n && isAsciiAlphanumeric(byteAt(bytes, dot - 1)) &&
                isAsciiAlphanumeric(byteAt(bytes, dot + 1))) {
                std::int64_t q = dot + 1;
                while (q < n && hostContextBytes.contains(byteAt(bytes, q))) {
                    ++q;
                }
                position = q;
            }
            continue;
        }
        const std::int64_t hostStart = match->start;
        const auto afterPort = portAfterHost(bytes, match->end);
        if (!afterPort) {
            // A host whose port cannot be read is dropped as a whole, and the scan goes on after
            // the byte that follows the host.
            position = match->end + 1;
            continue;
        }
        const std::optional<int> port = afterPort->port;
        const std::int64_t hostEnd = afterPort->end;
        const bool slashFollows = hostEnd < n && byteAt(bytes, hostEnd) == '/';
        const CandidateEnd candidate = commonEnd(bytes, hostStart, hostEnd);
        // Set before the checks below, so a rejected candidate is passed over together with its
        // path: the "b.com" of "a.com/b.com" is not tried by itself.
        position = std::max(position, candidate.runEnd);
        if (candidate.end <= hostStart || lists.covered.overlaps({hostStart, candidate.end})) {
            continue;
        }
        if (hostStart > 0 && (byteAt(bytes, hostStart - 1) == '\\' || byteAt(bytes, hostStart - 1) == '~')) {
            continue;
        }
        const std::string_view tld = slice(bytes, match->lastDot + 1, match->end);
        const std::string_view name = slice(bytes, hostStart, match->end);
        std::string_view prefix;
        // The order matters. A label that is both a file extension and a top-level domain must
        // meet the stricter test first; a local suffix then gets the address prefix before the
        // list of known domains is asked.
        if (NameVerdicts::of(name, NameVerdicts::Test::fileExtension)) {
            // "readme.rs/name" is a host under an ambiguous TLD; "notes.md" and "Readme.rs/x" are files.
            const bool pathFollows = slashFollows && candidate.end > hostEnd + 1;
            if (!pathFollows || tld.size() != 2 || !ambiguousTLDs().contains(tld) ||
                containsAsciiUpper(slice(bytes, hostStart, match->end))) {
                continue;
            }
            prefix = domainSchemePrefix(port);
        } else if (NameVerdicts::of(name, NameVerdicts::Test::localSuffix)) {
            prefix = addressSchemePrefix(port);
        } else if (NameVerdicts::of(name, NameVerdicts::Test::knownTLD)) {
            // An unknown last label is still accepted when a port follows, with the prefix used
            // for addresses. Without a port the name is set aside and the caller is told through
            // the result.
            prefix = domainSchemePrefix(port);
        } else if (port) {
            prefix = addressSchemePrefix(port);
        } else {
            setAside = true;
            continue;
        }
        recordWithPrefix(bytes, hostStart, candidate.end, prefix, lists);
    }
    return setAside;
}

void scanIPv6Literals(std::string_view bytes, MatchLists& lists) {
    if (byteCount(bytes) < 3) {
        return;
    }
    // The bracketed pass goes first: the ranges it records hide their colons from the bare pass,
    // which would otherwise look at the same addresses again.
    scanBracketedIPv6(bytes, lists);
    scanBareIPv6(bytes, lists);
}

// Works from the first dot of each run of digits and dots, since an address must begin with the
// digits before that dot.
void scanIPv4Addresses(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    if (n <= 6) {
        return;
    }
    std::int64_t position = 0;
    while (position < n) {
        const std::int64_t dot = findNextUncoveredDot(bytes, position, lists);
        if (dot < 0) {
            return;
        }
        position = dot + 1;
        if (dot == 0 || dot + 1 >= n || !isAsciiDigit(byteAt(bytes, dot - 1)) ||
            !isAsciiDigit(byteAt(bytes, dot + 1))) {
            continue;
        }
        std::int64_t start = dot;
        // Goes back three digits at most. In "1234.5.6.7" the start lands on the "2", and the "1"
        // before it is judged as context.
        while (start > 0 && dot - start < 3 && isAsciiDigit(byteAt(bytes, start - 1))) {
            --start;
        }
        if (start > 0 &&
            (ipContextBytes.contains(byteAt(bytes, start - 1)) || followsSpacedWordCharacter(bytes, start))) {
            // Skips the rest of the run. Otherwise its next dot would be tried as the first dot of
            // an address that begins in the middle of the number.
            position = skipDigitsAndDots(bytes, dot + 1);
            continue;
        }
        const auto addressEnd = parseIPv4(bytes, start);
        if (!addressEnd) {
            position = skipDigitsAndDots(bytes, dot + 1);
            continue;
        }
        std::int64_t hostEnd = *addressEnd;
        std::optional<int> port;
        if (hostEnd < n) {
            const unsigned char next = byteAt(bytes, hostEnd);
            // An address that runs on is none: "1.2.3.4.5" has a fifth number after the address,
            // so the whole run is skipped. "1.2.3.4." at the end of a sentence passes.
            if (isAsciiAlphanumeric(next) || next == '-' || next == '_' ||
                (next == '.' && hostEnd + 1 < n && isAsciiAlphanumeric(byteAt(bytes, hostEnd + 1)))) {
                position = std::max(position, skipDigitsAndDots(bytes, hostEnd));
                continue;
            }
            if (next == '/') {
                if (const auto prefixEnd = parseIPv4PrefixLength(bytes, hostEnd)) {
                    position = *prefixEnd;  // an address block, not a link
                    continue;
                }
            }
            if (next == ':') {
                const auto afterPort = portAfterHost(bytes, hostEnd);
                // A colon with no readable port after it rejects the address too, rather than
                // linking the part before the colon.
                if (!afterPort) {
                    position = hostEnd + 1;
                    continue;
                }
                port = afterPort->port;
                hostEnd = afterPort->end;
            }
        }
        const CandidateEnd candidate = commonEnd(bytes, start, hostEnd);
        position = std::max(position, candidate.runEnd);
        // Compared with the end of the address, not of the port: the address itself must survive
        // the trim whole.
        if (candidate.end < *addressEnd || lists.covered.overlaps({start, candidate.end})) {
            continue;
        }
        recordWithPrefix(bytes, start, candidate.end, addressSchemePrefix(port), lists);
    }
}

// Each turn moves `i` past the word, the covered range or the finished link, so no occurrence is
// tried twice.
void scanLocalhost(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    if (n <= 8) {
        return;
    }
    std::int64_t i = 0;
    while (i + 9 <= n) {
        i = findLocalhost(bytes, i);
        if (i < 0) {
            break;
        }
        if (const auto coveredEnd = lists.covered.coveredEnd(i)) {
            i = *coveredEnd;
            continue;
        }
        const std::int64_t wordEnd = i + 9;
        // The word must not be the tail of a longer name, as judged by the byte before it.
        if (i > 0 &&
            (hostContextBytes.contains(byteAt(bytes, i - 1)) || followsSpacedWordCharacter(bytes, i))) {
            i = wordEnd;
            continue;
        }
        std::int64_t hostEnd = wordEnd;
        std::optional<int> port;
        bool rejected = false;
        if (wordEnd < n) {
            const unsigned char next = byteAt(bytes, wordEnd);
            if (isAsciiAlphanumeric(next) || next == '-' || next == '_') {
                rejected = true;
            } else if (next == '.') {
                // "localhost." at the end of a sentence is accepted, while "localhost.example" is
                // a different host and is rejected.
                rejected = wordEnd + 1 < n && isAsciiAlphanumeric(byteAt(bytes, wordEnd + 1));
            } else if (next == ':') {
                const auto afterPort = portAfterHost(bytes, wordEnd);
                // As with IPv4, a colon without a readable port rejects the whole candidate.
                rejected = !afterPort;
                if (afterPort) {
                    port = afterPort->port;
                    hostEnd = afterPort->end;
                }
            }
        }
        if (rejected) {
            i = wordEnd;
            continue;
        }
        const CandidateEnd candidate = commonEnd(bytes, i, hostEnd);
        if (candidate.end < wordEnd || lists.covered.overlaps({i, candidate.end})) {
            i = wordEnd;
            continue;
        }
        recordWithPrefix(bytes, i, candidate.end, addressSchemePrefix(port), lists);
        i = candidate.end;
    }
}

// Looks for hosts with at least one character outside ASCII, in the name or in its last label.
// Returns true when it recorded nothing, except for a text under five bytes, which gives false at
// once.
bool scanInternationalHosts(std::string_view bytes, MatchLists& lists) {
    const std::int64_t n = byteCount(bytes);
    if (n < 5) {
        return false;
    }
    bool recorded = false;
    // The left walk crosses dots, so the stop found from the previous dot is reused when a later
    // walk reaches it; every dot inside a host yields that same host, so the scan resumes after it.
    std::int64_t cachedDot = -1;
    std::int64_t cachedStart = 0;
    std::int64_t position = 0;
    while (position < n) {
        const std::int64_t dot = findNextUncoveredDot(bytes, position, lists);
        if (dot < 0) {
            break;
        }
        position = dot + 1;

        std::int64_t start = dot;
        while (start > 0) {
            if (start - 1 == cachedDot) {
                start = cachedStart;
                break;
            }
            const unsigned char b = byteAt(bytes, start - 1);
            if (b < 0x80) {
                if (isLabelByte(b) || b == '.') {
                    --start;
                    continue;
                }
                break;
            }
            std::int64_t lead = start - 1;
            // Steps back from the character's last byte to its lead byte, at most three bytes, the
            // most a UTF-8 character has after its lead.
            while (lead > 0 && utf8::isContinuation(byteAt(bytes, lead)) && start - 1 - lead < 3) {
                --lead;
            }
            // The text is cut at `start`, so the test sees this character as the last one and
            // nothing to its right.
            if (isHostBoundaryAt(bytes.substr(0, static_cast<std::size_t>(start)), lead)) {
                break;
            }
            start = lead;
        }
        // Stored even if the checks below reject the start, since a later dot of the same run
        // would reach the same stop.
        cachedDot = dot;
        cachedStart = start;
        // At 0 there is no byte before the host to judge. A text that begins with the dot itself
        // is rejected here as well, as its first label is empty.
        if (start == 0) {
            if (byteAt(bytes, 0) == '-' || byteAt(bytes, 0) == '.') {
                continue;
            }
        } else if (start == dot || byteAt(bytes, start) == '-' || byteAt(bytes, start) == '.' ||
                   hostContextBytes.contains(byteAt(bytes, start - 1))) {
            continue;
        }

        std::int64_t p = dot;
        std::int64_t hostEnd = -1;
        std::int64_t tldDot = -1;
        // Each turn takes one dot and the label after it, and moves the end only when that label
        // is not empty. In "bücher.de." the host thus ends before the final dot, and `tldDot` is
        // the dot before "de".
        while (p < n && byteAt(bytes, p) == '.') {
            std::int64_t r = p + 1;
            const bool asciiLabel = r < n && byteAt(bytes, r) < 0x80;
            bool reachedEnd = false;
            while (r < n) {
                const unsigned char b = byteAt(bytes, r);
                if (b < 0x80) {
                    if (isLabelByte(b)) {
                        ++r;
                        continue;
                    }
                    break;
                }
                // A label that begins in ASCII ends at the first ideograph, so running text
                // written straight after a host stays out of it: "bücher.de中文" ends after "de".
                if (isHostBoundaryAt(bytes, r) || (asciiLabel && isIdeographLead(bytes, r))) {
                    break;
                }
                const std::int64_t length = stepLength(b);
                // The text breaks off inside a character. The remaining bytes count as part of the
                // label, and the walk ends without reading past the text.
                if (r + length > n) {
                    r = n;
                    reachedEnd = true;
                    break;
                }
                r += length;
            }
            if (r == p + 1) {
                break;
            }
            tldDot = p;
            hostEnd = r;
            p = r;
            if (reachedEnd) {
                break;
            }
        }
        if (tldDot < 0) {
            continue;
        }
        // The scan passes the host before its checks, so the other dots of a rejected host are not
        // tried again.
        position = std::max(position, hostEnd);
        // Names wholly in ASCII are not recorded by this scan.
        if (!hasNonASCII(slice(bytes, start, hostEnd))) {
            continue;
        }
        const std::string_view tld = slice(bytes, tldDot + 1, hostEnd);
        bool local = false;
        if (hasNonASCII(tld)) {
            const std::string_view name = slice(bytes, start, tldDot);
            // A bare number before a non-ASCII label, as in a numbered list item written without a
            // space, is not a host. The name is never empty here, because an empty first label was
            // rejected above.
            const bool digitsOnly = std::all_of(
                name.begin(), name.end(), [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); });
            if (!idnTLDs().containsText(tld) || digitsOnly) {
                continue;
            }
        } else {
            // An ASCII last label needs to be a local suffix or a known domain. The local case is
            // kept in mind because it takes the prefix used for addresses.
            local = localSuffixes().contains(tld);
            if (!local && !isKnownTLD(bytes, tldDot + 1, hostEnd)) {
                continue;
            }
        }
        const auto afterPort = portAfterHost(bytes, hostEnd);
        if (!afterPort) {
            continue;
        }
        const std::optional<int> port = afterPort->port;
        const std::int64_t afterHost = afterPort->end;
        const CandidateEnd candidate = commonEnd(bytes, start, afterHost);
        // The trim may shorten the path but must leave the host whole.
        if (candidate.end < hostEnd || lists.covered.overlaps({start, candidate.end})) {
            continue;
        }
        recordWithPrefix(bytes, start, candidate.end,
                         local ? addressSchemePrefix(port) : domainSchemePrefix(port), lists);
        recorded = true;
        position = std::max(position, candidate.end);
    }
    return !recorded;
}

}  // namespace glimmet::URLMatcher
