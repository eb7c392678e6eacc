#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/detail/ShortAsciiBytes.h"

// The steps of the analysis, apart for their own tests; callers use TextContextDetector.h.
namespace glimmet::TextContextDetector {

// What one pass over the bytes of the trimmed text tells the later steps.
struct ScanHints {
    std::int64_t fastCharacterCount = 0;  // valid only without needsExactCount
    bool needsExactCount = false;
    std::int64_t lineCount = 0;
    bool hasASCII = false;
    bool mayContainLink = false;
    bool mayContainPath = false;
    bool hasHash = false;
    bool hasColorFunction = false;
    bool mayBeArithmetic = false;
    bool hasEquals = false;
    bool hasShellOperator = false;
    bool hasDoubleDash = false;
    bool isPredominantlyChinese = false;

    bool operator==(const ScanHints&) const = default;
};

// Hints of the trimmed text; `shortBytes`, when given, are its masks (ShortAsciiBytes::of).
ScanHints scanHints(std::string_view trimmed);
ScanHints scanHints(std::string_view trimmed, const ShortAsciiBytes* shortBytes);

// 0 for the empty text, else 1 + line breaks (CR LF, CR, LF), less 1 after a final break.
std::int64_t lineCount(std::string_view text);

// The text without edge punctuation when that leaves one word of at most 80 characters.
std::optional<std::string> singleWord(std::string_view trimmed);
bool isEdgePunctuation(char32_t scalar);

// Whether the whole trimmed text is the one link, or the one path, that was found.
bool isPureURLOrPath(std::string_view trimmed, const std::vector<std::string>& urls,
                     const std::vector<std::string>& paths, std::string_view homeDirectory);

}  // namespace glimmet::TextContextDetector
