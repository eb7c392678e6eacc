#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Byte-level predicates shared by link extraction, the candidate scanners and normalisation: scheme
// classification, where a link's authority and run end, trailing punctuation, domain names, IP
// literals, ports and host classification. The buffer's size is the limit (see
// URLMatcherPrimitives.h); ranges are half-open and an inverted range counts as empty.
namespace glimmet::URLMatcher {

enum class LinkSchemeKind { none, web, remote, app };

struct SchemeClassification {
    LinkSchemeKind kind = LinkSchemeKind::none;
    std::int64_t schemeStart = 0;

    bool operator==(const SchemeClassification&) const = default;
};

enum class HostKind { domain, address };

struct HostClassification {
    HostKind kind = HostKind::domain;
    std::optional<int> port;
    // The host name that may be reported as a domain or address.
    std::optional<ByteRange> domainRange;

    bool operator==(const HostClassification&) const = default;
};

struct BareDomainMatch {
    std::int64_t start = 0;
    std::int64_t lastDot = 0;
    std::int64_t end = 0;

    bool operator==(const BareDomainMatch&) const = default;
};

enum class PortStatus {
    valid,
    noDigit,  // nothing numeric after the colon: callers may read the colon as punctuation
    invalid,  // digits followed, but they are no port
};

struct PortParse {
    PortStatus status = PortStatus::noDigit;
    int value = 0;
    std::int64_t end = 0;  // after the digits, when valid

    bool operator==(const PortParse&) const = default;
};

struct LinkFeatureFlags {
    bool atSign = false;
    bool letterAfterDot = false;
    bool nonASCIIAtDot = false;
    bool digitDotDigit = false;
    bool colon = false;

    bool operator==(const LinkFeatureFlags&) const = default;
};

// The letters before a "://" (or "：//"); `colon` is the colon or the full-width colon's first byte.
SchemeClassification classifySchemeBeforeSeparator(std::string_view bytes, std::int64_t colon);

// The first link terminator at or after start, or the buffer's end.
std::int64_t scanLinkRunEnd(std::string_view bytes, std::int64_t start);
std::int64_t scanAuthorityEnd(std::string_view bytes, std::int64_t start);
// The same, walking every byte with the label state (what scanAuthorityEnd does past ASCII).
std::int64_t scanAuthorityEndByteByByte(std::string_view bytes, std::int64_t start);

// The end of [start, end) once trailing punctuation (and unbalanced closing brackets) is cut.
std::int64_t trimTrailingPunctuation(std::string_view bytes, std::int64_t start, std::int64_t end);
std::string trimTrailingPunctuation(std::string_view text);

bool isValidDomainName(std::string_view bytes, std::int64_t start, std::int64_t end,
                       bool allowAlphanumericTLD);
std::optional<BareDomainMatch> matchBareDomain(std::string_view bytes, std::int64_t dot, bool allowPortTLD);
bool isKnownTLD(std::string_view bytes, std::int64_t start, std::int64_t end);
bool isFileExtension(std::string_view bytes, std::int64_t nameStart, std::int64_t dot, std::int64_t end);

bool isIPv4Literal(std::string_view bytes, std::int64_t start, std::int64_t end);
// The end of four dotted octets read from the position.
std::optional<std::int64_t> parseIPv4(std::string_view bytes, std::int64_t position);
// The end of a prefix length after the "/" at `slash`.
std::optional<std::int64_t> parseIPv4PrefixLength(std::string_view bytes, std::int64_t slash);
std::optional<std::int64_t> parseIPv6PrefixLength(std::string_view bytes, std::int64_t slash);
bool isValidIPv6(std::string_view bytes, std::int64_t start, std::int64_t end, bool allowZone,
                 bool requireDigit);

PortParse parsePort(std::string_view bytes, std::int64_t colon);

// The optional ":port" after a host that ends at `hostEnd`: without a colon there, or with no
// digit after it, no port and the end as it was; with a valid port, its value and the end after
// its digits; with digits that are no port, nothing (the candidate is no link).
struct PortAfterHost {
    std::optional<int> port;
    std::int64_t end = 0;
};
std::optional<PortAfterHost> portAfterHost(std::string_view bytes, std::int64_t hostEnd);

bool hasUsableHost(std::string_view bytes, std::int64_t start, std::int64_t end);
std::optional<ByteRange> hostRangeOfAuthority(std::string_view bytes, std::int64_t start, std::int64_t end);
// A host written without a scheme (with optional port and path): a domain or an address.
std::optional<HostClassification> classifyHostPort(std::string_view bytes, std::int64_t start,
                                                   std::int64_t end);

// "fe80::1%en0" -> "fe80::1%25en0"; an already escaped zone stays.
std::string escapeZonePercent(std::string_view text);
// The zone escape applied between the first "[" and the next "]".
std::string escapeIPv6ZoneIdentifier(std::string_view text);
// `prefix` (a constant) then `stretch` as a link's value, with escapeIPv6ZoneIdentifier's escape;
// joined only when taken unless the stretch holds a bracket.
MatchValue joinedLinkValue(std::string_view prefix, std::string_view stretch);

// The whole text is a link of a supported scheme with the shape that scheme needs.
bool isPlausibleLink(std::string_view link);

// The five hints, recomputed over the bytes outside the covered ranges.
LinkFeatureFlags prescanLinkFeatures(std::string_view bytes, bool isASCII, const CoveredRanges& covered);

}  // namespace glimmet::URLMatcher
