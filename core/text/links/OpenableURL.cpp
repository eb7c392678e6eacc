#include "core/text/links/OpenableURL.h"

#include <array>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/links/LinkExtraction.h"
#include "core/text/links/detail/HostClassification.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/LinkCandidateScanners.h"
#include "core/text/links/detail/LinkSchemes.h"
#include "core/text/links/detail/TrailingPunctuation.h"

namespace glimmet::URLMatcher {
namespace {

struct EnclosingPair {
    std::string_view open;
    std::string_view close;
};

constexpr std::array<EnclosingPair, 12> kEnclosingPairs{{
    {"\"", "\""},
    {"'", "'"},
    {"`", "`"},
    {"\u201C", "\u201D"},
    {"\u2018", "\u2019"},
    {"<", ">"},
    {"(", ")"},
    {"\uFF08", "\uFF09"},
    {"\u300C", "\u300D"},
    {"\u300E", "\u300F"},
    {"\u3010", "\u3011"},
    {"\u300A", "\u300B"},
}};

// Compares exact bytes, so callers lowercase the scheme first.
bool isWebScheme(std::string_view loweredScheme) {
    return loweredScheme == "http" || loweredScheme == "https" || loweredScheme == "ftp" ||
           loweredScheme == "sftp" || loweredScheme == "ftps";
}

// The first few scalars of the text: enough for the grapheme rules that decide whether the first
// character ends after its first scalar.
std::string_view headWindow(std::string_view text) {
    std::size_t offset = 0;
    for (int i = 0; i < 4 && offset < text.size(); ++i) {
        utf8::decodeNext(text, offset);
    }
    return text.substr(0, offset);
}

// Decoding backwards keeps the cut on a scalar boundary, and the short window keeps the grapheme
// search cheap however long the text is.
std::string_view tailWindow(std::string_view text) {
    std::size_t offset = text.size();
    for (int i = 0; i < 4 && offset > 0; ++i) {
        utf8::decodePrevious(text, offset);
    }
    return text.substr(offset);
}

// The text starts with a user-perceived character that is exactly `character`.
bool firstCharacterIs(std::string_view text, std::string_view character) {
    if (!text.starts_with(character)) {
        return false;
    }
    // Matching bytes are not enough: a quote followed by the combining mark U+0301 is one
    // character of three bytes, not one, and must stay whole.
    return unicode::graphemePrefix(headWindow(text), 1).size() == character.size();
}

bool lastCharacterIs(std::string_view text, std::string_view character) {
    if (!text.ends_with(character)) {
        return false;
    }
    const std::string_view window = tailWindow(text);
    const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(window);
    // The closing character counts only if a grapheme starts exactly here, so one that is joined
    // to the scalar before it is not cut off.
    const std::size_t start = window.size() - character.size();
    for (const std::size_t boundary : boundaries) {
        if (boundary == start) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Each round peels the first pair that fits and starts over: ("example.com") loses its
// parentheses, then its quotes, and the third round finds nothing and returns. The result points
// into the caller's bytes.
std::string_view stripEnclosingQuotes(std::string_view text) {
    for (;;) {
        bool stripped = false;
        for (const EnclosingPair& pair : kEnclosingPairs) {
            // The size test keeps a lone quote mark from serving as both ends and the substr
            // length below from wrapping.
            if (text.size() >= pair.open.size() + pair.close.size() && firstCharacterIs(text, pair.open) &&
                lastCharacterIs(text, pair.close)) {
                text = unicode::trimWhitespaceAndNewlines(
                    text.substr(pair.open.size(), text.size() - pair.open.size() - pair.close.size()));
                stripped = true;
                break;
            }
        }
        if (!stripped) {
            return text;
        }
    }
}

std::string repairFullwidthSchemeSeparator(std::string_view text) {
    static constexpr std::string_view kSeparator = "\uFF1A//";
    const std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view prefix = text.substr(0, at);
    if (!isWebScheme(lowercasedIfNeeded(prefix))) {
        return std::string(text);
    }
    std::string out(prefix);
    out += "://";
    out += text.substr(at + kSeparator.size());
    return out;
}

bool isValidSchemeName(std::string_view scheme) {
    return scheme.size() <= 32 && URLComponents::isValidScheme(scheme);
}

bool hasNonHierarchicalSchemeForm(std::string_view text) {
    // The first colon splits the text, so "example.com:80" yields the scheme "example.com",
    // matches nothing here and is left for the host step.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string scheme = lowercasedIfNeeded(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 1);
    if (scheme == "mailto" || scheme == "tel" || scheme == "sms" || scheme == "facetime" ||
        scheme == "facetime-audio" || scheme == "x-apple.systempreferences") {
        return !rest.empty();
    }
    if (scheme == "magnet") {
        return rest.starts_with('?');
    }
    return false;
}

bool containsWhitespace(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Whole scalars are decoded because whitespace beyond ASCII, such as U+3000, takes several
        // bytes.
        const char32_t scalar = utf8::decodeNext(text, offset);
        if (scalar == U'\n' || scalar == U'\r' || unicode::hasWhiteSpaceProperty(scalar)) {
            return true;
        }
    }
    return false;
}

std::string escapeZoneInAuthority(std::string_view text, std::size_t separatorEnd) {
    const std::string_view rest = text.substr(std::min(separatorEnd, text.size()));
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('[') == std::string_view::npos) {
        return std::string(text);
    }
    return escapeIPv6ZoneIdentifier(text);
}

std::optional<std::string> openableURLStringForBareHost(std::string_view text) {
    const std::int64_t n = byteCount(text);
    if (n == 0) {
        return std::nullopt;
    }
    if (text.front() != '[') {
        const std::size_t separator = std::min(text.find_first_of("/?#"), text.size());
        const auto end = static_cast<std::int64_t>(separator);
        if (end >= 3 && isValidIPv6(text, 0, end, true, true)) {
            if (separator < text.size() && text[separator] == '/') {
                const auto prefixEnd = parseIPv6PrefixLength(text, end);
                // When the prefix length runs to the end of the text, as in "2001:db8::/32", it
                // names a network and not a page.
                if (prefixEnd && *prefixEnd == n) {
                    return std::nullopt;
                }
            }
            std::string out = "http://[";
            // Only the address is escaped, so a "%20" in the path stays as it is.
            out += escapeZonePercent(text.substr(0, separator));
            out += ']';
            out += text.substr(separator);
            return out;
        }
    }
    const auto host = classifyHostPort(text, 0, n);
    if (!host) {
        return std::nullopt;
    }
    std::string out(host->kind == HostKind::domain ? domainSchemePrefix(host->port)
                                                   : addressSchemePrefix(host->port));
    out += text;
    return escapeIPv6ZoneIdentifier(out);
}

std::optional<std::string> normalizeOpenableURLString(std::string_view input) {
    std::string_view cleaned = stripEnclosingQuotes(unicode::trimWhitespaceAndNewlines(input));
    // Runs after the peeling, which exposes punctuation that stood inside the quotes.
    std::string text = trimTrailingPunctuation(cleaned);
    if (text.empty()) {
        return std::nullopt;
    }
    text = repairFullwidthSchemeSeparator(text);

    const std::size_t separator = text.find("://");
    if (separator != std::string::npos) {
        const std::string_view scheme = std::string_view(text).substr(0, separator);
        const std::string_view rest = std::string_view(text).substr(separator + 3);
        if (!isValidSchemeName(scheme) || rest.empty()) {
            return std::nullopt;
        }
        if (isWebScheme(lowercasedIfNeeded(scheme))) {
            // Escaped before the check, so that the string judged is the string returned.
            std::string escaped = escapeZoneInAuthority(text, separator + 3);
            if (!isPlausibleLink(escaped)) {
                return std::nullopt;
            }
            return escaped;
        }
        if (rest.starts_with('/')) {
            return std::nullopt;
        }
        return text;
    }

    if (hasNonHierarchicalSchemeForm(text)) {
        if (!isPlausibleLink(text)) {
            return std::nullopt;
        }
        return text;
    }
    if (containsWhitespace(text)) {
        return std::nullopt;
    }
    if (text.starts_with("//")) {
        if (text.starts_with("///")) {
            return std::nullopt;
        }
        return openableURLStringForBareHost(std::string_view(text).substr(2));
    }
    // With a "/" or ":" the "@" may follow a user name in front of a host, so such a text goes
    // straight to the bare-host step.
    if (text.find('@') != std::string::npos && text.find_first_of("/:") == std::string::npos) {
        // An address makes the text one link only when it is the whole text: "name=bob@example.com"
        // holds one but is none (nor a host with "name=bob" as its user).
        const std::vector<std::string> links = extractURLs(text, 1);
        // If no e-mail link is found, control falls through to the bare-host step.
        if (!links.empty() && asciiLowercased(links.front()).starts_with("mailto:")) {
            if (std::string_view(links.front()).substr(7) != text) {
                return std::nullopt;
            }
            return links.front();
        }
    }
    return openableURLStringForBareHost(text);
}

std::optional<URLComponents> resolveOpenableURL(std::string_view text) {
    const auto normalized = normalizeOpenableURLString(text);
    if (!normalized) {
        return std::nullopt;
    }
    if (auto url = URLComponents::parse(*normalized)) {
        return url;
    }
    // Reached only when the strict parse fails, so a URL that is already valid is not encoded
    // again.
    return URLComponents::parseEncodingInvalid(*normalized);
}

}  // namespace glimmet::URLMatcher
