#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Where one byte value stands in a text, as a bitmap (bit i of word i / 64 for byte i), found in one
// pass sixteen bytes at a time. The scanners that each look at every dot (or slash) of a text go
// from one to the next with it in a few instructions, and pass over the covered stretches with the
// words of the covered bitmap, instead of searching the bytes again from each place.
namespace glimmet::URLMatcher {

class CoveredRanges;

class ByteBitmap {
  public:
    // Marks every occurrence of `c` in the bytes; the storage is kept from one text to the next.
    void assign(std::string_view bytes, char c);

    // The first occurrence at or after `from`, or -1 (also for a negative `from`).
    std::int64_t next(std::int64_t from) const;
    // The first occurrence at or after `from` that no covered range holds, or -1.
    std::int64_t nextUncovered(std::int64_t from, const CoveredRanges& covered) const;

    // The words of storage it holds, kept from one text to the next.
    std::size_t storageWords() const { return words_.capacity(); }

  private:
    std::vector<std::uint64_t> words_;
};

}  // namespace glimmet::URLMatcher
