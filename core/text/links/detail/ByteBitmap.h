#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Where one byte value stands in a text, as a bitmap (bit i of word i / 64 for byte i), found in one
// pass sixteen bytes at a time. The scanners that each look at every dot (or slash) of a text go
// from one to the next with it in a few instructions, and pass over the covered stretches with the
// words of the covered bitmap, instead of searching the bytes again from each place.
namespace glimmet::URLMatcher {

class ByteBitmap {
  public:
    // Marks every occurrence of `c` in the bytes; the storage is kept from one text to the next.
    void assign(std::string_view bytes, char c);

    // The first occurrence at or after `from`, or -1 (also for a negative `from`).
    std::int64_t next(std::int64_t from) const {
        return firstSet(from, [this](std::size_t w) { return words_[w]; });
    }
    // The first occurrence at or after `from` that no covered range holds, or -1.
    std::int64_t nextUncovered(std::int64_t from, const CoveredRanges& covered) const {
        return firstSet(from, [this, &covered](std::size_t w) { return words_[w] & ~covered.word(w); });
    }

    // The words of storage it holds, kept from one text to the next.
    std::size_t storageWords() const { return words_.capacity(); }

  private:
    // The first set bit at or after `from` of the words `wordAt` gives.
    template <typename WordAt>
    std::int64_t firstSet(std::int64_t from, WordAt wordAt) const {
        if (from < 0) {
            return -1;
        }
        auto w = static_cast<std::size_t>(from) / 64;
        if (w >= words_.size()) {
            return -1;
        }
        std::uint64_t bits = wordAt(w) & (~std::uint64_t{0} << (static_cast<std::size_t>(from) % 64));
        while (bits == 0) {
            if (++w == words_.size()) {
                return -1;
            }
            bits = wordAt(w);
        }
        return static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
    }

    std::vector<std::uint64_t> words_;
};

}  // namespace glimmet::URLMatcher
