#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/detail/ShortAsciiBytes.h"
#include "core/text/links/detail/LinkCandidateScanners.h"
#include "core/text/links/detail/URLMatcherPrimitives.h"

// The steps of link extraction, apart for their own tests; callers use LinkExtraction.h.
namespace glimmet::URLMatcher {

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

// With `separators`, the pass also lists every ASCII "://" with the scheme before it, in order,
// as findSchemeSeparators does, so that the scanners need not look for them again. With
// `shortBytes` (the text's masks) it reads the hint bytes from them.
LinkScanHints scanLinkHints(std::string_view bytes, std::vector<SchemeSeparator>* separators = nullptr,
                            const ShortAsciiBytes* shortBytes = nullptr);

// The slow reference of the pre-scan: hints that let every scanner run.
LinkScanHints everyScannerHints(std::string_view bytes);

// Both lists of valid UTF-8 with the scanners the hints let run.
std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomainsWithHints(
    std::string_view bytes, const LinkScanHints& hints, std::int64_t maxURLCount,
    std::int64_t maxDomainCount);

// Matches sorted by position (longer first on equal starts), values taken once per
// deduplication key, at most maxCount.
std::vector<std::string> finalizeURLMatches(std::vector<PositionedMatch> matches, std::int64_t maxCount);

// The tests of the link detector step.
bool hasSupportedSchemeForm(std::string_view text);
bool startsWithWWWDot(std::string_view text);
std::string_view hostPrefix(std::string_view text);
bool looksLikeFileName(std::string_view text);

}  // namespace glimmet::URLMatcher
