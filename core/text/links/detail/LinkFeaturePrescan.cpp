/*
 * Walks the text once, outside the covered ranges, and records which marks of a link it holds:
 * "@", ":" and dots with telling neighbours. Flags are only ever switched on, so the walk may stop
 * as soon as nothing is left to learn.
 */
#include "core/text/links/detail/LinkFeaturePrescan.h"

namespace glimmet::URLMatcher {

namespace {

// Lead byte below 0xE0: 2, below 0xF0: 3, otherwise 4.
std::int64_t prescanSequenceLength(unsigned char lead) {
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

}  // namespace

LinkFeatureFlags prescanLinkFeatures(std::string_view bytes, bool isASCII, const CoveredRanges& covered) {
    LinkFeatureFlags flags;
    const std::int64_t n = byteCount(bytes);
    std::optional<std::int64_t> nextCovered = covered.nextCovered(0);
    std::int64_t i = 0;
    while (i < n) {
        // The cached position spares a coveredEnd lookup on each byte; a covered stretch is jumped
        // whole.
        if (nextCovered && *nextCovered <= i) {
            if (const auto end = covered.coveredEnd(i)) {
                i = *end;
                nextCovered = covered.nextCovered(i);
                continue;
            }
            nextCovered = covered.nextCovered(i);
        }
        const unsigned char b = byteAt(bytes, i);
        if (b == '@') {
            flags.atSign = true;
        } else if (b == ':') {
            flags.colon = true;
        } else if (b == '.' && i > 0 && i + 1 < n) {
            const unsigned char before = byteAt(bytes, i - 1);
            const unsigned char after = byteAt(bytes, i + 1);
            if (isAsciiAlphanumeric(before) && isAsciiLetter(after)) {
                flags.letterAfterDot = true;
            }
            if (isAsciiDigit(before) && isAsciiDigit(after)) {
                flags.digitDotDigit = true;
            }
            // A digit after the dot does not count here: "é.c" sets the flag, "é.1" does not.
            if (!isASCII && ((isLabelByte(before) && after >= 0x80) ||
                             (before >= 0x80 && (isAsciiLetter(after) || after == '-' || after >= 0x80)))) {
                flags.nonASCIIAtDot = true;
            }
        }
        // ASCII text can never set nonASCIIAtDot, so waiting for it would defeat the early exit.
        if (flags.atSign && flags.colon && flags.letterAfterDot && flags.digitDotDigit &&
            (isASCII || flags.nonASCIIAtDot)) {
            break;
        }
        // Steps over whole sequences, which relies on valid UTF-8.
        i += b < 0x80 ? 1 : prescanSequenceLength(b);
    }
    return flags;
}

}  // namespace glimmet::URLMatcher
