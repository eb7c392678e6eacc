#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glimmet {

// Counts of one text. Characters are user-perceived characters; words are Latin-style words
// plus one per CJK character.
struct TextStatistics {
    std::int64_t characterCount = 0;
    std::int64_t characterCountWithoutSpaces = 0;
    std::int64_t wordCount = 0;
    std::int64_t cjkCharacterCount = 0;
    std::int64_t lineCount = 0;
    std::int64_t utf8ByteCount = 0;
    std::int64_t estimatedReadingSeconds = 0;

    bool operator==(const TextStatistics&) const = default;

    // "8 chars · 2 words · 1 lines · 8 B"
    std::string compactSummary(bool isChineseUI) const;
    // Seven lines: the counts, the size in bytes and the reading time.
    std::string detailedReport(bool isChineseUI) const;
};

namespace TextTransformer {

TextStatistics statistics(std::string_view text);

}  // namespace TextTransformer

}  // namespace glimmet
