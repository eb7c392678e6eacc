#include "app/models/TargetLanguageOption.h"

#include <algorithm>

namespace glimmet {

const std::array<TargetLanguageOption, 4>& TargetLanguageOption::all() {
    static constexpr std::array<TargetLanguageOption, 4> options{{
        {"zh-Hans", "简体中文", "简中", "ZH"},
        {"en", "English", "EN", "EN"},
        {"ja", "日本語", "日本語", "JA"},
        {"ko", "한국어", "한국어", "KO"},
    }};
    return options;
}

namespace {

std::string lowercasedOptionCode(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

}  // namespace

std::string TargetLanguageOption::shortLabelFor(const std::optional<std::string>& code, bool isChineseUI) {
    if (!code) {
        return isChineseUI ? "语言" : "Language";
    }
    const std::string lower = lowercasedOptionCode(*code);
    for (const auto& option : all()) {
        if (lower.starts_with(lowercasedOptionCode(option.code))) {
            return std::string(isChineseUI ? option.shortLabel : option.englishShortLabel);
        }
    }
    return *code;
}

}  // namespace glimmet
