#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Finds the openable links, and separately the domain names and IP addresses, in a selected text.
// Pure functions of their arguments, safe on any thread. Text that is not valid UTF-8 is repaired
// first (invalid bytes become U+FFFD), since the byte scanners rely on whole sequences.
namespace glimmet::URLMatcher {

inline constexpr std::int64_t defaultMaxCount = 25;

// Links in order of position, each once (scheme and host compared without case), at most maxCount.
std::vector<std::string> extractURLs(std::string_view text, std::int64_t maxCount);

// Domain names and IP addresses in order of position, each once without regard to case.
std::vector<std::string> extractDomainsOrIPs(std::string_view text, std::int64_t maxCount);

// Both lists from one pre-scan; the links exactly as extractURLs gives them.
std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomains(
    std::string_view text, std::int64_t maxURLCount, std::int64_t maxDomainCount);

// The same for a text already known to be valid UTF-8 (the analysis driver repairs once on entry).
std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomainsOfValidText(
    std::string_view text, std::int64_t maxURLCount, std::int64_t maxDomainCount);

// The pieces, public for tests and for the analysis driver.

// What one allocation-free pass over the bytes found; decides which detectors run.
struct LinkScanHints {
    bool isASCII = true;
    bool hasColon = false;
    bool hasDoubleColon = false;
    std::int64_t colonCount = 0;
    bool hasDot = false;
    bool hasAt = false;
    bool hasSlash = false;
    bool hasDigit = false;
    bool hasWebSchemeSeparator = false;
    bool hasFullwidthWebSchemeSeparator = false;
    bool hasCustomSchemeSeparator = false;
    bool hasRemoteSchemeSeparator = false;
    bool hasSchemeRelativeSlashes = false;
    bool hasMailtoScheme = false;
    bool hasMagnetScheme = false;
    bool hasTelScheme = false;
    bool hasSmsScheme = false;
    bool hasFacetimeScheme = false;
    bool hasSystemPreferencesScheme = false;
    bool hasWWWPrefix = false;
    bool hasLocalhost = false;
    bool hasHostLikeDot = false;
    bool hasNonASCIIAtDot = false;
    bool hasAlphanumericAfterDot = false;
    bool hasLetterAfterDot = false;
    std::int64_t dotCount = 0;

    bool urlGate() const;
    bool domainGate() const { return hasDot && hasAlphanumericAfterDot; }

    bool operator==(const LinkScanHints&) const = default;
};

LinkScanHints scanLinkHints(std::string_view bytes);

// Matches sorted by position (longer first on equal starts), values taken once per
// deduplication key, at most maxCount.
std::vector<std::string> finalizeURLMatches(std::vector<PositionedMatch> matches, std::int64_t maxCount);

// The tests of the link detector step.
bool hasSupportedSchemeForm(std::string_view text);
bool startsWithWWWDot(std::string_view text);
std::string_view hostPrefix(std::string_view text);
bool looksLikeFileName(std::string_view text);

}  // namespace glimmet::URLMatcher
