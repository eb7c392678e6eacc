#include "core/text/detail/EnclosingPair.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

int graphemeBreakClass(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// The opening sign is a character of its own only when no mark or joiner follows it, and the
// closing one only when no prepended sign comes before it; a quote carrying an accent is not a
// quote.
bool endsAreBareSigns(std::string_view text, std::size_t openSize, std::size_t closeSize) {
    std::size_t after = openSize;
    const int next = graphemeBreakClass(utf8::decodeNext(text, after));
    if (next == U_GCB_EXTEND || next == U_GCB_ZWJ || next == U_GCB_SPACING_MARK) {
        return false;
    }
    std::size_t before = text.size() - closeSize;
    return graphemeBreakClass(utf8::decodePrevious(text, before)) != U_GCB_PREPEND;
}

}  // namespace

std::string_view unwrapEnclosingPair(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPairs{{
        {"\"", "\""},
        {"'", "'"},
        {"`", "`"},
        {"\u201C", "\u201D"},
        {"\u2018", "\u2019"},
        {"<", ">"},
    }};
    while (true) {
        // Every opening sign starts with one of these bytes (E2 leads both curly quotes): most texts
        // are told apart by their first byte.
        if (text.empty()) {
            return text;
        }
        const auto first = static_cast<unsigned char>(text.front());
        if (first != '"' && first != '\'' && first != '`' && first != 0xE2 && first != '<') {
            return text;
        }
        bool peeled = false;
        for (const auto& [open, close] : kPairs) {
            // More than one character: the two ends must not be the same character. An opening
            // and a closing character never fall into one cluster, whatever lies between them,
            // so two ends that do not overlap are two characters. (Counting clusters on every
            // layer made deeply nested quotes take quadratic time.)
            if (text.size() >= open.size() + close.size() && text.starts_with(open) &&
                text.ends_with(close) &&
                (text.size() == open.size() + close.size() ||
                 endsAreBareSigns(text, open.size(), close.size()))) {
                text = unicode::trimWhitespaceAndNewlines(
                    text.substr(open.size(), text.size() - open.size() - close.size()));
                peeled = true;
                break;
            }
        }
        if (!peeled) {
            return text;
        }
    }
}

}  // namespace glimmet
