#include "core/text/Whitespace.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

bool isPlainAscii(unsigned char b) {
    return b >= 0x21 && b <= 0x7F;
}

// The last three bytes encode a scalar in a CJK or full-width block that is never whitespace.
bool endsWithKnownNonSpace(std::string_view text) {
    if (text.size() < 3) {
        return false;
    }
    std::size_t offset = text.size() - 3;
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (utf8::sequenceLength(lead) != 3) {
        return false;
    }
    const char32_t c = utf8::decodeNext(text, offset);
    return (c >= 0x4000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFF7F) || (c >= 0x3001 && c <= 0x303F);
}

bool hasNoEdgeWhitespace(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    const bool firstOk = isPlainAscii(first) || (first >= 0xE4 && first <= 0xE9);
    const bool lastOk = isPlainAscii(last) || endsWithKnownNonSpace(text);
    return firstOk && lastOk;
}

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

bool isWhitespaceScalar(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) {
        return true;
    }
    if (c < 0x80) {
        return false;
    }
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3001 && c <= 0x303F) ||
        (c >= 0xFF01 && c <= 0xFF60)) {
        return false;
    }
    return c == 0x85 || c == 0x2028 || c == 0x2029 || unicode::hasWhiteSpaceProperty(c);
}

std::string_view trimWhitespace(std::string_view text) {
    if (text.empty() || hasNoEdgeWhitespace(text)) {
        return text;
    }
    return utf8::trimScalars(text, isWhitespaceScalar);
}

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
                text = trimWhitespace(text.substr(open.size(), text.size() - open.size() - close.size()));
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
