#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// A language the bubble's header offers as a translation target.
struct TargetLanguageOption {
    std::string_view code;
    std::string_view label;
    std::string_view shortLabel;
    // The short label where the interface is English.
    std::string_view englishShortLabel;

    static const std::array<TargetLanguageOption, 4>& all();
    // The header button's text for a code: the first option whose code equals the code or starts
    // it (case-insensitive), "语言" ("Language") without a code, otherwise the code itself.
    static std::string shortLabelFor(const std::optional<std::string>& code, bool isChineseUI = true);

    friend bool operator==(const TargetLanguageOption& a, const TargetLanguageOption& b) {
        return a.code == b.code;
    }
};

}  // namespace glimmet
