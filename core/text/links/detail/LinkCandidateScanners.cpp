/*
 * Finds link and domain candidates in a byte buffer, one scanner per written form, and stores them
 * in up to two MatchLists, one for links and one for domains. Scanners for ASCII schemes work from
 * a list of "://" separators; the others jump from one slash or dot to the next. The link scanners
 * take an untrimmed run, trim its trailing punctuation for the match and resume after the run. The
 * covered ranges of a list are shared state: a scanner yields to ranges already there, so the
 * order of the scanners decides which one wins. takeDomainValues turns the collected domains into
 * the final values.
 */
#include "core/text/links/detail/LinkCandidateScanners.h"

#include <cstring>
#include <unordered_set>

#include "core/text/links/detail/AuthorityScan.h"
#include "core/text/links/detail/DomainNames.h"
#include "core/text/links/detail/HostClassification.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/LinkScanSupport.h"
#include "core/text/links/detail/LinkSchemes.h"
#include "core/text/links/detail/LinkValueJoining.h"
#include "core/text/links/detail/NameVerdicts.h"
#include "core/text/links/detail/TrailingPunctuation.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {
namespace {

using detail::DottedLabels;
using detail::findNext;
using detail::findNextIn;
using detail::findNextUncoveredDot;
using detail::isPathStartByte;
using detail::scanDottedLabels;
using detail::skipDigitsAndDots;

// end is where the match stops after trimming, runEnd where scanning goes on. Keeping both stops
// the trimmed tail from being scanned again as a new candidate.
struct Candidate {
    std::int64_t end = 0;
    std::int64_t runEnd = 0;
};

// The authority from the host start, the path run when one follows, then the trim.
std::optional<Candidate> candidateFromAuthority(std::string_view bytes, std::int64_t start,
                                                std::int64_t hostStart) {
    std::int64_t authEnd = scanAuthorityEnd(bytes, hostStart);
    // A host never ends in "_": one after it closes Markdown italics ("_http://example.com_").
    while (authEnd > hostStart && byteAt(bytes, authEnd - 1) == '_') {
        --authEnd;
    }
    if (authEnd <= hostStart) {
        return std::nullopt;
    }
    std::int64_t runEnd = authEnd;
    if (authEnd < byteCount(bytes) && isPathStartByte(byteAt(bytes, authEnd))) {
        runEnd = scanLinkRunEnd(bytes, authEnd + 1);
    }
    const std::int64_t end = trimTrailingPunctuation(bytes, start, runEnd);
    // Trimming may leave nothing. The empty range still carries runEnd, so the caller can move
    // past the text; nullopt is kept for a missing host.
    if (end <= start) {
        return Candidate{start, runEnd};
    }
    return Candidate{end, runEnd};
}

// Stores the host name of a link with a scheme under the range of the whole link. In domain mode
// the overlap test reaches to the untrimmed run end, otherwise to the trimmed end; the claimed
// range is the trimmed one in both cases.
void recordDomainFromSchemeLink(std::string_view bytes, std::int64_t start, std::int64_t end,
                                std::int64_t runEnd, std::int64_t hostStart, MatchLists& domains,
                                bool domainMode) {
    if (end - start < 8) {
        return;
    }
    const std::int64_t reach = domainMode ? runEnd : end;
    if (domains.covered.overlaps({start, reach})) {
        return;
    }
    // One walk to the path: the host part starts after the last "@" and its name ends at the
    // first ":" after that "@".
    std::int64_t authEnd = hostStart;
    std::int64_t hostPart = hostStart;
    std::int64_t colon = -1;
    for (; authEnd < end; ++authEnd) {
        const unsigned char b = byteAt(bytes, authEnd);
        if (isPathStartByte(b)) {
            break;
        }
        if (b == '@') {
            hostPart = authEnd + 1;
            colon = -1;
        } else if (b == ':' && colon < 0) {
            colon = authEnd;
        }
    }
    if (hostPart >= authEnd || byteAt(bytes, hostPart) == '[') {
        return;
    }
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    if (nameEnd == hostPart) {
        return;
    }
    // The claim stands even for a host that is no valid name, so later domain scanners skip the link.
    domains.claim({start, end});
    const std::string_view name = slice(bytes, hostPart, nameEnd);
    if (NameVerdicts::of(name, NameVerdicts::Test::ipv4Literal) ||
        NameVerdicts::of(name, NameVerdicts::Test::validDomain)) {
        domains.matches.push_back({{start, end}, MatchValue::asciiLowered(slice(bytes, hostPart, nameEnd))});
    }
}

// The web and full-width scanners differ only in where the colon is and how the value is written.
void scanWebLinksAt(std::string_view bytes, std::int64_t colon, const SchemeClassification& scheme,
                    std::int64_t hostStart, bool fullwidth, MatchLists* links, MatchLists* domains,
                    bool domainMode, std::int64_t& resume) {
    // resume is the caller's loop position, so it is set on each way out. For another scheme kind
    // it moves just past the colon, or in the full-width case past the first slash, since that
    // colon takes three bytes.
    if (scheme.kind != LinkSchemeKind::web) {
        resume = fullwidth ? colon + 4 : colon + 1;
        return;
    }
    const std::int64_t start = scheme.schemeStart;
    const auto candidate = candidateFromAuthority(bytes, start, hostStart);
    if (!candidate) {
        resume = hostStart;
        return;
    }
    // Set before the test for an empty match, so a run that trims away entirely is still passed
    // over.
    resume = candidate->runEnd;
    const std::int64_t end = candidate->end;
    if (end <= start) {
        return;
    }
    // The two lists are filled independently: a range blocked in one can still enter the other.
    if (domains != nullptr) {
        recordDomainFromSchemeLink(bytes, start, end, candidate->runEnd, hostStart, *domains, domainMode);
    }
    if (links != nullptr && hasUsableHost(bytes, hostStart, end) && !links->covered.overlaps({start, end})) {
        if (fullwidth) {
            // The value is rebuilt with an ASCII "://", while the recorded range still covers the
            // original bytes.
            std::string value(slice(bytes, start, colon));
            value += "://";
            value += slice(bytes, hostStart, end);
            links->record({start, end}, escapeIPv6ZoneIdentifier(value));
        } else {
            links->record({start, end}, joinedLinkValue({}, slice(bytes, start, end)));
        }
    }
}

// The bitmap the extraction lent the lists, when it did.
const ByteBitmap* lentBitmap(const MatchLists* links, const MatchLists* domains,
                             const ByteBitmap* MatchLists::*bitmap) {
    // The domain list is consulted only when there is no link list; with neither, the result is
    // null.
    if (links != nullptr) {
        return links->*bitmap;
    }
    return domains != nullptr ? domains->*bitmap : nullptr;
}

bool hasDoubleSlashAfter(std::string_view bytes, std::int64_t colon) {
    return colon + 2 < byteCount(bytes) && byteAt(bytes, colon + 1) == '/' && byteAt(bytes, colon + 2) == '/';
}

// Skips the rest of a dotted token (version, path, file name) in one step.
std::int64_t skipHostContext(std::string_view bytes, std::int64_t from) {
    std::int64_t q = from;
    while (q < byteCount(bytes) && hostContextBytes.contains(byteAt(bytes, q))) {
        ++q;
    }
    return q;
}

// True for "5" and ".5", the signs that a number goes on. A dot without a digit after it may end a
// sentence and does not count.
bool isDigitDotDigitContinuation(std::string_view bytes, std::int64_t p) {
    const std::int64_t n = byteCount(bytes);
    if (p >= n) {
        return false;
    }
    const unsigned char b = byteAt(bytes, p);
    return isAsciiDigit(b) || (b == '.' && p + 1 < n && isAsciiDigit(byteAt(bytes, p + 1)));
}

}  // namespace

// Without a port a domain name gets https, while addressSchemePrefix gives http. Only an explicit
// port turns the choice around: 80 here, 443 or 8443 there.
std::string_view domainSchemePrefix(std::optional<int> port) {
    return port == 80 ? std::string_view("http://") : std::string_view("https://");
}

std::string_view addressSchemePrefix(std::optional<int> port) {
    return (port == 443 || port == 8443) ? std::string_view("https://") : std::string_view("http://");
}

// Separators of every scheme kind are kept, in ascending order, so one list can serve both the web
// and the custom scanner, which filter by kind. Both need that order to pass over separators
// inside an earlier link.
void findSchemeSeparators(std::string_view bytes, std::vector<SchemeSeparator>& separators) {
    separators.clear();
    for (std::int64_t colon = findNext(bytes, 0, ':'); colon >= 0; colon = findNext(bytes, colon + 1, ':')) {
        if (hasDoubleSlashAfter(bytes, colon)) {
            separators.push_back({colon, classifySchemeBeforeSeparator(bytes, colon)});
        }
    }
}

void scanWebSchemeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode) {
    std::vector<SchemeSeparator> separators;
    findSchemeSeparators(bytes, separators);
    scanWebSchemeSeparators(bytes, separators, links, domains, domainMode);
}

void scanWebSchemeSeparators(std::string_view bytes, std::span<const SchemeSeparator> separators,
                             MatchLists* links, MatchLists* domains, bool domainMode) {
    if (byteCount(bytes) < 8) {
        return;
    }
    // A separator inside the link before it is passed over.
    std::int64_t position = 3;
    for (const SchemeSeparator& separator : separators) {
        if (separator.colon >= position) {
            scanWebLinksAt(bytes, separator.colon, separator.scheme, separator.colon + 3, false, links,
                           domains, domainMode, position);
        }
    }
}

void scanFullwidthColonLinks(std::string_view bytes, MatchLists* links, MatchLists* domains,
                             bool domainMode) {
    const std::int64_t n = byteCount(bytes);
    // Four scheme bytes, three colon bytes, two slashes and one host byte make 10.
    if (n < 10) {
        return;
    }
    std::int64_t position = 4;
    while (position < n) {
        const std::int64_t slash = findNext(bytes, position, '/');
        if (slash < 0) {
            return;
        }
        // EF BC 9A is the UTF-8 form of the full-width colon U+FF1A. Requiring the slash at 7 or
        // later leaves four bytes for the scheme and keeps slash - 3 inside the buffer.
        if (slash < 7 || slash + 1 >= n || byteAt(bytes, slash + 1) != '/' ||
            byteAt(bytes, slash - 3) != 0xEF || byteAt(bytes, slash - 2) != 0xBC ||
            byteAt(bytes, slash - 1) != 0x9A) {
            position = slash + 1;
            continue;
        }
        scanWebLinksAt(bytes, slash - 3, classifySchemeBeforeSeparator(bytes, slash - 3), slash + 2, true,
                       links, domains, domainMode, position);
        // Ensures progress whatever position scanWebLinksAt has set.
        position = std::max(position, slash + 1);
    }
}

void scanCustomSchemeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode) {
    std::vector<SchemeSeparator> separators;
    findSchemeSeparators(bytes, separators);
    scanCustomSchemeSeparators(bytes, separators, links, domains, domainMode);
}

void scanCustomSchemeSeparators(std::string_view bytes, std::span<const SchemeSeparator> separators,
                                MatchLists* links, MatchLists* domains, bool domainMode) {
    if (byteCount(bytes) < 6) {
        return;
    }
    // A separator inside the link before it is passed over.
    std::int64_t position = 2;
    for (const SchemeSeparator& separator : separators) {
        const std::int64_t colon = separator.colon;
        if (colon < position) {
            continue;
        }
        // A separator of another kind advances by one byte only, so a custom scheme inside the
        // text of a web link is still examined; the overlap test drops it if that range is already
        // covered.
        position = colon + 1;
        const SchemeClassification& scheme = separator.scheme;
        if (scheme.kind != LinkSchemeKind::remote && scheme.kind != LinkSchemeKind::app) {
            continue;
        }
        const std::int64_t hostStart = colon + 3;
        // Unlike the web scanner, this takes the whole run from hostStart without looking for the
        // end of an authority first, as an application link need not have one.
        const std::int64_t runEnd = scanLinkRunEnd(bytes, hostStart);
        if (runEnd <= hostStart) {
            position = hostStart;
            continue;
        }
        // Set before trimming, so separators inside the run are skipped even when no match comes
        // of it.
        position = runEnd;
        const std::int64_t start = scheme.schemeStart;
        const std::int64_t end = trimTrailingPunctuation(bytes, start, runEnd);
        if (end <= start) {
            continue;
        }
        // An application link such as "vscode://file/x" names no host.
        if (domains != nullptr && scheme.kind == LinkSchemeKind::remote) {
            recordDomainFromSchemeLink(bytes, start, end, runEnd, hostStart, *domains, domainMode);
        }
        if (links != nullptr && hostStart < end && byteAt(bytes, hostStart) != '/' &&
            !links->covered.overlaps({start, end})) {
            links->record({start, end}, MatchValue::joined({}, slice(bytes, start, end)));
        }
    }
}

// Takes "//host/path" with no scheme in front. Two slashes alone are weak evidence, as they also
// open comments in source code, so the host must be accepted by classifyHostPort before anything
// is recorded.
void scanSchemeRelativeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains,
                             bool domainMode) {
    const std::int64_t n = byteCount(bytes);
    const ByteBitmap* slashes = lentBitmap(links, domains, &MatchLists::slashes);
    if (n < 6) {
        return;
    }
    std::int64_t position = 0;
    while (position < n) {
        const std::int64_t slash = findNextIn(slashes, bytes, position, '/');
        if (slash < 0) {
            return;
        }
        if (slash + 2 >= n || byteAt(bytes, slash + 1) != '/') {
            position = slash + 1;
            continue;
        }
        // Three or more slashes are skipped as one run; otherwise the last two of "////x" would
        // look like the start of a link.
        if (byteAt(bytes, slash + 2) == '/') {
            std::int64_t q = slash;
            while (q < n && byteAt(bytes, q) == '/') {
                ++q;
            }
            position = q;
            continue;
        }
        const std::int64_t hostStart = slash + 2;
        position = hostStart;
        if (slash > 0) {
            // A colon here belongs to a link with a scheme, and a letter or digit means the middle
            // of a path, as in "a//b". position already stands behind both slashes, so continue
            // moves on.
            const unsigned char before = byteAt(bytes, slash - 1);
            if (isAsciiAlphanumeric(before) || before == '/' || before == ':' || before == '\\') {
                continue;
            }
        }
        const auto candidate = candidateFromAuthority(bytes, slash, hostStart);
        if (!candidate) {
            continue;
        }
        // From here on the whole run is passed over, even if its host is refused.
        position = candidate->runEnd;
        const std::int64_t end = candidate->end;
        if (end <= hostStart) {
            continue;
        }
        const auto host = classifyHostPort(bytes, hostStart, end);
        if (!host) {
            continue;
        }
        if (domains != nullptr && host->domainRange) {
            const std::int64_t reach = domainMode ? candidate->runEnd : end;
            if (!domains->covered.overlaps({slash, reach})) {
                domains->record({slash, end}, MatchValue::asciiLowered(slice(bytes, host->domainRange->start,
                                                                             host->domainRange->end)));
            }
        }
        if (links != nullptr && !links->covered.overlaps({slash, end})) {
            const std::string_view prefix = host->kind == HostKind::domain ? domainSchemePrefix(host->port)
                                                                           : addressSchemePrefix(host->port);
            links->record({slash, end}, joinedLinkValue(prefix, slice(bytes, hostStart, end)));
        }
    }
}

void scanWWWLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode) {
    const std::int64_t n = byteCount(bytes);
    const ByteBitmap* dots = lentBitmap(links, domains, &MatchLists::dots);
    if (n < 7) {
        return;
    }
    const auto isW = [](unsigned char b) { return b == 'w' || b == 'W'; };
    std::int64_t position = 3;
    while (position < n) {
        const std::int64_t dot = findNextIn(dots, bytes, position, '.');
        if (dot < 0) {
            return;
        }
        position = dot + 1;
        // The search runs on dots and looks back for three w's in either case, so start lies
        // exactly three bytes before the dot.
        if (dot < 3 || !isW(byteAt(bytes, dot - 1)) || !isW(byteAt(bytes, dot - 2)) ||
            !isW(byteAt(bytes, dot - 3))) {
            continue;
        }
        const std::int64_t start = dot - 3;
        // A host byte directly before the w's means they are the tail of a longer token and not
        // the start of a name.
        if (start > 0 && (hostContextBytes.contains(byteAt(bytes, start - 1)) ||
                          followsSpacedWordCharacter(bytes, start))) {
            continue;
        }
        const DottedLabels labels = scanDottedLabels(bytes, dot + 1, isLabelByte);
        if (labels.firstLabelEnd == dot + 1 || labels.lastDot < 0) {
            continue;
        }
        const std::int64_t hostEnd = labels.end;
        const std::int64_t tldDot = labels.lastDot;
        const auto afterPort = portAfterHost(bytes, hostEnd);
        // When portAfterHost gives no result the candidate is dropped, and the search resumes
        // behind the host instead of at its inner dots.
        if (!afterPort) {
            position = hostEnd + 1;
            continue;
        }
        const std::optional<int> port = afterPort->port;
        const std::int64_t afterHost = afterPort->end;
        std::int64_t runEnd = afterHost;
        if (afterHost < n && isPathStartByte(byteAt(bytes, afterHost))) {
            runEnd = scanLinkRunEnd(bytes, afterHost + 1);
        }
        const std::int64_t end = trimTrailingPunctuation(bytes, start, runEnd);
        position = std::max(position, runEnd);
        if (domains != nullptr) {
            const std::int64_t reach = domainMode ? runEnd : end;
            if (!domains->covered.overlaps({start, reach})) {
                if (const auto host = hostRangeOfAuthority(bytes, start, end)) {
                    // Claimed before the name is tested, as in recordDomainFromSchemeLink, so the
                    // range stays taken even when no match is stored.
                    domains->claim({start, end});
                    const std::string_view name = slice(bytes, host->start, host->end);
                    if (NameVerdicts::of(name, NameVerdicts::Test::ipv4Literal) ||
                        NameVerdicts::of(name, NameVerdicts::Test::validDomain)) {
                        domains->matches.push_back(
                            {{start, end}, MatchValue::asciiLowered(slice(bytes, host->start, host->end))});
                    }
                }
            }
        }
        if (links != nullptr && end - start > 4 && !links->covered.overlaps({start, runEnd})) {
            // A host under a local suffix follows the address rule, so it gets http unless the
            // port is 443 or 8443.
            const bool local = localSuffixes().contains(slice(bytes, tldDot + 1, hostEnd));
            const std::string_view prefix = local ? addressSchemePrefix(port) : domainSchemePrefix(port);
            links->record({start, end}, MatchValue::joined(prefix, slice(bytes, start, end)));
        }
    }
}

// Works only from dots outside the ranges the list already covers, so names inside links claimed
// earlier in the same list are not reported a second time.
void scanBareDomains(std::string_view bytes, MatchLists& domains) {
    const std::int64_t n = byteCount(bytes);
    if (n < 4) {
        return;
    }
    // Starting at 1 leaves a byte in front of the dot, which makes dot - 1 readable below.
    std::int64_t position = 1;
    while (position < n) {
        const std::int64_t dot = findNextUncoveredDot(bytes, position, domains);
        if (dot < 0) {
            return;
        }
        const auto match = matchBareDomain(bytes, dot, false);
        if (!match) {
            position = dot + 1;
            // With a letter or digit on both sides the dot sits inside a token, and the rest of
            // that token is skipped at once, which avoids a new attempt at each of its dots.
            // Otherwise only this dot is passed.
            if (dot + 1 < n && isAsciiAlphanumeric(byteAt(bytes, dot - 1)) &&
                isAsciiAlphanumeric(byteAt(bytes, dot + 1))) {
                position = skipHostContext(bytes, dot + 1);
            }
            continue;
        }
        // Moves past the match before the overlap and file extension tests, so a rejected name is
        // not tried again from its next dot.
        position = match->end;
        if (domains.covered.overlaps({match->start, match->end}) ||
            NameVerdicts::of(slice(bytes, match->start, match->end), NameVerdicts::Test::fileExtension)) {
            continue;
        }
        domains.record({match->start, match->end},
                       MatchValue::asciiLowered(slice(bytes, match->start, match->end)));
    }
}

// Anchors on a dot between two digits, walks back to the first octet, then reads four octets
// forward. allowPrefix lets the match include a prefix length such as "/24".
void scanBareIPv4Addresses(std::string_view bytes, bool allowPrefix, MatchLists& domains) {
    const std::int64_t n = byteCount(bytes);
    if (n < 7) {
        return;
    }
    std::int64_t position = 1;
    while (position < n) {
        const std::int64_t dot = findNextUncoveredDot(bytes, position, domains);
        if (dot < 0) {
            return;
        }
        position = dot + 1;
        if (dot + 1 >= n || !isAsciiDigit(byteAt(bytes, dot - 1)) || !isAsciiDigit(byteAt(bytes, dot + 1))) {
            continue;
        }
        std::int64_t start = dot;
        while (start > 0 && isAsciiDigit(byteAt(bytes, start - 1))) {
            --start;
        }
        // More than three digits, or a dot in front of them, means a longer number or the middle
        // of a dotted sequence, whose remaining digits and dots are skipped in one step.
        if (dot - start > 3 || (start > 0 && byteAt(bytes, start - 1) == '.')) {
            position = skipDigitsAndDots(bytes, dot + 1);
            continue;
        }
        // Four octets; a failure resumes after the digits and dots that follow it.
        std::int64_t p = start;
        std::int64_t failedAt = -1;
        for (int octet = 0; octet < 4 && failedAt < 0; ++octet) {
            if (octet > 0) {
                if (p >= n || byteAt(bytes, p) != '.') {
                    failedAt = p;
                    break;
                }
                ++p;
            }
            std::int64_t q = p;
            int value = 0;
            // A fourth digit is not read here. It fails as a missing dot before the next octet, or
            // after the last octet as a continuation: "1.2.3.1234" stops at 123 and is refused
            // because of the 4.
            while (q < n && q - p < 3 && isAsciiDigit(byteAt(bytes, q))) {
                value = value * 10 + (byteAt(bytes, q) - '0');
                ++q;
            }
            if (q == p || (q - p > 1 && byteAt(bytes, p) == '0') || value > 255) {
                failedAt = p;
                break;
            }
            p = q;
        }
        // "1.2.3.4.5" is refused, while "1.2.3.4." matches without its final dot.
        if (failedAt < 0 && isDigitDotDigitContinuation(bytes, p)) {
            failedAt = p;
        }
        if (failedAt >= 0) {
            position = std::max(skipDigitsAndDots(bytes, failedAt), dot + 1);
            continue;
        }
        std::int64_t end = p;
        if (allowPrefix && end + 1 < n && byteAt(bytes, end) == '/' && isAsciiDigit(byteAt(bytes, end + 1))) {
            const unsigned char first = byteAt(bytes, end + 1);
            int value = first - '0';
            std::int64_t q = end + 2;
            if (first != '0' && q < n && isAsciiDigit(byteAt(bytes, q))) {
                value = value * 10 + (byteAt(bytes, q) - '0');
                ++q;
            }
            if (value <= 32 && !isDigitDotDigitContinuation(bytes, q)) {
                end = q;
            }
        }
        position = end;
        if (!domains.covered.overlaps({start, end})) {
            domains.record({start, end}, MatchValue::joined({}, slice(bytes, start, end)));
        }
    }
}

// The matches come in by value, so takeDomainValues consumes this parameter and not a vector the
// caller wants to keep.
std::vector<std::string> finalizeDomainMatches(std::vector<PositionedMatch> matches, std::int64_t maxCount) {
    return takeDomainValues(matches, maxCount);
}

// Returns at most maxCount distinct values in text order, and none for a limit below 1. The values
// are taken out of matches, so the caller should not rely on them afterwards.
std::vector<std::string> takeDomainValues(std::vector<PositionedMatch>& matches, std::int64_t maxCount) {
    std::vector<std::string> values;
    if (matches.empty() || maxCount < 1) {
        return values;
    }
    // A single match can have no duplicate, so the ordering and the key set are skipped.
    if (matches.size() == 1) {
        values.push_back(matches.front().value.take());
        return values;
    }
    DeduplicationKeys seen;
    std::string text;
    std::string key;
    for (const std::uint32_t index : firstOfEachValueInPositionOrder(matches)) {
        PositionedMatch& match = matches[index];
        // Names are compared by a lowercased key, so "Example.com" and "example.com" give one
        // value, that of the earlier match. The key must be built before take() gives the value
        // away; text and key are buffers reused between rounds.
        if (!seen.insert(lowercasedIfNeeded(match.value.view(text), key))) {
            continue;
        }
        values.push_back(match.value.take());
        if (static_cast<std::int64_t>(values.size()) >= maxCount) {
            break;
        }
    }
    return values;
}

}  // namespace glimmet::URLMatcher
