#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glimmet {

// One bit per byte value modulo 64: a cheap test that some byte occurs nowhere in a text.
std::uint64_t byteMaskOf(std::string_view text);

// The distinct byte classes (byte value modulo 64) a query asks about, when there are few: a
// text folded with a probe notes just these. Unused places repeat the first class.
struct ByteProbe {
    static constexpr std::size_t capacity = 8;
    std::array<unsigned char, capacity> classes{};
    std::array<std::array<unsigned char, 16>, capacity> lanes{};  // each class sixteen times

    // Nothing for no classes or more than the capacity.
    static std::optional<ByteProbe> of(std::uint64_t classMask);
};

// A text lower-cased in the root locale and normalised (NFC), with its character boundaries.
// Plain text (ASCII other than CR, and characters that stand alone whatever surrounds them) is
// folded sixteen bytes at a time without ICU; anything else takes ICU's full path. Buffers are
// reused from one assignment to the next.
class FoldedText {
  public:
    // Ill-formed UTF-8 is repaired first (each maximal ill-formed sequence becomes U+FFFD).
    void assign(std::string_view source, const ByteProbe* probe = nullptr);

    std::string_view text() const { return std::string_view(text_.data(), size_); }
    std::size_t size() const { return size_; }
    // In characters.
    std::size_t length() const { return length_; }

    // False when some byte class of the mask occurs nowhere in the text, so that nothing with
    // those bytes is inside it. Exact on the probe's classes when folded with a probe; without
    // one, every class may occur.
    bool mayHold(std::uint64_t mask) const { return (mask & ~byteMask_) == 0; }

    bool isBoundary(std::size_t offset) const;
    // The end of the character starting at `offset` (a boundary below size()).
    std::size_t nextBoundary(std::size_t offset) const;
    // The character ending at `offset` (a boundary above 0).
    std::string_view characterBefore(std::size_t offset) const;
    // Characters before `offset` (a boundary).
    std::size_t charactersBefore(std::size_t offset) const;
    // The first occurrence at or after `from` that starts and ends on character boundaries.
    std::size_t find(std::string_view needle, std::size_t from = 0) const;
    bool startsWith(std::string_view needle) const;
    // The character starting at `offset` is exactly `character`.
    bool hasCharacterAt(std::size_t offset, std::string_view character) const;

  private:
    void assignSlowly(std::string_view source);

    std::string text_;  // may hold room after size_ bytes
    std::size_t size_ = 0;
    // The offset of each block with non-ASCII bytes, and the bits of its lead bytes.
    std::vector<std::pair<std::size_t, unsigned>> leads_;
    // One flag per byte (and the end) when not every scalar is a character of its own.
    std::vector<unsigned char> clusterStarts_;
    std::size_t length_ = 0;
    std::uint64_t byteMask_ = 0;
    bool standalone_ = true;
};

// Folding makes ASCII out of no other characters than a handful (the Kelvin sign folds to "k").
// A text holding none of them folds its ASCII letters to lower case and keeps the order of its
// ASCII bytes: false then.
bool mayFoldIntoAscii(std::string_view text);

// The first byte at or after `from` that is `lower` or, for a letter, its upper case.
std::size_t findIgnoringAsciiCase(std::string_view text, unsigned char lower, std::size_t from);

}  // namespace glimmet
