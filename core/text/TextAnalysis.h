#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/text/DetectedColor.h"
#include "core/text/MathEvaluation.h"

namespace glimmet {

// What the analysis found in one selected text.
struct TextAnalysis {
    // Beyond this many characters no detector runs at all.
    static constexpr std::int64_t maxScanCharacters = 51200;

    // User-perceived characters of the text as captured; for a text beyond the scan limit,
    // maxScanCharacters + 1 (counting stops there).
    std::int64_t characterCount = 0;
    std::int64_t lineCount = 0;
    // The text without leading and trailing white space and line breaks.
    std::string trimmedText;
    bool isTruncatedForScanning = false;
    std::vector<std::string> urls;
    std::vector<std::string> filePaths;
    std::optional<std::string> singleWord = std::nullopt;
    bool isLikelyCommand = false;
    bool isDangerousCommand = false;
    std::optional<std::string> dangerousCommandReason = std::nullopt;
    std::optional<DetectedColor> detectedColor = std::nullopt;
    std::optional<MathEvaluation> mathResult = std::nullopt;
    // Bare domain names and IP addresses.
    std::vector<std::string> detectedDomainsOrIPs;
    // The whole trimmed text is one link or one path.
    bool isPureURLOrPath = false;
    bool isPredominantlyChinese = false;

    // The analysis of an empty selection (line count 0), built once.
    static const TextAnalysis& empty();

    bool operator==(const TextAnalysis&) const = default;
};

bool decodeJson(const nlohmann::json& json, TextAnalysis& out);
nlohmann::json encodeJson(const TextAnalysis& value);

}  // namespace glimmet
