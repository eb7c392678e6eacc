#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/palette/FoldedText.h"
#include "core/palette/PaletteItem.h"

namespace glimmet {

// A typed query prepared once for scoring many palette entries: trimmed, lower-cased in the root
// locale, normalised (NFC) and split into words at U+0020. Lengths and positions everywhere are
// counted in user-perceived characters.
class PaletteQuery {
  public:
    explicit PaletteQuery(std::string_view query);

    // Nothing but white space and line breaks was typed.
    bool isEmpty() const { return words_.empty(); }

    // The entry's score, or nothing when one of the words matches nowhere. Every entry scores 1
    // for an empty query, without its category bonus. Scores are not clamped.
    std::optional<std::int64_t> score(const PaletteItem& item) const;

    // The positions of the entries that score something, higher scores first; equal scores keep
    // their order.
    std::vector<std::size_t> rankedPositions(const std::vector<PaletteItem>& candidates) const;
    // The entries themselves in that order.
    std::vector<PaletteItem> rank(std::vector<PaletteItem> candidates) const;

    // One query word with its character boundaries (byte offsets, 0 to the word's size).
    struct Word {
        std::string text;
        std::string afterSpace;  // " " + text, a match at the start of a keyword
        std::vector<std::size_t> boundaries;
        std::uint64_t byteMask = 0;  // one bit per byte value modulo 64
        bool ascii = false;
        std::size_t length() const { return boundaries.size() - 1; }
    };

  private:
    std::vector<Word> words_;
    std::optional<ByteProbe> probe_;
};

namespace ActionPaletteEngine {

// The bonus added once to the summed word scores of a matching entry.
std::int64_t categoryBonus(PaletteItem::Category category);

// The score of one entry for a query; see PaletteQuery::score.
std::optional<std::int64_t> fuzzyScore(std::string_view query, const PaletteItem& item);

// One query word against the entry's three lower-cased texts: the first of exact title (1000),
// title prefix (820 minus the title's length up to 100), inside the title (700 at a word start,
// else 620, minus the characters before it), keyword (560 at a keyword start, else 480),
// subtitle (400), letters in order in the title (subsequence + 320) or in the keywords
// (subsequence + 220).
std::optional<std::int64_t> tokenScore(std::string_view word, std::string_view title,
                                       std::string_view subtitle, std::string_view keywords);

// The needle's characters found in order in the haystack, greedily: 12 per match at a word
// start, 4, 8, 12, ... along a run of adjacent matches, minus the haystack's extra characters;
// at least 1. Nothing when a character is missing or the haystack is shorter than the needle.
std::optional<std::int64_t> subsequenceScore(std::string_view needle, std::string_view haystack);

}  // namespace ActionPaletteEngine

}  // namespace glimmet
