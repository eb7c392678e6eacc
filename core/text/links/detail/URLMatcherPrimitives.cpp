/*
 * Holds the low-level pieces of link scanning: a bitmap of text bytes already claimed, word sets
 * that ignore ASCII case, tests for characters that end a link, UTF-16 to byte conversion, and the
 * ordering and deduplication of matches. Positions are UTF-8 byte offsets and ranges are
 * half-open. Matches are ordered by start, then longer first, then by index; the packed sort keys,
 * the comparison sort and the choice of a value's first match must all agree on that rule.
 */
#include "core/text/links/detail/URLMatcherPrimitives.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::URLMatcher {

namespace {

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// The bits of one word from bit `from` (inclusive) to bit `to` (exclusive), 0 <= from < to <= 64.
constexpr std::uint64_t bitSpan(std::int64_t from, std::int64_t to) {
    // Shifting a 64-bit value by 64 is undefined, so a span reaching the word's end takes the full
    // mask. bitSpan(4, 8) gives 0xFF with the low four bits cleared, 0xF0.
    const std::uint64_t upper = to == 64 ? kAllBits : (std::uint64_t{1} << to) - 1;
    return upper & (kAllBits << from);
}

}  // namespace

// Marks the range in a bitmap with one bit per text byte. [60, 70) ends with byte 69, so word 0
// gets bits 60 to 63 and word 1 gets bits 0 to 5. An empty, reversed or negative-start range is
// still listed in appended_ but sets no bit.
void CoveredRanges::append(ByteRange range) {
    appended_.push_back(range);
    if (range.end <= range.start || range.start < 0) {
        return;
    }
    // Both ends are positive here, so the word and bit arithmetic is done unsigned.
    const auto start = static_cast<std::uint64_t>(range.start);
    const auto last = static_cast<std::uint64_t>(range.end - 1);
    const std::size_t lastWord = last / 64;
    if (bits_.size() <= lastWord) {
        bits_.resize(lastWord + 1, 0);
    }
    usedWords_ = std::max(usedWords_, lastWord + 1);
    const std::size_t firstWord = start / 64;
    const std::uint64_t fromStart = kAllBits << (start % 64);
    const std::uint64_t toLast = kAllBits >> (63 - last % 64);
    if (firstWord == lastWord) {
        bits_[firstWord] |= fromStart & toLast;
        return;
    }
    bits_[firstWord] |= fromStart;
    for (std::size_t w = firstWord + 1; w < lastWord; ++w) {
        bits_[w] = kAllBits;
    }
    bits_[lastWord] |= toLast;
}

void CoveredRanges::clear() {
    appended_.clear();
    // Wiping just the used words keeps the storage for reuse and restores the rule that words from
    // usedWords_ on are zero, which later appends rely on.
    std::fill(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(usedWords_), 0);
    usedWords_ = 0;
}

// The candidate is first clamped to the used part of the bitmap, so one that is empty or lies
// wholly beyond it gives false. Its first and last words are masked at the edges; the words
// between need just a test against zero.
bool CoveredRanges::overlaps(ByteRange candidate) const {
    const std::int64_t limit = static_cast<std::int64_t>(usedWords_) * 64;
    const std::int64_t start = std::max<std::int64_t>(candidate.start, 0);
    const std::int64_t end = std::min(candidate.end, limit);
    if (end <= start) {
        return false;
    }
    const auto firstWord = static_cast<std::size_t>(start / 64);
    const auto lastWord = static_cast<std::size_t>((end - 1) / 64);
    if (firstWord == lastWord) {
        // Going through end - 1 handles an end on a word boundary: 128 gives word 1 and an upper
        // bound of 64, where 128 % 64 would give 0.
        return (bits_[firstWord] & bitSpan(start % 64, (end - 1) % 64 + 1)) != 0;
    }
    if ((bits_[firstWord] & bitSpan(start % 64, 64)) != 0) {
        return true;
    }
    for (std::size_t w = firstWord + 1; w < lastWord; ++w) {
        if (bits_[w] != 0) {
            return true;
        }
    }
    return (bits_[lastWord] & bitSpan(0, (end - 1) % 64 + 1)) != 0;
}

bool CoveredRanges::covers(std::int64_t position) const {
    if (position < 0 || position >= static_cast<std::int64_t>(usedWords_) * 64) {
        return false;
    }
    return ((bits_[static_cast<std::size_t>(position / 64)] >> (position % 64)) & 1U) != 0;
}

// Finds the first free position after a covered one by looking for a zero bit. Ranges that touch
// count as one stretch: with [0, 4) and [4, 9) appended, coveredEnd(1) is 9. A position that is
// not covered gives nullopt.
std::optional<std::int64_t> CoveredRanges::coveredEnd(std::int64_t position) const {
    if (!covers(position)) {
        return std::nullopt;
    }
    auto w = static_cast<std::size_t>(position / 64);
    std::uint64_t free = ~bits_[w] & (kAllBits << (position % 64));
    while (free == 0) {
        if (++w == usedWords_) {
            // Coverage runs to the top of the last used word and nothing beyond it is marked, so
            // that word's end is the answer.
            return static_cast<std::int64_t>(w) * 64;
        }
        free = ~bits_[w];
    }
    return static_cast<std::int64_t>(w) * 64 + std::countr_zero(free);
}

// Gives the position itself when it is covered, else the next covered one; a negative position
// counts as 0.
std::optional<std::int64_t> CoveredRanges::nextCovered(std::int64_t position) const {
    position = std::max<std::int64_t>(position, 0);
    auto w = static_cast<std::size_t>(position / 64);
    if (w >= usedWords_) {
        return std::nullopt;
    }
    std::uint64_t set = bits_[w] & (kAllBits << (position % 64));
    while (set == 0) {
        if (++w == usedWords_) {
            return std::nullopt;
        }
        set = bits_[w];
    }
    return static_cast<std::int64_t>(w) * 64 + std::countr_zero(set);
}

bool containsAsciiUpper(std::string_view text) {
    // Eight bytes at a time: a byte's high bit is set in `upper` when it lies in 'A'..'Z'.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = kOnes * 0x7F;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, text.data() + i, sizeof x);
        const std::uint64_t low = x & kLow7;
        // Three tests meet in each byte's high bit: 0xDA - low keeps it up to 'Z' (0xDA - 0x5A =
        // 0x80), low + 0x3F sets it from 'A' on (0x41 + 0x3F = 0x80), and ~x rules out non-ASCII
        // bytes. As `low` has its high bits cleared, no byte borrows from or carries into its
        // neighbour.
        const std::uint64_t upper =
            (kOnes * (0x7F + 'Z' + 1) - low) & ~x & (low + kOnes * (0x7F - ('A' - 1))) & kHigh;
        if (upper != 0) {
            return true;
        }
    }
    return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                       [](char c) { return isAsciiUpper(static_cast<unsigned char>(c)); });
}

// Packs one to eight bytes into an integer, the first byte highest, with ASCII letters lowered:
// "Com" becomes 0x636F6D.
std::optional<std::uint64_t> packedLowercaseKey(std::string_view word) {
    if (word.empty() || word.size() > 8) {
        return std::nullopt;
    }
    std::uint64_t key = 0;
    for (const char c : word) {
        key = (key << 8) | asciiLower(static_cast<unsigned char>(c));
    }
    return key;
}

PackedKeySet::PackedKeySet(std::vector<std::uint64_t> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

// Words that are empty or longer than eight bytes have no key and are left out silently; TokenSet
// keeps its longer ones in long_ for that reason.
PackedKeySet packedKeySet(const std::vector<std::string>& words) {
    std::vector<std::uint64_t> keys;
    for (const auto& w : words) {
        if (const auto key = packedLowercaseKey(w)) {
            keys.push_back(*key);
        }
    }
    return PackedKeySet(std::move(keys));
}

TokenSet::TokenSet(std::initializer_list<std::string_view> members)
    : TokenSet(std::span<const std::string_view>(members.begin(), members.size())) {}

// Builds three indexes: packed keys for members up to eight bytes, a sorted lowered list for
// longer ones, and a sorted list of exact spellings. members_ itself keeps the given order.
TokenSet::TokenSet(std::span<const std::string_view> members) {
    for (const auto m : members) {
        members_.emplace_back(m);
        if (m.size() > 8) {
            long_.push_back(asciiLowercased(m));
        }
    }
    sortedTexts_ = members_;
    std::sort(sortedTexts_.begin(), sortedTexts_.end());
    std::sort(long_.begin(), long_.end());
    packed_ = packedKeySet(members_);
}

// Ignores ASCII case and lets the word's length pick the index. The empty word is rejected even if
// the set was built with one, so the key dereferenced below exists for each length from 1 to 8.
bool TokenSet::contains(std::string_view word) const {
    if (word.empty()) {
        return false;
    }
    if (word.size() <= 8) {
        return packed_.contains(*packedLowercaseKey(word));
    }
    const auto less = [](const std::string& a, std::string_view b) { return std::string_view(a) < b; };
    if (!containsAsciiUpper(word)) {
        const auto it = std::lower_bound(long_.begin(), long_.end(), word, less);
        return it != long_.end() && *it == word;
    }
    const std::string lowered = asciiLowercased(word);
    const auto it = std::lower_bound(long_.begin(), long_.end(), std::string_view(lowered), less);
    return it != long_.end() && *it == lowered;
}

// Case matters here: the text must equal a member's original spelling byte for byte.
bool TokenSet::containsText(std::string_view text) const {
    const auto it =
        std::lower_bound(sortedTexts_.begin(), sortedTexts_.end(), text,
                         [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    return it != sortedTexts_.end() && *it == text;
}

// The check sees ASCII capitals alone: text without one comes back unchanged even if it holds
// non-ASCII capitals, while a single one sends the whole text through unicode::toLower.
std::string lowercasedIfNeeded(std::string_view text) {
    if (!containsAsciiUpper(text)) {
        return std::string(text);
    }
    return unicode::toLower(text);
}

// Tells whether the bytes just before `end` spell the word as a scheme of its own. `word` must be
// in lower case, because just the text is lowered. A letter, digit, '+', '-' or '.' in front could
// belong to a longer scheme, so "xhttp" does not count as "http".
bool endsWithSchemeWord(std::string_view bytes, std::int64_t end, std::string_view word) {
    const auto n = static_cast<std::int64_t>(word.size());
    if (end < n || end > byteCount(bytes)) {
        return false;
    }
    if (end > n) {
        const unsigned char before = byteAt(bytes, end - n - 1);
        if (isAsciiAlphanumeric(before) || before == '+' || before == '-' || before == '.') {
            return false;
        }
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (asciiLower(byteAt(bytes, end - n + i)) !=
            static_cast<unsigned char>(word[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

std::size_t countOccurrences(char c, std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// Recognises non-ASCII spaces, quotes, brackets and similar marks from their UTF-8 bytes. The
// position must be at the character's first byte; a continuation byte, an ASCII byte or a sequence
// cut off by the end of the text gives false.
bool isUnicodeBoundaryAt(std::string_view bytes, std::int64_t position) {
    const std::int64_t n = byteCount(bytes);
    if (position < 0 || position >= n) {
        return false;
    }
    const unsigned char b0 = byteAt(bytes, position);
    if (b0 == 0xC2) {
        if (position + 2 > n) {
            return false;
        }
        const unsigned char b1 = byteAt(bytes, position + 1);
        // U+0085 (next line) and U+00A0 (no-break space).
        return b1 == 0x85 || b1 == 0xA0;
    }
    if (b0 != 0xE1 && b0 != 0xE2 && b0 != 0xE3 && b0 != 0xEF) {
        return false;
    }
    if (position + 3 > n) {
        return false;
    }
    const unsigned char b1 = byteAt(bytes, position + 1);
    const unsigned char b2 = byteAt(bytes, position + 2);
    switch (b0) {
        case 0xE1:
            return b1 == 0x9A && b2 == 0x80;
        case 0xE2:
            if (b1 == 0x80) {
                // The spaces U+2000 to U+200A, the curly quotes, the line and paragraph separators
                // and the narrow no-break space U+202F.
                return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0x98 || b2 == 0x99 || b2 == 0x9C || b2 == 0x9D ||
                       b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
            }
            return b1 == 0x81 && b2 == 0x9F;
        case 0xE3:
            // 〈 〉 (U+3008, U+3009) end a link as "<" and ">" do.
            return b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x82) || (b2 >= 0x88 && b2 <= 0x91));
        default:  // 0xEF
            // Also the full-width forms of the ASCII characters that end a link or its host:
            // ＂ ＜ ＞ ［ ］ (EF BC xx) and ｛ ｜ ｝ ～ (EF BD xx).
            if (b1 == 0xBD) {
                return b2 >= 0x9B && b2 <= 0x9E;
            }
            // Besides those named above, these are the full-width ！ （ ） ， ： ； ？.
            return b1 == 0xBC &&
                   (b2 == 0x81 || b2 == 0x82 || b2 == 0x88 || b2 == 0x89 || b2 == 0x8C || b2 == 0x9A ||
                    b2 == 0x9B || b2 == 0x9C || b2 == 0x9E || b2 == 0x9F || b2 == 0xBB || b2 == 0xBD);
    }
}

// Whatever ends a link ends a host too; the middle dot is added for hosts alone.
bool isHostBoundaryAt(std::string_view bytes, std::int64_t position) {
    if (isUnicodeBoundaryAt(bytes, position)) {
        return true;
    }
    // ・ (U+30FB).
    return position >= 0 && position + 3 <= byteCount(bytes) && byteAt(bytes, position) == 0xE3 &&
           byteAt(bytes, position + 1) == 0x83 && byteAt(bytes, position + 2) == 0xBB;
}

bool followsSpacedWordCharacter(std::string_view bytes, std::int64_t position) {
    if (position <= 0 || position > byteCount(bytes) || byteAt(bytes, position - 1) < 0x80) {
        return false;
    }
    std::int64_t lead = position - 1;
    // Steps back over continuation bytes to the lead byte, going no further than four bytes, the
    // longest UTF-8 sequence.
    while (lead > 0 && position - lead < 4 && utf8::isContinuation(byteAt(bytes, lead))) {
        --lead;
    }
    auto offset = static_cast<std::size_t>(lead);
    const char32_t scalar = utf8::decodeNext(bytes, offset);
    // Decoding must end exactly at the position; otherwise the bytes before it do not form one
    // whole character.
    return offset == static_cast<std::size_t>(position) && unicode::isWordCharacterOfSpacedScript(scalar);
}

// ASCII text has one byte per UTF-16 unit, so the numbers carry over; other text is walked from
// its start. In "a😀b" the units 0, 1, 3 and 4 fall on bytes 0, 1, 5 and 6, so location 3 with
// length 1 gives [5, 6). A bound inside the surrogate pair or past the end gives nullopt.
std::optional<ByteRange> byteOffsets(std::int64_t utf16Location, std::int64_t utf16Length,
                                     std::string_view text, bool isASCII) {
    if (utf16Location < 0 || utf16Length < 0) {
        return std::nullopt;
    }
    const std::int64_t utf16End = utf16Location + utf16Length;
    if (isASCII) {
        if (utf16End > byteCount(text)) {
            return std::nullopt;
        }
        return ByteRange{utf16Location, utf16End};
    }
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t units = 0;
    std::size_t offset = 0;
    while (true) {
        if (units == utf16Location) {
            start = static_cast<std::int64_t>(offset);
        }
        // Tested before the end-of-text check, so a range that reaches the very end of the text is
        // still resolved.
        if (units == utf16End) {
            end = static_cast<std::int64_t>(offset);
            break;
        }
        if (offset >= text.size() || units > utf16End) {
            break;
        }
        const std::size_t length = utf8::sequenceLength(static_cast<unsigned char>(text[offset]));
        offset = std::min(text.size(), offset + length);
        units += length == 4 ? 2 : 1;
    }
    if (!start || !end) {
        return std::nullopt;
    }
    return ByteRange{*start, *end};
}

void sortPositionedMatches(std::vector<PositionedMatch>& matches) {
    std::stable_sort(matches.begin(), matches.end(), [](const PositionedMatch& a, const PositionedMatch& b) {
        if (a.range.start != b.range.start) {
            return a.range.start < b.range.start;
        }
        return (a.range.end - a.range.start) > (b.range.end - b.range.start);
    });
}

namespace {

// Each scanner records its matches in order of position, so the keys come as a few ascending runs:
// merged pairwise, they cost a pass per halving of the runs rather than a sort of the whole.
void sortAscendingRuns(std::span<std::uint64_t> keys) {
    // `bounds` holds where each run begins, plus the total: 1 5 9 2 7 3 gives 0, 3, 5, 6. The
    // first pass leaves 1 2 5 7 9 and 3, the second a single run. Keys already in order, or none
    // at all, give two bounds and need no merging.
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i] < keys[i - 1]) {
            bounds.push_back(i);
        }
    }
    bounds.push_back(keys.size());
    if (bounds.size() <= 2) {
        return;
    }
    // Every pass writes each key once, so the buffers need no zeroing first.
    const auto buffer = std::make_unique_for_overwrite<std::uint64_t[]>(keys.size());
    std::span<std::uint64_t> from = keys;
    std::span<std::uint64_t> to(buffer.get(), keys.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> mergedBounds{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const auto first = static_cast<std::ptrdiff_t>(bounds[r]);
            const auto middle = static_cast<std::ptrdiff_t>(bounds[r + 1]);
            // A last run without a partner merges with an empty one, which copies it across and
            // keeps `to` complete.
            const std::size_t lastBound = r + 2 < bounds.size() ? bounds[r + 2] : bounds[r + 1];
            const auto last = static_cast<std::ptrdiff_t>(lastBound);
            std::merge(from.begin() + first, from.begin() + middle, from.begin() + middle,
                       from.begin() + last, to.begin() + first);
            mergedBounds.push_back(lastBound);
        }
        std::swap(from, to);
        bounds = std::move(mergedBounds);
    }
    // After an odd number of passes the result sits in the buffer, while the caller reads it from
    // `keys`.
    if (from.data() != keys.data()) {
        std::copy(from.begin(), from.end(), keys.begin());
    }
}

// Earlier start first, then the longer range; the index breaks ties, as a stable sort keeps them.
bool isBeforeInPosition(const std::vector<PositionedMatch>& matches, std::uint32_t a, std::uint32_t b) {
    const ByteRange& ra = matches[a].range;
    const ByteRange& rb = matches[b].range;
    if (ra.start != rb.start) {
        return ra.start < rb.start;
    }
    const std::int64_t la = ra.end - ra.start;
    const std::int64_t lb = rb.end - rb.start;
    if (la != lb) {
        return la > lb;
    }
    return a < b;
}

}  // namespace

// Returns indexes and leaves the matches in place. Should a start or length not fit 22 bits, or
// the matches number 2^20 or more, a comparison sort gives the same order.
std::vector<std::uint32_t> positionOrder(const std::vector<PositionedMatch>& matches) {
    std::vector<std::uint32_t> order(matches.size());
    // Start, the longer range first, then the index (which keeps a stable sort's order) packed in
    // one integer each: a plain integer sort, no comparison reaching into the matches.
    constexpr int kIndexBits = 20;
    constexpr int kFieldBits = 22;
    constexpr std::int64_t kFieldLimit = std::int64_t{1} << kFieldBits;
    bool packable = matches.size() < (std::size_t{1} << kIndexBits);
    for (std::size_t i = 0; i < matches.size() && packable; ++i) {
        const ByteRange& range = matches[i].range;
        packable = range.start >= 0 && range.start < kFieldLimit && range.end >= range.start &&
                   range.end - range.start < kFieldLimit;
    }
    if (packable) {
        const auto storage = std::make_unique_for_overwrite<std::uint64_t[]>(matches.size());
        const std::span<std::uint64_t> keys(storage.get(), matches.size());
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const ByteRange& range = matches[i].range;
            // The length is stored as its distance from 4194303, so that longer sorts lower: at an
            // equal start, length 5 gives 4194298 and length 3 gives 4194300. The fields fill 22 +
            // 22 + 20 = 64 bits, so a value over its limit would spill into its neighbour.
            keys[i] =
                (static_cast<std::uint64_t>(range.start) << (kFieldBits + kIndexBits)) |
                (static_cast<std::uint64_t>(kFieldLimit - 1 - (range.end - range.start)) << kIndexBits) | i;
        }
        sortAscendingRuns(keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            order[i] = static_cast<std::uint32_t>(keys[i] & ((std::uint64_t{1} << kIndexBits) - 1));
        }
        return order;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    // Ties are settled by index, so no two entries compare equal and std::sort need not be stable.
    std::sort(order.begin(), order.end(),
              [&matches](std::uint32_t a, std::uint32_t b) { return isBeforeInPosition(matches, a, b); });
    return order;
}

// Picks the match that stands first in the text for each distinct view value and returns the picks
// in position order. The matches may come unordered: one met later that stands earlier replaces
// its group's pick.
std::vector<std::uint32_t> firstOfEachValueInPositionOrder(const std::vector<PositionedMatch>& matches) {
    const auto before = [&matches](std::uint32_t a, std::uint32_t b) {
        return isBeforeInPosition(matches, a, b);
    };
    // One group per value's parts (a held value is a group of its own), with its first match.
    std::vector<std::uint32_t> firsts;
    RepeatedValueFilter groups(matches.size());
    for (std::uint32_t i = 0; i < matches.size(); ++i) {
        // A new group's number is its index in `firsts`, and getting it back from groupOf marks
        // the value as new. Held values take a number without passing through the filter, so
        // numbering must follow the size of `firsts`.
        const auto fresh = static_cast<std::uint32_t>(firsts.size());
        const std::uint32_t group =
            matches[i].value.isView() ? groups.groupOf(matches[i].value, fresh) : fresh;
        if (group == fresh) {
            firsts.push_back(i);
        } else if (before(i, firsts[group])) {
            firsts[group] = i;
        }
    }
    std::sort(firsts.begin(), firsts.end(), before);
    return firsts;
}

namespace {

// Appends the text lowered as unicode::toLower lowers it: byte by byte when it is all ASCII.
void appendLowered(std::string_view text, std::string& out) {
    if (!utf8::isAscii(text)) {
        out += unicode::toLower(text);
        return;
    }
    for (const char c : text) {
        out += static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    }
}

}  // namespace

std::string_view canonicalDeduplicationKey(std::string_view link, std::string& buffer) {
    // Nothing to lower anywhere: the usual link is its own key.
    if (!containsAsciiUpper(link)) {
        return link;
    }
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos) {
        return link;
    }
    const std::string_view scheme = link.substr(0, colon);
    const bool lowerScheme = containsAsciiUpper(scheme);
    std::size_t hostStart = std::string_view::npos;
    std::size_t hostEnd = std::string_view::npos;
    if (link.substr(colon + 1, 2) == "//") {
        const std::size_t authStart = colon + 3;
        std::size_t authEnd = link.find_first_of("/?#", authStart);
        if (authEnd == std::string_view::npos) {
            authEnd = link.size();
        }
        const std::string_view authority = link.substr(authStart, authEnd - authStart);
        // User info ends at the last '@', searched for within the authority because a path may
        // hold one too.
        const std::size_t at = authority.rfind('@');
        hostStart = at == std::string_view::npos ? authStart : authStart + at + 1;
        // An IPv6 literal has colons of its own, so its host ends after the ']' and not at the
        // first colon.
        if (hostStart < authEnd && link[hostStart] == '[') {
            const std::size_t close = link.substr(0, authEnd).find(']', hostStart);
            hostEnd = close == std::string_view::npos ? authEnd : close + 1;
        } else {
            const std::size_t portColon = link.substr(0, authEnd).find(':', hostStart);
            hostEnd = portColon == std::string_view::npos ? authEnd : portColon;
        }
    }
    const bool hasHost = hostStart != std::string_view::npos && hostEnd > hostStart;
    const bool lowerHost = hasHost && containsAsciiUpper(link.substr(hostStart, hostEnd - hostStart));
    // Capitals elsewhere, as in the path, are significant, so the link serves as its own key
    // without a copy.
    if (!lowerScheme && !lowerHost) {
        return link;
    }
    std::string& key = buffer;
    key.clear();
    if (lowerScheme) {
        appendLowered(scheme, key);
    } else {
        key += scheme;
    }
    if (!hasHost) {
        key += link.substr(colon);
        return key;
    }
    key += link.substr(colon, hostStart - colon);
    const std::string_view host = link.substr(hostStart, hostEnd - hostStart);
    if (lowerHost) {
        appendLowered(host, key);
    } else {
        key += host;
    }
    key += link.substr(hostEnd);
    return key;
}

// The view may point into the local buffer, so it is copied before that buffer is destroyed.
std::string canonicalDeduplicationKey(std::string_view link) {
    std::string buffer;
    return std::string(canonicalDeduplicationKey(link, buffer));
}

// Avoids a new string when nothing needs lowering. The result views `text` or `buffer`, and `text`
// must not point into `buffer`.
std::string_view lowercasedIfNeeded(std::string_view text, std::string& buffer) {
    if (!containsAsciiUpper(text)) {
        return text;
    }
    buffer.clear();
    appendLowered(text, buffer);
    return buffer;
}

// Returns true for a new key; a repeated one gives false and is not stored again. Collisions move
// on to the next slot, wrapping at the end. Key texts lie end to end in bytes_, and slots hold
// offsets, which stay valid when bytes_ reallocates. Offsets and lengths have 32 bits, which
// bounds the total text.
bool DeduplicationKeys::insert(std::string_view key) {
    // At most half full: a probe ends soon at an empty slot.
    if (2 * (count_ + 1) > slots_.size()) {
        // A table without slots grows here too, so the mask below has a size to work with. With 64
        // slots, the 33rd key brings 2 * 33 > 64.
        grow();
    }
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (!slot.used) {
            slot = Slot{hash, static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(key.size()), true};
            bytes_.append(key);
            ++count_;
            return true;
        }
        // Equal hashes do not prove equal keys, so the text decides; comparing hashes first spares
        // most text comparisons.
        if (slot.hash == hash && std::string_view(bytes_).substr(slot.offset, slot.length) == key) {
            return false;
        }
    }
}

// Starts at 64 slots and doubles, which keeps the size a power of two, as masking needs. Used
// slots are placed anew from their saved hashes, since the mask has changed; their keys are
// already distinct, so the first empty slot will do.
void DeduplicationKeys::grow() {
    const std::size_t size = std::max<std::size_t>(64, slots_.size() * 2);
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.used) {
            std::size_t at = slot.hash & mask;
            while (slots_[at].used) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

}  // namespace glimmet::URLMatcher
