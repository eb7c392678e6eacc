#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/Utf8.h"
#include "core/text/links/detail/MatchValue.h"

// What every part of the link matcher shares: positions, the match and covered lists, ASCII byte
// sets, packed word keys and the few byte helpers the scanners lean on. Positions are byte offsets
// into UTF-8; a range is half-open. Byte-level functions take the buffer as a string_view whose
// size is the limit: nothing at or beyond it is read, so a caller narrows the limit by passing a
// prefix.
namespace glimmet::URLMatcher {

struct ByteRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

struct PositionedMatch {
    ByteRange range;
    MatchValue value;

    bool operator==(const PositionedMatch&) const = default;
};

// The ranges a scan has already claimed. The appended order is kept for callers that look at the
// list itself; overlap and coverage questions go to a bitmap of the claimed bytes, so that each
// costs a look at the words of its own range rather than a walk over earlier matches or a tree
// search. The bitmap answers exactly as a walk over the list would (a range of no bytes covers
// nothing), and its storage is kept for the next scan.
class CoveredRanges {
  public:
    void append(ByteRange range);
    // Forgets every range; the storage is kept for the next scan.
    void clear();

    // Some range shares a byte with the candidate: start < range.end and range.start < end. A
    // candidate of no bytes overlaps nothing (scanners never test one).
    bool overlaps(ByteRange candidate) const;
    bool covers(std::int64_t position) const;
    // The end of the covered stretch holding the position, when it is covered.
    std::optional<std::int64_t> coveredEnd(std::int64_t position) const;
    // The first covered position at or after the given one, if any.
    std::optional<std::int64_t> nextCovered(std::int64_t position) const;

    // The covered bits of bytes 64 w to 64 w + 63 (none past the last range).
    std::uint64_t word(std::size_t w) const { return w < usedWords_ ? bits_[w] : 0; }

    const std::vector<ByteRange>& ranges() const { return appended_; }
    bool empty() const { return appended_.empty(); }
    std::size_t size() const { return appended_.size(); }

  private:
    std::vector<ByteRange> appended_;
    // Bit i of word i / 64 is set when byte i is covered; words past `usedWords_` are zero.
    std::vector<std::uint64_t> bits_;
    std::size_t usedWords_ = 0;
};

class ByteBitmap;

// One output of a scan: the matches and the ranges they (and bare claims) cover. An extraction of a
// long text lends its lists the text's dots and slashes; without them a scanner searches the bytes.
struct MatchLists {
    std::vector<PositionedMatch> matches;
    CoveredRanges covered;
    const ByteBitmap* dots = nullptr;
    const ByteBitmap* slashes = nullptr;

    void record(ByteRange range, MatchValue value) {
        covered.append(range);
        matches.push_back(PositionedMatch{range, std::move(value)});
    }
    void claim(ByteRange range) { covered.append(range); }
    void clear() {
        matches.clear();
        covered.clear();
        dots = nullptr;
        slashes = nullptr;
    }
};

// Membership over ASCII as two 64-bit words; bytes of 0x80 and above are never members.
struct ByteSet {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    // Without a branch on the byte: the scanners ask this of every byte they walk over.
    constexpr bool contains(unsigned char byte) const {
        const std::uint64_t word = byte < 64 ? low : high;
        return byte < 128 && ((word >> (byte & 63U)) & 1U) != 0;
    }
    bool operator==(const ByteSet&) const = default;
};

constexpr ByteSet asciiMask(std::string_view members) {
    ByteSet set;
    for (const char c : members) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 64) {
            set.low |= std::uint64_t{1} << b;
        } else if (b < 128) {
            set.high |= std::uint64_t{1} << (b - 64);
        }
    }
    return set;
}

using utf8::asciiLower;
using utf8::asciiLowercased;
using utf8::isAsciiAlphanumeric;
using utf8::isAsciiDigit;
using utf8::isAsciiLetter;
using utf8::isAsciiUpper;
using utf8::isHexDigit;
constexpr bool isLabelByte(unsigned char b) {
    return isAsciiAlphanumeric(b) || b == '-';
}
inline unsigned char byteAt(std::string_view bytes, std::int64_t i) {
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
}
inline std::int64_t byteCount(std::string_view bytes) {
    return static_cast<std::int64_t>(bytes.size());
}
inline std::string_view slice(std::string_view bytes, std::int64_t start, std::int64_t end) {
    if (end <= start) {
        return {};
    }
    return bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}
bool containsAsciiUpper(std::string_view text);

// The key of a word of 1 to 8 bytes: its lowered bytes in order, the first most significant.
std::optional<std::uint64_t> packedLowercaseKey(std::string_view word);

// Keys of the members of 1 to 8 bytes, as a sorted array searched without allocating.
class PackedKeySet {
  public:
    PackedKeySet() = default;
    explicit PackedKeySet(std::vector<std::uint64_t> keys);
    bool contains(std::uint64_t key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }
    std::size_t size() const { return keys_.size(); }

  private:
    std::vector<std::uint64_t> keys_;
};

PackedKeySet packedKeySet(const std::vector<std::string>& words);

// A fixed word list with the forms the byte scanners look words up in: exact texts, packed keys
// for members of up to 8 bytes and lowered texts for longer ones.
class TokenSet {
  public:
    TokenSet(std::initializer_list<std::string_view> members);
    explicit TokenSet(std::span<const std::string_view> members);

    // The word by the scanners' rule: ASCII capitals fold, no text is built for up to 8 bytes.
    bool contains(std::string_view word) const;
    // The text exactly as given.
    bool containsText(std::string_view text) const;
    const std::vector<std::string>& members() const { return members_; }
    std::size_t size() const { return members_.size(); }
    const PackedKeySet& packed() const { return packed_; }
    std::size_t longCount() const { return long_.size(); }

  private:
    std::vector<std::string> members_;
    std::vector<std::string> sortedTexts_;
    PackedKeySet packed_;
    std::vector<std::string> long_;
};

// The text lowered by full Unicode case mapping, only when it holds an A-Z byte.
std::string lowercasedIfNeeded(std::string_view text);

// The lowercase ASCII word ends at `end` and starts at a boundary (text start or a byte other than
// an alphanumeric, "+", "-" or ".").
bool endsWithSchemeWord(std::string_view bytes, std::int64_t end, std::string_view word);

std::size_t countOccurrences(char c, std::string_view text);

// A character that ends a host (no-break and typographic spaces, curly quotes, ideographic and
// full-width punctuation) starts at the position and lies wholly inside the buffer.
bool isUnicodeBoundaryAt(std::string_view bytes, std::int64_t position);
// The same, or a character that ends a host but may stand in a path (the katakana middle dot of
// titles such as "ハリー・ポッター").
bool isHostBoundaryAt(std::string_view bytes, std::int64_t position);
// The character right before the position is a non-ASCII letter, digit or mark of a script that
// spaces its words: a host or address starting at the position would cut a word ("bücher.de").
bool followsSpacedWordCharacter(std::string_view bytes, std::int64_t position);

// A range in UTF-16 code units of the text as byte offsets; absent when it falls outside the text
// or splits a character.
std::optional<ByteRange> byteOffsets(std::int64_t utf16Location, std::int64_t utf16Length,
                                     std::string_view text, bool isASCII);

// Stable: earlier start first, then the longer range.
void sortPositionedMatches(std::vector<PositionedMatch>& matches);
// The indices of the matches in the order sortPositionedMatches gives them, without moving a match.
std::vector<std::uint32_t> positionOrder(const std::vector<PositionedMatch>& matches);
// Of each value's matches, the first in that order, in that order: the matches of positionOrder
// less those whose value's parts (RepeatedValueFilter) came before. A text that repeats a few links
// many times orders only one match of each.
std::vector<std::uint32_t> firstOfEachValueInPositionOrder(const std::vector<PositionedMatch>& matches);

// Two links that differ only in the letter case of their scheme and host share this key.
std::string canonicalDeduplicationKey(std::string_view link);
// The same without a copy: the link itself when it needs no lowering, else the key built in the
// buffer (which keeps its storage from one key to the next).
std::string_view canonicalDeduplicationKey(std::string_view link, std::string& buffer);
// lowercasedIfNeeded the same way.
std::string_view lowercasedIfNeeded(std::string_view text, std::string& buffer);

// The keys of the values taken so far, their bytes one after another in one string and found
// through an open-addressed table of their hashes: a text of a thousand different links takes
// no allocation per key.
class DeduplicationKeys {
  public:
    // False when the key was there already.
    bool insert(std::string_view key);

  private:
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool used = false;
    };
    void grow();

    std::string bytes_;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace glimmet::URLMatcher
