#include "core/support/TrimWhitespaceAndNewlines.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::unicode {
namespace {

bool isVisibleAscii(unsigned char b) {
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

}  // namespace

namespace detail {

bool hasNoEdgeWhitespace(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    // Lead bytes E4 to E9 start U+4000 to U+9FFF, CJK ideographs.
    const bool firstOk = isVisibleAscii(first) || (first >= 0xE4 && first <= 0xE9);
    const bool lastOk = isVisibleAscii(last) || endsWithKnownNonSpace(text);
    return firstOk && lastOk;
}

}  // namespace detail

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    if (text.empty() || detail::hasNoEdgeWhitespace(text)) {
        return text;
    }
    return utf8::trimScalars(text, isWhitespaceOrNewline);
}

std::optional<std::string> trimmedNonBlank(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

}  // namespace glimmet::unicode
