/*
 * Fills a URL template with text in one pass, or adds the text at the end when a search template
 * has no placeholder. `render` checks the template with a sample word, tidies and encodes the
 * query, fills it in and parses the outcome once more; `renderCustomTemplate` fills without
 * checking the result. Both repair the UTF-8 of their input first, and `substitute` does the
 * filling for them and for the check.
 */
#include "core/actions/SearchTemplate.h"

#include <cstddef>
#include <vector>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::SearchTemplate {
namespace {

// A template without a placeholder that ends in one of these takes the query directly.
constexpr std::string_view kTerminators = "=/?&:#";

bool isAsciiOnly(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Replaces the placeholders left to right, walking the template by characters: a placeholder
// only counts when it ends on a character boundary (a combining mark after "*" makes a different
// character). The value is never scanned again. `matched` tells whether any placeholder was found.
std::string substitute(std::string_view templateText, std::string_view value, bool* matched = nullptr) {
    // Set before the early return below, so the caller reads a settled value on every path.
    if (matched != nullptr) {
        *matched = false;
    }
    if (templateText.find(placeholder) == std::string_view::npos &&
        templateText.find(mustachePlaceholder) == std::string_view::npos) {
        return std::string(templateText);
    }
    // Placeholders are ASCII, so in ASCII text every byte position is a character boundary that
    // matters (CR LF never touches a placeholder).
    std::vector<bool> boundary;
    if (!isAsciiOnly(templateText)) {
        // The extra slot is for the index just past the last byte, which is asked about when a
        // placeholder ends the template.
        boundary.assign(templateText.size() + 1, false);
        for (const std::size_t b : unicode::graphemeBoundaries(templateText)) {
            boundary[b] = true;
        }
    }
    const auto isBoundary = [&](std::size_t i) { return boundary.empty() || boundary[i]; };

    std::string out;
    out.reserve(templateText.size() + value.size());
    std::size_t i = 0;
    while (i < templateText.size()) {
        const std::string_view rest = templateText.substr(i);
        std::size_t taken = 0;
        if (rest.starts_with(mustachePlaceholder) && isBoundary(i + mustachePlaceholder.size())) {
            taken = mustachePlaceholder.size();
        } else if (rest.starts_with(placeholder) && isBoundary(i + placeholder.size())) {
            taken = placeholder.size();
        }
        if (taken > 0) {
            out.append(value);
            // Steps over the whole placeholder, so "****" filled with "a" gives "a*".
            i += taken;
            if (matched != nullptr) {
                *matched = true;
            }
            continue;
        }
        // Copies one whole character, which keeps `i` on a boundary for the next round.
        std::size_t next = i + 1;
        while (next < templateText.size() && !isBoundary(next)) {
            ++next;
        }
        out.append(templateText.substr(i, next - i));
        i = next;
    }
    return out;
}

bool isHttpScheme(std::string_view scheme) {
    const std::string lower = utf8::asciiLowercased(scheme);
    return lower == "http" || lower == "https";
}

bool hasWhitespaceInside(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (unicode::isWhitespaceOrNewline(utf8::decodeNext(text, offset))) {
            return true;
        }
    }
    return false;
}

// Trims the query, and collapses every inner run of white space and line breaks to one blank.
std::string normalizedQuery(std::string_view query) {
    std::string out;
    std::size_t offset = 0;
    bool pendingBlank = false;
    while (offset < query.size()) {
        const std::size_t start = offset;
        if (unicode::isWhitespaceOrNewline(utf8::decodeNext(query, offset))) {
            // White space before the first kept character leaves no blank, and a blank still
            // pending at the end is never written: "  a   b " becomes "a b".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) {
            out.push_back(' ');
            pendingBlank = false;
        }
        out.append(query.substr(start, offset - start));
    }
    return out;
}

}  // namespace

bool isValidTemplate(std::string_view templateText) {
    // Kept in a variable because `trimmed` is a view into it.
    const std::string repaired = utf8::repaired(templateText);
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(repaired);
    if (trimmed.empty() || hasWhitespaceInside(trimmed)) {
        return false;
    }
    const std::string sample = substitute(trimmed, "test");
    const auto uri = URLComponents::parse(sample);
    if (!uri || !uri->scheme || !URLComponents::isValidScheme(*uri->scheme)) {
        return false;
    }
    const bool hasHost = uri->host && !uri->host->empty();
    if (isHttpScheme(*uri->scheme)) {
        return hasHost;
    }
    // Other schemes need no host: "mailto:***" passes on the path "test", while a bare "mailto:"
    // has none of the four parts and fails.
    return hasHost || !uri->path.empty() || (uri->query && !uri->query->empty()) ||
           (uri->fragment && !uri->fragment->empty());
}

std::string encodeQueryComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, and its shifted value would then index before the start of
        // the table.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half, then low half: 0xC3 gives "%C3", so the two bytes of "é" become "%C3%A9".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> render(std::string_view templateText, std::string_view query) {
    const std::string repairedTemplate = utf8::repaired(templateText);
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(repairedTemplate);
    if (!isValidTemplate(trimmed)) {
        return std::nullopt;
    }
    const std::string normalized = normalizedQuery(utf8::repaired(query));
    if (normalized.empty()) {
        return std::nullopt;
    }
    // Encoded only after the blanks are collapsed, since white space can no longer be recognised
    // once it is "%20".
    const std::string encoded = encodeQueryComponent(normalized);

    bool matched = false;
    std::string url = substitute(trimmed, encoded, &matched);
    if (!matched) {
        url = std::string(trimmed);
        if (kTerminators.find(url.back()) == std::string_view::npos) {
            url.push_back('/');
        }
        url.append(encoded);
    }

    // The sample passing does not prove this result: "***://x" is valid with "test", but the query
    // "a b" makes the scheme "a%20b".
    const auto uri = URLComponents::parse(url);
    if (!uri || !uri->scheme || !URLComponents::isValidScheme(*uri->scheme)) {
        return std::nullopt;
    }
    if (isHttpScheme(*uri->scheme) && (!uri->host || uri->host->empty())) {
        return std::nullopt;
    }
    return url;
}

// A template without a placeholder comes back with the text left out; nothing is appended as in
// `render`.
std::string renderCustomTemplate(std::string_view templateText, std::string_view text, bool urlEncode) {
    const std::string repairedTemplate = utf8::repaired(templateText);
    const std::string repairedText = utf8::repaired(text);
    if (urlEncode) {
        return substitute(repairedTemplate, encodeQueryComponent(repairedText));
    }
    return substitute(repairedTemplate, repairedText);
}

}  // namespace glimmet::SearchTemplate
