#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/links/detail/LinkSchemes.h"
#include "core/text/links/detail/URLMatcherPrimitives.h"

// Scanners for links with an explicit form (a scheme, "//" or "www.") and, for the list of domain
// names and addresses, bare names and bare IPv4 addresses. Each appends to the lists it is given; a
// null list switches that output off. domainMode is set when the link scanners run for the domain
// list alone: a domain candidate is then tested for overlap up to the untrimmed run end.
namespace glimmet::URLMatcher {

void scanWebSchemeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode);
void scanFullwidthColonLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode);
void scanCustomSchemeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode);

// An ASCII colon followed by "//", with the scheme before it.
struct SchemeSeparator {
    std::int64_t colon = 0;
    SchemeClassification scheme;

    bool operator==(const SchemeSeparator&) const = default;
};
// Every one in the text, in order. The web and custom-scheme scanners walk one such list instead of
// each looking for the colons and naming their schemes again.
void findSchemeSeparators(std::string_view bytes, std::vector<SchemeSeparator>& separators);
// The scanners above over a list of findSchemeSeparators.
void scanWebSchemeSeparators(std::string_view bytes, std::span<const SchemeSeparator> separators,
                             MatchLists* links, MatchLists* domains, bool domainMode);
void scanCustomSchemeSeparators(std::string_view bytes, std::span<const SchemeSeparator> separators,
                                MatchLists* links, MatchLists* domains, bool domainMode);
void scanSchemeRelativeLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode);
void scanWWWLinks(std::string_view bytes, MatchLists* links, MatchLists* domains, bool domainMode);

void scanBareDomains(std::string_view bytes, MatchLists& domains);
// allowPrefix: a "/24" style prefix length after an address is part of it.
void scanBareIPv4Addresses(std::string_view bytes, bool allowPrefix, MatchLists& domains);

// The domain values in text order, each name once (ignoring case), at most maxCount.
std::vector<std::string> finalizeDomainMatches(std::vector<PositionedMatch> matches, std::int64_t maxCount);
// The same, taking the values out of the list it is given (a scan's reused list).
std::vector<std::string> takeDomainValues(std::vector<PositionedMatch>& matches, std::int64_t maxCount);

// The scheme a host without one gets: a domain "http://" only on port 80, an address "https://"
// only on ports 443 and 8443.
std::string_view domainSchemePrefix(std::optional<int> port);
std::string_view addressSchemePrefix(std::optional<int> port);

}  // namespace glimmet::URLMatcher
