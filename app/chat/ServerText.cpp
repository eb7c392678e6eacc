/*
 * Prepares server text for display, blanks out a key quoted in it, and describes it for the log by
 * its length. Cleaning repairs the bytes first, then filters code point by code point, then trims
 * and cuts, so the later steps work on valid UTF-8. The functions share no state and do not call
 * one another; a caller combines the ones it needs.
 */
#include "app/chat/ServerText.h"

#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::ServerText {
namespace {

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string sanitized(std::string_view text, std::size_t limit) {
    const std::string valid = utf8::repaired(text);
    std::string cleaned;
    cleaned.reserve(valid.size());
    std::size_t offset = 0;
    while (offset < valid.size()) {
        const char32_t c = utf8::decodeNext(valid, offset);
        // decodeNext has already moved `offset` past the CR, so "a\r\nb" gives "a b" with one
        // blank, while a lone CR goes on to the line-break branch.
        if (c == 0x0D && offset < valid.size() && valid[offset] == '\n') {
            continue;  // the LF that follows stands for the pair
        }
        // Tested before isControl: LF, CR, tab and U+0085 are control characters too and would be
        // dropped there, joining the words around them.
        if (isLineBreak(c) || c == 0x09) {
            cleaned += ' ';
        } else if (!isControl(c) && !isBidiControl(c)) {
            utf8::append(cleaned, c);
        }
    }
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(cleaned);
    if (unicode::graphemeCount(trimmed) <= limit) {
        return std::string(trimmed);
    }
    // The mark comes on top of the limit: with a limit of 300, a text of 301 characters is
    // returned as 300 plus "…".
    return std::string(unicode::graphemePrefix(trimmed, limit)) + "…";
}

std::string withoutSecret(std::string_view text, const std::optional<std::string>& secret) {
    if (!secret || secret->size() < minimumRedactedLength) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // The search goes on behind the last match in the input, so an inserted mask is not searched
    // again and matches do not overlap.
    for (std::size_t at = text.find(*secret); at != std::string_view::npos; at = text.find(*secret, start)) {
        out.append(text.substr(start, at - start)).append(redactedSecret);
        start = at + secret->size();
    }
    out.append(text.substr(start));
    return out;
}

std::string logForm(std::string_view shownText) {
    return "[server text, " +
           number::formatInteger(static_cast<std::int64_t>(unicode::graphemeCount(shownText))) +
           " characters]";
}

}  // namespace glimmet::ServerText
