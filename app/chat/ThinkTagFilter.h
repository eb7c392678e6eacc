#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glimmet {

// Removes "<think>…</think>" blocks (tags in any letter case) from model text that arrives in
// pieces, and drops whitespace before the first visible character. A tag, or a UTF-8 sequence,
// split over deliveries is held back until the next one decides it, so the visible text never
// depends on where the pieces were cut and never ends inside a character. One filter serves one
// response.
class ThinkTagFilter {
  public:
    // Consumes one piece of UTF-8; true when visible text grew.
    bool feed(std::string_view chunk);
    // Ends the input: a held-back partial tag outside a block becomes visible; an unclosed block
    // and everything after it stay dropped.
    void finish();

    const std::string& visibleText() const { return visibleText_; }
    bool hasVisibleText() const { return hasVisibleText_; }
    bool insideThink() const { return insideThink_; }

  private:
    bool process(std::string_view input);
    bool appendVisible(std::string_view piece);

    std::string incompleteTail_;  // the start of a UTF-8 sequence cut by the delivery
    std::string pending_;
    std::string visibleText_;
    bool hasVisibleText_ = false;
    bool insideThink_ = false;
};

// Length of the longest tail of `text` (at most the tag's length − 1) that could begin `tag`:
// ASCII characters equal, in lower case, to the tag's first characters.
std::size_t partialTagSuffixLength(std::string_view text, std::string_view tag);

// Filters a whole text at once; the result is trimmed of whitespace at both ends.
std::string stripThinkTags(std::string_view text);

}  // namespace glimmet
