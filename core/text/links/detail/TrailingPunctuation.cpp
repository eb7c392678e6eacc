/*
 * Cuts closing punctuation off the end of a link, working backwards until something must stay. One
 * overload narrows a byte range within a larger text and compares raw UTF-8 bytes; the other takes
 * a whole link, steps by grapheme cluster and returns a copy. Both keep an ASCII closing bracket
 * unless closers outnumber openers of its kind.
 */
#include "core/text/links/detail/TrailingPunctuation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

std::int64_t trimTrailingPunctuation(std::string_view bytes, std::int64_t start, std::int64_t end) {
    // An `end` past the text is pulled back to its length; if the range is then empty, this `end`
    // is returned as it is.
    end = std::min(end, byteCount(bytes));
    // Bracket counts are taken once, when the first closing bracket is met, and then kept up to date.
    bool counted = false;
    std::size_t counts[6] = {};  // ( ) [ ] { }
    while (start < end) {
        const unsigned char last = byteAt(bytes, end - 1);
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
            // "a(b))" counts one opener and two closers, so the last bracket goes and the closer
            // count falls to one; the next bracket finds 1 against 1 and stays.
            if (counts[pair + 1] > counts[pair]) {
                --counts[pair + 1];
                --end;
                continue;
            }
            break;
        }
        // The marks below take three bytes, which must all lie inside the range, or bytes before
        // `start` would be read.
        if (last < 0x80 || end - start < 3) {
            break;
        }
        const unsigned char b0 = byteAt(bytes, end - 3);
        const unsigned char b1 = byteAt(bytes, end - 2);
        const unsigned char b2 = last;
        // Closing curly quotes, full-width ！ ） ， ： ； ？ and the CJK marks 、 。 》 」 』 】. The closers
        // among them go without a balance count, unlike the ASCII brackets.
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
    const auto lastByte = static_cast<unsigned char>(text.back());
    if (isAsciiAlphanumeric(lastByte) || lastByte == '/') {
        return std::string(text);
    }
    // Boundaries of the prefix stay the same when its tail is cut, so they are computed once; the
    // bracket counts are kept up to date instead of recounted.
    const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(text);
    std::size_t clusters = boundaries.size() - 1;
    std::size_t counts[6] = {
        countOccurrences('(', text), countOccurrences(')', text), countOccurrences('[', text),
        countOccurrences(']', text), countOccurrences('{', text), countOccurrences('}', text),
    };
    std::size_t end = text.size();
    // A text of nothing but removable marks shrinks to an empty string: ")))" has no opener, so
    // all three go.
    while (clusters > 0) {
        const std::size_t begin = boundaries[clusters - 1];
        const std::string_view cluster = text.substr(begin, end - begin);
        std::size_t offset = 0;
        const char32_t scalar = utf8::decodeNext(cluster, offset);
        if (offset != cluster.size()) {
            break;  // a mark with a combining character stays
        }
        if (scalar == U')' || scalar == U']' || scalar == U'}') {
            const std::size_t pair = scalar == U')' ? 0 : scalar == U']' ? 2 : 4;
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

}  // namespace glimmet::URLMatcher
