/*
 * Works out at byte level where a link begins and ends, whether its parts are valid, and how its
 * value is written. One group moves through text: it reads a scheme backwards from a colon, runs
 * forward to the end of a link or authority, and trims closing punctuation. A second group judges
 * the pieces, from octets, prefix lengths and ports up to whole hosts, with the larger checks
 * built on the smaller ones. The rest escapes IPv6 zones, tests finished links, and prescans a
 * text for the bytes that links need. Positions are offsets into the caller's buffer, and failure
 * is an empty optional, false or a kind of none.
 */
#include "core/text/links/detail/HostValidation.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/links/detail/LinkScanSupport.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

using detail::isZoneByte;

namespace {

// Bounds the walk back from a colon, so a long run of scheme bytes costs at most 26 steps. The
// longest scheme spelled out in isPlausibleLink, "x-apple.systempreferences", has 25 bytes and
// fits.
constexpr std::int64_t kMaxSchemeBytes = 26;

// The key packedLowercaseKey gives a lowercase word of up to eight bytes.
constexpr std::uint64_t packedWord(std::string_view word) {
    // Each byte shifts the earlier ones up, so "ftp" becomes 0x667470. A ninth byte would push the
    // first one out, and uppercase is not folded, so words must be lowercase and at most eight
    // bytes long.
    std::uint64_t key = 0;
    for (const char c : word) {
        key = (key << 8) | static_cast<unsigned char>(c);
    }
    return key;
}

// The web schemes, compared as keys one by one (there are five).
constexpr std::array<std::uint64_t, 5> kWebSchemeKeys{
    packedWord("http"), packedWord("https"), packedWord("ftp"), packedWord("ftps"), packedWord("sftp")};

// These are the bytes allowed after the first place of a scheme; that the first is a letter is
// checked by the caller.
bool isSchemeByte(unsigned char b) {
    return isAsciiAlphanumeric(b) || b == '+' || b == '-' || b == '.';
}

bool isLinkTerminatorByte(unsigned char b) {
    // This set must match the one skipPlainLinkBytes compares in blocks. A byte added here but not
    // there would be skipped inside a block and the link would run on past it.
    return b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r' || b == ' ' || b == '"' ||
           b == '<' || b == '>' || b == '`';
}

bool isPathStart(unsigned char b) {
    return b == '#' || b == '/' || b == '?';
}

// Lead byte from 0x80 to 0xDF: 2, 0xE0 to 0xEF: 3, 0xF0 to 0xF7: 4, anything else 1.
std::int64_t runSequenceLength(unsigned char lead) {
    // A stray continuation byte falls in the first range and counts as two bytes. Bytes from 0xF8
    // up count as one, unlike in skipLength.
    if (lead >= 0x80 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    return 1;
}

// Lead byte below 0xE0: 2, below 0xF0: 3, otherwise 4.
std::int64_t skipLength(unsigned char lead) {
    // Callers use this for bytes of 0x80 and above and have to deal with a step that passes the
    // end of the range.
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

// U+3400 to U+9FFF without U+4DC0 to U+4DFF, by its first two bytes; the whole sequence must fit.
bool isIdeographAt(std::string_view bytes, std::int64_t i) {
    // Needing three bytes keeps the read of the second one in range. In UTF-8 the bytes E3 90 open
    // U+3400, and E4 B7 covers exactly U+4DC0 to U+4DFF, which is why that second byte is left
    // out.
    if (i + 3 > byteCount(bytes)) {
        return false;
    }
    const unsigned char lead = byteAt(bytes, i);
    const unsigned char second = byteAt(bytes, i + 1);
    return (lead >= 0xE5 && lead <= 0xE9) || (lead == 0xE3 && second >= 0x90) ||
           (lead == 0xE4 && second != 0xB7);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::int64_t findByte(std::string_view bytes, std::int64_t from, std::int64_t to, char c) {
    // The index is not checked against the buffer, so callers clamp their end first. An empty or
    // inverted range gives -1.
    for (std::int64_t i = from; i < to; ++i) {
        if (bytes[static_cast<std::size_t>(i)] == c) {
            return i;
        }
    }
    return -1;
}

std::int64_t findLastByte(std::string_view bytes, std::int64_t from, std::int64_t to, char c) {
    // Reads from the back, so the result is the last occurrence in the range, or -1 when there is
    // none or the range is empty.
    for (std::int64_t i = to - 1; i >= from; --i) {
        if (bytes[static_cast<std::size_t>(i)] == c) {
            return i;
        }
    }
    return -1;
}

// The end of the authority of [start, end): the first "#", "/" or "?", or end.
std::int64_t authorityEnd(std::string_view bytes, std::int64_t start, std::int64_t end) {
    for (std::int64_t i = start; i < end; ++i) {
        if (isPathStart(byteAt(bytes, i))) {
            return i;
        }
    }
    return end;
}

std::int64_t hostPartStart(std::string_view bytes, std::int64_t start, std::int64_t authEnd) {
    // Taking the last "@" lets the user part itself hold one. The result equals authEnd when
    // nothing follows it, so callers must still test for an empty host.
    const std::int64_t at = findLastByte(bytes, start, authEnd, '@');
    return at < 0 ? start : at + 1;
}

// xn-- followed by label bytes, 6 to 63 bytes long.
bool isPunycodeLabel(std::string_view bytes, std::int64_t start, std::int64_t end) {
    const std::int64_t length = end - start;
    // Six bytes are the four of the prefix and two more, so the reads at start to start + 3 stay
    // inside the label. The upper bound is the DNS limit for one label.
    if (length < 6 || length > 63) {
        return false;
    }
    if (asciiLower(byteAt(bytes, start)) != 'x' || asciiLower(byteAt(bytes, start + 1)) != 'n' ||
        byteAt(bytes, start + 2) != '-' || byteAt(bytes, start + 3) != '-') {
        return false;
    }
    for (std::int64_t i = start + 4; i < end; ++i) {
        if (!isLabelByte(byteAt(bytes, i))) {
            return false;
        }
    }
    return true;
}

// One octet: 1 to 3 digits, no leading zero, at most 255; a fourth digit fails. Returns its end.
std::optional<std::int64_t> parseOctet(std::string_view bytes, std::int64_t position) {
    // For "192.0" the walk stops at the dot and returns the offset after 192. "256" fails by
    // value, "01" by its leading zero, and "0" alone passes.
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = position;
    int value = 0;
    while (p < n && isAsciiDigit(byteAt(bytes, p))) {
        // Three digits have been read and a fourth is waiting, so "1234" fails as a whole instead
        // of being read as 123.
        if (p - position == 3) {
            return std::nullopt;
        }
        value = value * 10 + (byteAt(bytes, p) - '0');
        ++p;
    }
    const std::int64_t digits = p - position;
    if (digits == 0 || (digits > 1 && byteAt(bytes, position) == '0') || value > 255) {
        return std::nullopt;
    }
    return p;
}

std::optional<std::int64_t> parsePrefixLength(std::string_view bytes, std::int64_t slash, int maxDigits,
                                              int maxValue) {
    // Reads "/" and a decimal number and returns the offset after the digits. The two limits come
    // from the caller, which is how IPv4 and IPv6 share the code.
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = slash + 1;
    if (slash < 0 || p >= n || byteAt(bytes, slash) != '/' || !isAsciiDigit(byteAt(bytes, p))) {
        return std::nullopt;
    }
    const bool leadingZero = byteAt(bytes, p) == '0';
    int value = byteAt(bytes, p) - '0';
    ++p;
    // After a leading zero no further digit is taken, so "/0" is a length of 0 while "/08" leaves
    // the 8 as the next byte and fails below.
    if (!leadingZero) {
        // Digits past maxDigits stay unread and are caught by the next-byte test: with two digits
        // allowed, "/245" reads 24 and then fails on the 5.
        for (int i = 1; i < maxDigits && p < n && isAsciiDigit(byteAt(bytes, p)); ++i, ++p) {
            value = value * 10 + (byteAt(bytes, p) - '0');
        }
    }
    if (value > maxValue) {
        return std::nullopt;
    }
    // The number has to stand alone. "/24/x" and "/24-a" are refused, and so is "/24.5", but
    // "/24." at the end of a sentence passes with the dot left outside.
    if (p < n) {
        const unsigned char next = byteAt(bytes, p);
        if (isAsciiAlphanumeric(next) || next == '#' || next == '-' || next == '/' || next == '?' ||
            next == '_') {
            return std::nullopt;
        }
        if (next == '.' && p + 1 < n && isAsciiAlphanumeric(byteAt(bytes, p + 1))) {
            return std::nullopt;
        }
    }
    return p;
}

}  // namespace

SchemeClassification classifySchemeBeforeSeparator(std::string_view bytes, std::int64_t colon) {
    // A colon equal to the buffer's size is accepted, so the scheme may end right where the buffer
    // does. The byte at that offset is not itself tested.
    if (colon <= 0 || colon > byteCount(bytes)) {
        return {LinkSchemeKind::none, colon};
    }
    std::int64_t start = colon;
    while (start > 0 && colon - start < kMaxSchemeBytes && isSchemeByte(byteAt(bytes, start - 1))) {
        --start;
    }
    // The walk used its whole allowance and scheme bytes still go on to the left. The run is
    // refused whole, because its last 26 bytes could otherwise pass for a scheme.
    if (colon - start == kMaxSchemeBytes && start > 0 && isSchemeByte(byteAt(bytes, start - 1))) {
        return {LinkSchemeKind::none, start};
    }
    const std::int64_t length = colon - start;
    // The walk takes in every scheme byte before the colon, so a digit or dot in front spoils the
    // match: "1http" starts with a digit and fails. A single letter, as in "C:", is too short.
    if (length < 2 || !isAsciiLetter(byteAt(bytes, start))) {
        return {LinkSchemeKind::none, start};
    }
    const std::string_view scheme = slice(bytes, start, colon);
    if (length <= 8) {
        // With 2 to 8 bytes the whole scheme fits in one key, so the lookups compare integers
        // without regard to case. The order settles a scheme listed in more than one place: web,
        // then remote, then app.
        const std::uint64_t key = *packedLowercaseKey(scheme);
        if (std::find(kWebSchemeKeys.begin(), kWebSchemeKeys.end(), key) != kWebSchemeKeys.end()) {
            return {LinkSchemeKind::web, start};
        }
        if (remoteSchemes().packed().contains(key)) {
            return {LinkSchemeKind::remote, start};
        }
        if (appSchemes().packed().contains(key)) {
            return {LinkSchemeKind::app, start};
        }
        return {LinkSchemeKind::none, start};
    }
    // Longer schemes are looked up among the app schemes alone. A web or remote scheme has to fit
    // in eight bytes to be recognised.
    return {appSchemes().contains(scheme) ? LinkSchemeKind::app : LinkSchemeKind::none, start};
}

namespace {

// From i, past the plain ASCII bytes of a link's run sixteen at a time: the first byte that ends the
// run or is not ASCII (which the caller then reads), or the text's last sixteen bytes.
std::int64_t skipPlainLinkBytes(std::string_view bytes, std::int64_t i) {
#if defined(__SSE2__)
    // Built without SSE2 this returns i unchanged and the caller's byte loop does the whole job
    // with the same result, so the block is purely a shortcut.
    const std::int64_t n = byteCount(bytes);
    // A byte minus 0x89 lies below 5 - 128 (signed) only from TAB to CR.
    const __m128i controlBias = _mm_set1_epi8(static_cast<char>(-128 - '\t'));
    // SSE2 compares bytes as signed numbers, so one bias turns the range test into a single
    // comparison. TAB becomes -128 and CR -124, both below -123; 0x0E becomes -123 and 0x08 wraps
    // round to 127, so both stay out.
    const __m128i controlLimit = _mm_set1_epi8(static_cast<char>(5 - 128));
    // A load happens only when sixteen bytes remain, so it does not read past the text. A shorter
    // tail is left to the caller.
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('"')), _mm_or_si128(is('<'), is('>'))),
                         _mm_or_si128(is('`'), _mm_cmplt_epi8(_mm_add_epi8(v, controlBias), controlLimit)));
        // The top bit marks a byte that is not ASCII.
        const int stop = _mm_movemask_epi8(_mm_or_si128(ends, v));
        // The mask has one bit for each byte, the lowest for the first, so the count of trailing
        // zeros is the distance to the first stop. With only bit 5 set the result is i + 5. Zero
        // has to be ruled out first, as it would count as 32.
        if (stop != 0) {
            return i + std::countr_zero(static_cast<unsigned>(stop));
        }
        i += 16;
    }
#endif
    return i;
}

}  // namespace

std::int64_t scanLinkRunEnd(std::string_view bytes, std::int64_t start) {
    const std::int64_t n = byteCount(bytes);
    // A negative start is read as 0. The block skip is used once, up to the first byte of
    // interest; from there the loop goes on by itself, and if that byte ends the run it returns at
    // once.
    std::int64_t i = skipPlainLinkBytes(bytes, std::max<std::int64_t>(start, 0));
    while (i < n) {
        const unsigned char b = byteAt(bytes, i);
        if (b < 0x80) {
            if (isLinkTerminatorByte(b)) {
                return i;
            }
            ++i;
            continue;
        }
        // Beyond ASCII it is the character that decides, so the test is made at the lead byte and
        // the step below then passes over the whole sequence.
        if (isUnicodeBoundaryAt(bytes, i)) {
            return i;
        }
        const std::int64_t length = runSequenceLength(b);
        // A sequence that the text cuts short is passed one byte at a time, so i cannot step
        // beyond n.
        i += (i + length > n) ? 1 : length;
    }
    return n;
}

std::int64_t scanAuthorityEnd(std::string_view bytes, std::int64_t start) {
    // An ASCII authority ends at its first byte outside the set: the label state the walk keeps
    // tells only where a byte beyond ASCII ends it, so such a byte hands the authority to the walk.
    const std::int64_t n = byteCount(bytes);
    // The common case needs no state at all. The slow walk is given the original start, not i,
    // because it has to rebuild the label state from the bytes already passed here.
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i < n; ++i) {
        const unsigned char b = byteAt(bytes, i);
        if (!authorityBytes.contains(b)) {
            return b < 0x80 ? i : scanAuthorityEndByteByByte(bytes, start);
        }
    }
    return n;
}

std::int64_t scanAuthorityEndByteByByte(std::string_view bytes, std::int64_t start) {
    const std::int64_t n = byteCount(bytes);
    // The flags describe the place reached: inside an IPv6 literal, past the port's colon, after
    // some dot of the host, and whether the current label has begun and with an ASCII byte. They
    // matter when a byte beyond ASCII turns up.
    bool inBrackets = false;
    bool afterPortColon = false;
    bool sawDot = false;
    bool labelStarted = false;
    bool labelStartedASCII = false;
    std::int64_t i = std::max<std::int64_t>(start, 0);
    while (i < n) {
        const unsigned char b = byteAt(bytes, i);
        if (b < 0x80) {
            if (!authorityBytes.contains(b)) {
                return i;
            }
            if (b == '@') {
                // What came before "@" was the user part, so the state starts afresh. Otherwise
                // the colon in "user:pw@" would pass for the port's colon and cut off an
                // international host after it.
                inBrackets = afterPortColon = sawDot = labelStarted = labelStartedASCII = false;
            } else if (b == '[') {
                inBrackets = true;
            } else if (b == ']') {
                inBrackets = false;
            } else if (b == ':') {
                // Inside brackets a colon separates groups of an IPv6 address and opens no port.
                if (!inBrackets) {
                    afterPortColon = true;
                }
            } else if (b == '.') {
                // A dot opens a new label but leaves sawDot set. Dots after the port's colon or
                // inside brackets do not touch the label state.
                if (!afterPortColon && !inBrackets) {
                    sawDot = true;
                    labelStarted = labelStartedASCII = false;
                }
            } else if (!inBrackets && !afterPortColon && !labelStarted) {
                // Reached by the first ASCII byte of a label that is not one of the marks above;
                // later bytes of the label leave the state as it is.
                labelStarted = labelStartedASCII = true;
            }
            ++i;
            continue;
        }
        // Ideographs written straight after an ASCII label end the host once a dot was seen: in
        // "example.com你好" the authority ends at 11. In "例子.中国" the label after the dot starts
        // beyond ASCII, so that test does not stop it.
        if (inBrackets || afterPortColon || isHostBoundaryAt(bytes, i) ||
            (sawDot && labelStartedASCII && isIdeographAt(bytes, i))) {
            return i;
        }
        if (!labelStarted) {
            labelStarted = true;
            labelStartedASCII = false;
        }
        const std::int64_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
        // A sequence cut off by the end of the text still counts as part of the authority.
        if (i + length > n) {
            return n;
        }
        i += length;
    }
    return n;
}

std::int64_t trimTrailingPunctuation(std::string_view bytes, std::int64_t start, std::int64_t end) {
    // The result is a new end offset; the bytes themselves are left alone. Marks are taken off one
    // by one from the back until one has to stay, and the end may come down as far as start.
    end = std::min(end, byteCount(bytes));
    // Bracket counts are taken once, when the first closing bracket is met, and then kept up to date.
    bool counted = false;
    // Opening brackets sit at even places and their closing partners one place after, which is
    // what the pair index below relies on.
    std::size_t counts[6] = {};  // ( ) [ ] { }
    while (start < end) {
        const unsigned char last = byteAt(bytes, end - 1);
        // A letter, digit or slash closes most links, so this test comes first and avoids the
        // bracket count.
        if (isAsciiAlphanumeric(last) || last == '/') {
            break;
        }
        if (trailingStopBytes.contains(last)) {
            --end;
            continue;
        }
        if (last == ')' || last == ']' || last == '}') {
            if (!counted) {
                const std::string_view range = slice(bytes, start, end);
                const char brackets[6] = {'(', ')', '[', ']', '{', '}'};
                for (int k = 0; k < 6; ++k) {
                    counts[k] = countOccurrences(brackets[k], range);
                }
                counted = true;
            }
            const int pair = last == ')' ? 0 : last == ']' ? 2 : 4;
            // A closing bracket goes only while it has no partner in the range. "x.com/a_(b))" has
            // one opening and two closing: the last is dropped, the counts are then equal, and
            // "x.com/a_(b)" remains.
            if (counts[pair + 1] > counts[pair]) {
                --counts[pair + 1];
                --end;
                continue;
            }
            break;
        }
        // The marks below take three bytes each in UTF-8, so a shorter rest cannot hold one and
        // must not be read at end - 3.
        if (last < 0x80 || end - start < 3) {
            break;
        }
        const unsigned char b0 = byteAt(bytes, end - 3);
        const unsigned char b1 = byteAt(bytes, end - 2);
        const unsigned char b2 = last;
        // The three groups are closing quotes (U+2019, U+201D), fullwidth marks such as U+FF01 and
        // U+FF1F, and CJK marks such as U+3002 and U+300D. Their closing brackets are dropped
        // without a count of opening partners, unlike the ASCII ones.
        const bool drop =
            (b0 == 0xE2 && b1 == 0x80 && (b2 == 0x99 || b2 == 0x9D)) ||
            (b0 == 0xEF && b1 == 0xBC &&
             (b2 == 0x81 || b2 == 0x89 || b2 == 0x8C || b2 == 0x9A || b2 == 0x9B || b2 == 0x9F)) ||
            (b0 == 0xE3 && b1 == 0x80 &&
             (b2 == 0x81 || b2 == 0x82 || b2 == 0x8B || b2 == 0x8D || b2 == 0x8F || b2 == 0x91));
        if (!drop) {
            break;
        }
        end -= 3;
    }
    return end;
}

std::string trimTrailingPunctuation(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // This overload works on whole grapheme clusters and returns a copy. The early return avoids
    // computing boundaries for text that already ends in a letter, digit or slash.
    const auto lastByte = static_cast<unsigned char>(text.back());
    if (isAsciiAlphanumeric(lastByte) || lastByte == '/') {
        return std::string(text);
    }
    // Boundaries of the prefix stay the same when its tail is cut, so they are computed once; the
    // bracket counts are kept up to date instead of recounted.
    const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(text);
    // The boundaries include both ends of the text, so there is one cluster fewer than there are
    // boundaries.
    std::size_t clusters = boundaries.size() - 1;
    std::size_t counts[6] = {
        countOccurrences('(', text), countOccurrences(')', text), countOccurrences('[', text),
        countOccurrences(']', text), countOccurrences('{', text), countOccurrences('}', text),
    };
    std::size_t end = text.size();
    while (clusters > 0) {
        // The last cluster left lies between this boundary and end. Both move together at the foot
        // of the loop, so text made up of nothing but punctuation ends as an empty string.
        const std::size_t begin = boundaries[clusters - 1];
        const std::string_view cluster = text.substr(begin, end - begin);
        std::size_t offset = 0;
        const char32_t scalar = utf8::decodeNext(cluster, offset);
        // decodeNext moves offset past one scalar. If that does not use up the cluster, further
        // scalars belong to it.
        if (offset != cluster.size()) {
            break;  // a mark with a combining character stays
        }
        if (scalar == U')' || scalar == U']' || scalar == U'}') {
            const std::size_t pair = scalar == U')' ? 0 : scalar == U']' ? 2 : 4;
            // As many opening as closing brackets, or more, means this one has a partner and the
            // link keeps it.
            if (counts[pair + 1] <= counts[pair]) {
                break;
            }
            --counts[pair + 1];
        } else if (!isTrailingPunctuationScalar(scalar)) {
            break;
        }
        end = begin;
        --clusters;
    }
    return std::string(text.substr(0, end));
}

bool isValidDomainName(std::string_view bytes, std::int64_t start, std::int64_t end,
                       bool allowAlphanumericTLD) {
    end = std::min(end, byteCount(bytes));
    const std::int64_t length = end - start;
    // Four bytes is the shortest form the later checks let through, as in "a.bc", and 253 is the
    // DNS limit for a written name. An inverted range has a negative length and fails here too.
    if (start < 0 || length < 4 || length > 253) {
        return false;
    }
    std::int64_t labelStart = start;
    int labels = 0;
    for (std::int64_t i = start; i <= end; ++i) {
        // Testing i < end before the byte keeps the extra last turn from reading at end.
        if (i < end && byteAt(bytes, i) != '.') {
            if (!isLabelByte(byteAt(bytes, i))) {
                return false;
            }
            continue;
        }
        // A label ends at i.
        const std::int64_t labelLength = i - labelStart;
        // The length is tested first, since an empty label has no first byte of its own: "a..com"
        // fails at i = 2 with length 0.
        if (labelLength == 0 || labelLength > 63 || !isAsciiAlphanumeric(byteAt(bytes, labelStart)) ||
            byteAt(bytes, i - 1) == '-') {
            return false;
        }
        ++labels;
        if (i == end) {
            break;
        }
        labelStart = i + 1;
    }
    if (labels < 2) {
        return false;
    }
    const std::int64_t tldLength = end - labelStart;
    if (tldLength < 2) {
        return false;
    }
    if (isPunycodeLabel(bytes, labelStart, end)) {
        return true;
    }
    if (allowAlphanumericTLD) {
        if (!isAsciiLetter(byteAt(bytes, labelStart))) {
            return false;
        }
        for (std::int64_t i = labelStart + 1; i < end; ++i) {
            if (!isAsciiAlphanumeric(byteAt(bytes, i))) {
                return false;
            }
        }
        return true;
    }
    for (std::int64_t i = labelStart; i < end; ++i) {
        if (!isAsciiLetter(byteAt(bytes, i))) {
            return false;
        }
    }
    return true;
}

std::optional<BareDomainMatch> matchBareDomain(std::string_view bytes, std::int64_t dot, bool allowPortTLD) {
    const std::int64_t n = byteCount(bytes);
    // A dot qualifies only between two letters or digits, which also guarantees that the loop to
    // the right takes at least one label.
    if (dot <= 0 || dot >= n - 1 || byteAt(bytes, dot) != '.' ||
        !isAsciiAlphanumeric(byteAt(bytes, dot - 1)) || !isAsciiAlphanumeric(byteAt(bytes, dot + 1))) {
        return std::nullopt;
    }
    std::int64_t start = dot - 1;
    while (start > 0 && isLabelByte(byteAt(bytes, start - 1))) {
        --start;
    }
    // The text to the left can rule the name out. At offset 0 there is nothing before it, so the
    // test is skipped.
    if (start > 0 &&
        (hostContextBytes.contains(byteAt(bytes, start - 1)) || followsSpacedWordCharacter(bytes, start))) {
        return std::nullopt;
    }
    // The walk to the left has no length limit, so the 63 bytes of a label are checked afterwards.
    if (byteAt(bytes, start) == '-' || dot - start > 63) {
        return std::nullopt;
    }
    std::int64_t lastDot = dot;
    std::int64_t p = dot;
    while (p + 1 < n && byteAt(bytes, p) == '.' && isAsciiAlphanumeric(byteAt(bytes, p + 1))) {
        std::int64_t labelEnd = p + 1;
        while (labelEnd < n && isLabelByte(byteAt(bytes, labelEnd))) {
            ++labelEnd;
        }
        if (labelEnd - (p + 1) > 63 || byteAt(bytes, labelEnd - 1) == '-') {
            return std::nullopt;
        }
        // lastDot follows the labels as they are taken, so after the loop it stands before the
        // top-level label whichever dot the caller began with.
        lastDot = p;
        p = labelEnd;
    }
    const std::int64_t end = p;
    if (end - start < 4 || end - start > 253) {
        return std::nullopt;
    }
    if (end < n) {
        const unsigned char next = byteAt(bytes, end);
        // If the name runs straight into one of these bytes, the candidate is dropped whole
        // instead of being cut short.
        if (isAsciiAlphanumeric(next) || next == '-' || next == '_') {
            return std::nullopt;
        }
        if (next == '.' && end + 1 < n && isAsciiAlphanumeric(byteAt(bytes, end + 1))) {
            return std::nullopt;
        }
    }
    const std::int64_t tldStart = lastDot + 1;
    const std::int64_t tldLength = end - tldStart;
    bool accepted = isPunycodeLabel(bytes, tldStart, end);
    // Without a port, a last label that is not punycode must be 2 to 24 letters.
    if (!accepted && tldLength >= 2 && tldLength <= 24) {
        accepted = true;
        for (std::int64_t i = tldStart; i < end; ++i) {
            if (!isAsciiLetter(byteAt(bytes, i))) {
                accepted = false;
                break;
            }
        }
    }
    // The wider rule applies when the label failed the letters test, so "db.node1:5432" passes
    // here with tldStart at the "n".
    if (!accepted && allowPortTLD && end < n && byteAt(bytes, end) == ':' &&
        isAsciiLetter(byteAt(bytes, tldStart))) {
        accepted = true;
        for (std::int64_t i = tldStart; i < end; ++i) {
            if (!isAsciiAlphanumeric(byteAt(bytes, i))) {
                accepted = false;
                break;
            }
        }
    }
    if (!accepted) {
        return std::nullopt;
    }
    return BareDomainMatch{start, lastDot, end};
}

bool isKnownTLD(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (end <= start) {
        return false;
    }
    // A well-formed punycode label is accepted without asking the table.
    if (isPunycodeLabel(bytes, start, end) && byteAt(bytes, end - 1) != '-') {
        return true;
    }
    return knownTLDs().contains(slice(bytes, start, end));
}

bool isFileExtension(std::string_view bytes, std::int64_t nameStart, std::int64_t dot, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    const std::string_view extension = slice(bytes, dot + 1, end);
    if (extension.empty()) {
        return false;
    }
    // A packed key holds eight bytes at most, so longer extensions are looked up as text.
    if (extension.size() > 8) {
        return fileExtensions().contains(extension);
    }
    const std::uint64_t key = *packedLowercaseKey(extension);
    if (fileExtensions().packed().contains(key)) {
        return true;
    }
    // Computed on first use and kept. For "app" the answer depends on the name before the dot, so
    // that case goes on below.
    static const std::uint64_t appKey = *packedLowercaseKey("app");
    if (key != appKey || dot <= nameStart) {
        return false;
    }
    // A capitalised single name such as "Safari.app" is an application bundle, not a host.
    const std::string_view name = slice(bytes, nameStart, dot);
    // "Safari.app" is a file, "safari.app" is not for lack of a capital, and "My.Safari.app" is
    // not because its name holds a dot.
    return name.find('.') == std::string_view::npos && containsAsciiUpper(name);
}

bool isIPv4Literal(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end - start < 7 || end - start > 15) {
        return false;
    }
    // parseOctet reads up to the buffer's size, so the buffer is cut at end. A digit just past the
    // range would otherwise be drawn into the last octet.
    const std::string_view range = bytes.substr(0, static_cast<std::size_t>(end));
    std::int64_t p = start;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p >= end || byteAt(range, p) != '.') {
                return false;
            }
            ++p;
        }
        const auto octetEnd = parseOctet(range, p);
        if (!octetEnd) {
            return false;
        }
        p = *octetEnd;
    }
    // The four octets must fill the range exactly; "1.2.3.4.5" stops at 7 and fails.
    return p == end;
}

std::optional<std::int64_t> parseIPv4(std::string_view bytes, std::int64_t position) {
    const std::int64_t n = byteCount(bytes);
    if (position < 0) {
        return std::nullopt;
    }
    std::int64_t p = position;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p >= n || byteAt(bytes, p) != '.') {
                return std::nullopt;
            }
            ++p;
        }
        const auto octetEnd = parseOctet(bytes, p);
        if (!octetEnd) {
            return std::nullopt;
        }
        p = *octetEnd;
    }
    return p;
}

std::optional<std::int64_t> parseIPv4PrefixLength(std::string_view bytes, std::int64_t slash) {
    // Up to two digits, 0 to 32, the number of bits in an IPv4 address.
    return parsePrefixLength(bytes, slash, 2, 32);
}

std::optional<std::int64_t> parseIPv6PrefixLength(std::string_view bytes, std::int64_t slash) {
    // Up to three digits, 0 to 128, the number of bits in an IPv6 address.
    return parsePrefixLength(bytes, slash, 3, 128);
}

bool isValidIPv6(std::string_view bytes, std::int64_t start, std::int64_t end, bool allowZone,
                 bool requireDigit) {
    // Checks the zone first and cuts it off, then reads the address one group at a time. The
    // groups are counted and the total is judged at the end, because "::" may stand for a varying
    // number of them.
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return false;
    }
    // The address part is at most 45 bytes, so the zone separator is looked for no further.
    constexpr std::int64_t kMaxAddress = 45;
    std::int64_t addressEnd = end;
    if (allowZone) {
        // The search end lies one past the longest address, so a "%" right after 45 address bytes
        // is still found.
        const std::int64_t percent = findByte(bytes, start, std::min(end, start + kMaxAddress + 1), '%');
        if (percent >= 0) {
            std::int64_t zoneStart = percent + 1;
            // The zone may be written raw or with its percent sign escaped: "%en0" and "%25en0"
            // both leave "en0" to check. "%25" with nothing after it has an empty zone and fails.
            if (end - zoneStart >= 2 && byteAt(bytes, zoneStart) == '2' &&
                byteAt(bytes, zoneStart + 1) == '5') {
                zoneStart += 2;
            }
            if (zoneStart >= end) {
                return false;
            }
            for (std::int64_t i = zoneStart; i < end; ++i) {
                if (!isZoneByte(byteAt(bytes, i))) {
                    return false;
                }
            }
            addressEnd = percent;
        }
    }
    const std::int64_t length = addressEnd - start;
    if (length < 2 || length > kMaxAddress) {
        return false;
    }
    // With the zone cut off, the embedded IPv4 parser cannot read into it.
    const std::string_view address = bytes.substr(0, static_cast<std::size_t>(addressEnd));
    std::int64_t p = start;
    bool compressed = false;
    bool sawDigit = false;
    int groups = 0;
    // A leading colon is valid only as part of "::". At least two bytes are present, so reading
    // the next one stays inside the address.
    if (byteAt(address, p) == ':') {
        if (byteAt(address, p + 1) != ':') {
            return false;
        }
        compressed = true;
        p += 2;
        if (p == addressEnd) {
            return !requireDigit;
        }
    }
    while (p < addressEnd) {
        std::int64_t q = p;
        bool groupHasDigit = false;
        while (q < addressEnd && isHexDigit(byteAt(address, q))) {
            groupHasDigit = groupHasDigit || isAsciiDigit(byteAt(address, q));
            ++q;
        }
        if (q < addressEnd && byteAt(address, q) == '.') {
            const auto ipv4End = parseIPv4(address, p);
            if (!ipv4End || *ipv4End != addressEnd) {
                return false;
            }
            groups += 2;
            sawDigit = true;
            p = addressEnd;
            break;
        }
        // No hex digit at this place means an empty group or a foreign byte, and a group holds at
        // most four digits.
        if (q == p || q - p > 4) {
            return false;
        }
        sawDigit = sawDigit || groupHasDigit;
        ++groups;
        p = q;
        if (p == addressEnd) {
            break;
        }
        if (byteAt(address, p) != ':') {
            return false;
        }
        if (p + 1 < addressEnd && byteAt(address, p + 1) == ':') {
            // A second "::" would leave open how many zero groups each one stands for.
            if (compressed) {
                return false;
            }
            compressed = true;
            p += 2;
            // An address may end in "::", as "fe80::" does, so this leaves the loop for the group
            // count.
            if (p == addressEnd) {
                break;
            }
            if (byteAt(address, p) == ':') {
                return false;
            }
        } else {
            ++p;
            // A single colon at the end promises a group that does not come.
            if (p == addressEnd) {
                return false;
            }
        }
    }
    // "::" stands for at least one group, so up to seven may be written beside it; without it
    // there must be exactly eight.
    if (compressed ? groups > 7 : groups != 8) {
        return false;
    }
    // With requireDigit set, an address of letters alone such as "dead::beef" is refused, since it
    // needs a decimal digit somewhere.
    if (requireDigit && (!sawDigit || groups < 1)) {
        return false;
    }
    return true;
}

PortParse parsePort(std::string_view bytes, std::int64_t colon) {
    const std::int64_t n = byteCount(bytes);
    std::int64_t p = colon + 1;
    // Kept apart from the invalid results because the colon may just be punctuation, as in "host:
    // text".
    if (colon < 0 || p >= n || !isAsciiDigit(byteAt(bytes, p))) {
        return {PortStatus::noDigit, 0, 0};
    }
    if (byteAt(bytes, p) == '0') {
        return {PortStatus::invalid, 0, 0};
    }
    int value = 0;
    const std::int64_t digitsStart = p;
    while (p < n && isAsciiDigit(byteAt(bytes, p))) {
        // Five digits are already in value, so a sixth can only exceed 65535. Stopping here also
        // keeps the sum small.
        if (p - digitsStart == 5) {
            return {PortStatus::invalid, 0, 0};
        }
        value = value * 10 + (byteAt(bytes, p) - '0');
        ++p;
    }
    if (value < 1 || value > 65535) {
        return {PortStatus::invalid, 0, 0};
    }
    if (p < n) {
        // "8080abc" and "80:443" are not read as ports 8080 and 80, while a dot, comma or slash
        // after the digits is accepted and left outside.
        const unsigned char next = byteAt(bytes, p);
        if (isAsciiLetter(next) || next == '_' ||
            (next == ':' && p + 1 < n && isAsciiDigit(byteAt(bytes, p + 1)))) {
            return {PortStatus::invalid, 0, 0};
        }
    }
    return {PortStatus::valid, value, p};
}

std::optional<PortAfterHost> portAfterHost(std::string_view bytes, std::int64_t hostEnd) {
    if (hostEnd >= byteCount(bytes) || byteAt(bytes, hostEnd) != ':') {
        return PortAfterHost{std::nullopt, hostEnd};
    }
    const PortParse parsed = parsePort(bytes, hostEnd);
    switch (parsed.status) {
        case PortStatus::valid:
            return PortAfterHost{parsed.value, parsed.end};
        case PortStatus::noDigit:
            // The end stays on the colon, so the host is accepted without it. An invalid port
            // instead gives an empty optional, which rejects the candidate.
            return PortAfterHost{std::nullopt, hostEnd};
        case PortStatus::invalid:
            break;
    }
    return std::nullopt;
}

bool hasUsableHost(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return false;
    }
    // The port and path are of no interest to this test. For "user@host:x/p" it looks at "host"
    // alone.
    const std::int64_t authEnd = authorityEnd(bytes, start, end);
    const std::int64_t hostStart = hostPartStart(bytes, start, authEnd);
    if (hostStart >= authEnd) {
        return false;
    }
    if (byteAt(bytes, hostStart) == '[') {
        // The first half refuses a lone "[" at the end of the authority; the second asks for a
        // closing bracket before the path.
        return hostStart != authEnd - 1 && findByte(bytes, hostStart + 1, authEnd, ']') >= 0;
    }
    const std::int64_t colon = findByte(bytes, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    if (nameEnd <= hostStart || byteAt(bytes, hostStart) == '.' || byteAt(bytes, nameEnd - 1) == '.') {
        return false;
    }
    for (std::int64_t i = hostStart; i < nameEnd; ++i) {
        const unsigned char b = byteAt(bytes, i);
        if (isAsciiAlphanumeric(b) || b >= 0x80) {
            return true;
        }
    }
    return false;
}

std::optional<ByteRange> hostRangeOfAuthority(std::string_view bytes, std::int64_t start, std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return std::nullopt;
    }
    const std::int64_t authEnd = authorityEnd(bytes, start, end);
    const std::int64_t hostStart = hostPartStart(bytes, start, authEnd);
    // A bracketed address has no name to report, so the caller gets an empty optional for it, as
    // for an empty host.
    if (hostStart >= authEnd || byteAt(bytes, hostStart) == '[') {
        return std::nullopt;
    }
    const std::int64_t colon = findByte(bytes, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    if (nameEnd <= hostStart) {
        return std::nullopt;
    }
    return ByteRange{hostStart, nameEnd};
}

namespace {

std::optional<HostClassification> classifyInternationalName(std::string_view bytes, std::int64_t start,
                                                            std::int64_t end, std::optional<int> port) {
    const std::string_view name = bytes.substr(0, static_cast<std::size_t>(end));
    // Refusing a dot at either end up front means the loop has to look for empty labels between
    // dots only.
    if (byteAt(name, start) == '.' || byteAt(name, end - 1) == '.') {
        return std::nullopt;
    }
    std::int64_t lastDot = -1;
    std::int64_t labelLength = 0;
    std::int64_t p = start;
    while (p < end) {
        const unsigned char b = byteAt(name, p);
        if (b < 0x80) {
            if (b == '.') {
                // Two dots in a row, as in "é..com", leave a label of length 0 and end the check.
                if (labelLength == 0) {
                    return std::nullopt;
                }
                lastDot = p;
                labelLength = 0;
            } else if (!isLabelByte(b)) {
                return std::nullopt;
            } else {
                ++labelLength;
            }
            ++p;
            continue;
        }
        if (isHostBoundaryAt(name, p)) {
            return std::nullopt;
        }
        ++labelLength;
        // The step is clamped because a sequence cut short at end would otherwise carry p past it.
        p = std::min(end, p + skipLength(b));
    }
    // A name without a dot is refused here, so a single international word is no host.
    if (lastDot < 0 || lastDot + 1 >= end) {
        return std::nullopt;
    }
    const std::string_view tld = slice(name, lastDot + 1, end);
    const bool asciiTLD =
        std::all_of(tld.begin(), tld.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The suffix table is asked for an ASCII last label only. In both results the range stays
    // empty, unlike for ASCII names, so no name is reported for international hosts.
    if (asciiTLD && localSuffixes().contains(tld)) {
        return HostClassification{HostKind::address, port, std::nullopt};
    }
    return HostClassification{HostKind::domain, port, std::nullopt};
}

}  // namespace

std::optional<HostClassification> classifyHostPort(std::string_view bytes, std::int64_t start,
                                                   std::int64_t end) {
    end = std::min(end, byteCount(bytes));
    if (start < 0 || end <= start) {
        return std::nullopt;
    }
    const std::string_view range = bytes.substr(0, static_cast<std::size_t>(end));
    const std::int64_t authEnd = authorityEnd(range, start, end);
    const bool atEnd = authEnd == end;
    const std::int64_t hostStart = hostPartStart(range, start, authEnd);
    if (hostStart >= authEnd) {
        return std::nullopt;
    }
    // A view that stops at authEnd keeps the port parser from seeing the path, so its end can be
    // compared with authEnd directly.
    const std::string_view authority = range.substr(0, static_cast<std::size_t>(authEnd));

    if (byteAt(range, hostStart) == '[') {
        const std::int64_t close = findByte(range, hostStart + 1, authEnd, ']');
        // A zone is allowed and no decimal digit is required here, since the brackets already mark
        // the text as an address.
        if (close < 0 || !isValidIPv6(range, hostStart + 1, close, true, false)) {
            return std::nullopt;
        }
        if (close == authEnd - 1) {
            return HostClassification{HostKind::address, std::nullopt, std::nullopt};
        }
        const auto afterPort = portAfterHost(authority, close + 1);
        if (!afterPort || !afterPort->port || afterPort->end != authEnd) {
            return std::nullopt;
        }
        return HostClassification{HostKind::address, afterPort->port, std::nullopt};
    }

    const std::int64_t colon = findByte(range, hostStart, authEnd, ':');
    const std::int64_t nameEnd = colon < 0 ? authEnd : colon;
    std::optional<int> port;
    if (colon >= 0) {
        if (nameEnd == hostStart) {
            return std::nullopt;
        }
        const auto afterPort = portAfterHost(authority, colon);
        // A colon commits the host to a full port: "host:" has none and "host:80," stops short of
        // authEnd, so both are refused.
        if (!afterPort || !afterPort->port || afterPort->end != authEnd) {
            return std::nullopt;
        }
        port = afterPort->port;
    }
    const std::string_view name = slice(range, hostStart, nameEnd);
    const ByteRange nameRange{hostStart, nameEnd};
    // Tested before the domain rules, which would refuse the name for having no dot.
    if (equalsIgnoringAsciiCase(name, "localhost")) {
        return HostClassification{HostKind::address, port, std::nullopt};
    }
    // IPv4 has to be tried before the domain check, which refuses a last label of digits.
    if (isIPv4Literal(range, hostStart, nameEnd)) {
        if (!port && !atEnd && byteAt(range, authEnd) == '/') {
            const auto prefixEnd = parseIPv4PrefixLength(range, authEnd);
            if (prefixEnd && *prefixEnd == end) {
                return std::nullopt;  // a CIDR block, not a host
            }
        }
        return HostClassification{HostKind::address, port, nameRange};
    }
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return classifyInternationalName(range, hostStart, nameEnd, port);
    }
    // A port widens the rule for the last label, so "node.rack1:8080" gets past this test while
    // "node.rack1" does not.
    if (!isValidDomainName(range, hostStart, nameEnd, port.has_value())) {
        return std::nullopt;
    }
    const std::int64_t lastDot = findLastByte(range, hostStart + 1, nameEnd, '.');
    if (lastDot < 0) {
        return std::nullopt;
    }
    const std::string_view tld = slice(range, lastDot + 1, nameEnd);
    // For a name ending in a file extension to count as a host, it needs a slash with something
    // after it, a two-byte ambiguous last label and no capitals. "readme.md/" with nothing behind
    // the slash is refused.
    if (isFileExtension(range, hostStart, lastDot, nameEnd)) {
        // "readme.md/x" names a host under an ambiguous TLD; "README.md/x" and "notes.txt" name files.
        if (!atEnd && byteAt(range, authEnd) == '/' && authEnd + 1 < end && tld.size() == 2 &&
            ambiguousTLDs().contains(tld) && !containsAsciiUpper(name)) {
            return HostClassification{HostKind::domain, port, nameRange};
        }
        return std::nullopt;
    }
    if (localSuffixes().contains(tld)) {
        return HostClassification{HostKind::address, port, nameRange};
    }
    if (isKnownTLD(range, lastDot + 1, nameEnd)) {
        return HostClassification{HostKind::domain, port, nameRange};
    }
    // Reached with a valid name whose last label is in no table. The port tips it towards an
    // address, as with a machine on a private network.
    return HostClassification{port ? HostKind::address : HostKind::domain, port, nameRange};
}

std::string escapeZonePercent(std::string_view text) {
    const std::size_t percent = text.find('%');
    if (percent == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view after = text.substr(percent + 1);
    // Already escaped text is returned as it is, so a second call does not change "fe80::1%25en0".
    // With nothing after "25" the digits are taken as the zone's own name, and "%25" becomes
    // "%2525".
    if (after.size() > 2 && after.substr(0, 2) == "25") {
        return std::string(text);
    }
    std::string out(text.substr(0, percent));
    out += "%25";
    out += after;
    return out;
}

std::string escapeIPv6ZoneIdentifier(std::string_view text) {
    // The first pair of brackets is taken as the address. A "%" outside it, as in an escaped path,
    // is left untouched.
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) {
        return std::string(text);
    }
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    std::string escaped = escapeZonePercent(inner);
    if (escaped == inner) {
        return std::string(text);
    }
    // Both brackets are kept: the front part includes the opening one, and the text from close on
    // begins with the closing one.
    std::string out(text.substr(0, open + 1));
    out += escaped;
    out += text.substr(close);
    return out;
}

MatchValue joinedLinkValue(std::string_view prefix, std::string_view stretch) {
    // Gives the value escapeIPv6ZoneIdentifier would give for prefix and stretch together, but
    // leaves the joining to MatchValue where it can. Without a bracket in the stretch there is no
    // zone to escape in it.
    const std::size_t open = stretch.find('[');
    if (open == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    // The first bracket of the joined text lies in the prefix, so its partner may be in either
    // part. The string is built here and handled as a whole.
    if (prefix.find('[') != std::string_view::npos) {
        std::string value(prefix);
        value += stretch;
        return escapeIPv6ZoneIdentifier(value);
    }
    // escapeIPv6ZoneIdentifier's escape, told from the stretch: "25" after the zone's "%".
    const std::size_t close = stretch.find(']', open + 1);
    if (close == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    const std::string_view inner = stretch.substr(open + 1, close - open - 1);
    const std::size_t percent = inner.find('%');
    if (percent == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    const std::string_view after = inner.substr(percent + 1);
    // This condition has to stay the same as the one in escapeZonePercent, or the two ways of
    // building a value would differ.
    if (after.size() > 2 && after.substr(0, 2) == "25") {
        return MatchValue::joined(prefix, stretch);
    }
    // The last argument is the offset in stretch just after the "%". For "[fe80::1%en0]" open is 0
    // and percent is 7, which gives 9, the "e" of the zone.
    return MatchValue::joinedEscapingZone(prefix, stretch, open + 1 + percent + 1);
}

bool isPlausibleLink(std::string_view link) {
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // The scheme is lowered once so that the table lookup and the comparisons below can use exact
    // text. Unsupported schemes leave before their rest is looked at.
    const std::string scheme = lowercasedIfNeeded(link.substr(0, colon));
    if (!supportedCustomSchemes().containsText(scheme)) {
        return false;
    }
    const std::string_view rest = link.substr(colon + 1);
    if (scheme == "mailto") {
        const std::size_t at = rest.find('@');
        if (at == std::string_view::npos || at == 0) {
            return false;
        }
        const std::string_view domain = rest.substr(at + 1);
        // Finding a dot first proves that the domain is not empty, which front and back need.
        return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
    }
    if (scheme == "magnet") {
        // A query mark alone is not enough; at least one byte must follow it.
        return rest.size() >= 2 && rest.front() == '?';
    }
    if (scheme == "tel" || scheme == "sms") {
        return std::any_of(rest.begin(), rest.end(),
                           [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); });
    }
    if (scheme == "facetime" || scheme == "facetime-audio" || scheme == "x-apple.systempreferences") {
        return !rest.empty();
    }
    // From here on the schemes need "//" and at least one byte after it, so after is not empty
    // below.
    if (rest.size() <= 2 || rest.substr(0, 2) != "//") {
        return false;
    }
    const std::string_view after = rest.substr(2);
    if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "sftp" || scheme == "ftps") {
        // When no delimiter is found the search gives npos, and substr then takes the whole text
        // as the authority.
        const std::string_view authority = after.substr(0, after.find_first_of("/?#"));
        if (authority.empty()) {
            return false;
        }
        const std::size_t at = authority.rfind('@');
        const std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
        if (hostPart.empty()) {
            return false;
        }
        if (hostPart.front() == '[') {
            return hostPart.find(']') != std::string_view::npos;
        }
        // The name is cut at the first colon, or runs to the end without one. The port's digits
        // are not checked.
        const std::string_view name = hostPart.substr(0, hostPart.find(':'));
        if (name.empty() || name.front() == '.' || name.back() == '.') {
            return false;
        }
        return std::any_of(name.begin(), name.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return isAsciiAlphanumeric(b) || b >= 0x80;
        });
    }
    return after.front() != '/';
}

LinkFeatureFlags prescanLinkFeatures(std::string_view bytes, bool isASCII, const CoveredRanges& covered) {
    LinkFeatureFlags flags;
    const std::int64_t n = byteCount(bytes);
    // The next covered position is remembered so that the ranges are asked again only when the
    // scan has reached it.
    std::optional<std::int64_t> nextCovered = covered.nextCovered(0);
    std::int64_t i = 0;
    while (i < n) {
        if (nextCovered && *nextCovered <= i) {
            // Inside a covered range the scan jumps to its end, so marks in it set no flag. The
            // loop's progress relies on that end lying after i. If i is not covered, the
            // remembered position has been passed and is renewed.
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
            // The flags are independent: "a.c" sets this one, "1.5" sets the next, and "3.x" sets
            // this one again. They say that a host or number might be here, not that one is.
            if (isAsciiAlphanumeric(before) && isAsciiLetter(after)) {
                flags.letterAfterDot = true;
            }
            if (isAsciiDigit(before) && isAsciiDigit(after)) {
                flags.digitDotDigit = true;
            }
            // before is the last byte of the preceding character, so 0x80 and above marks one
            // beyond ASCII. A digit after the dot does not count on that side: "é.5" leaves the
            // flag unset and "é.de" sets it.
            if (!isASCII && ((isLabelByte(before) && after >= 0x80) ||
                             (before >= 0x80 && (isAsciiLetter(after) || after == '-' || after >= 0x80)))) {
                flags.nonASCIIAtDot = true;
            }
        }
        // Once each flag is set, the rest of the text can add nothing. For ASCII text the last
        // flag cannot be set, so it is not waited for.
        if (flags.atSign && flags.colon && flags.letterAfterDot && flags.digitDotDigit &&
            (isASCII || flags.nonASCIIAtDot)) {
            break;
        }
        // A step past the end is harmless, since the loop test ends the scan before another read.
        i += b < 0x80 ? 1 : skipLength(b);
    }
    return flags;
}

}  // namespace glimmet::URLMatcher
