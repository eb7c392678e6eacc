#include "app/models/TargetLanguageOption.h"

#include <algorithm>

namespace glimmet {

const std::array<TargetLanguageOption, 4>& TargetLanguageOption::all() {
    static constexpr std::array<TargetLanguageOption, 4> options{{
        {"zh-Hans", "简体中文", "简中"},
        {"en", "English", "EN"},
        {"ja", "日本語", "日本語"},
        {"ko", "한국어", "한국어"},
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

std::string TargetLanguageOption::shortLabelFor(const std::optional<std::string>& code) {
    if (!code) {
        return "语言";
    }
    const std::string lower = lowercasedOptionCode(*code);
    for (const auto& option : all()) {
        if (lower.starts_with(lowercasedOptionCode(option.code))) {
            return std::string(option.shortLabel);
        }
    }
    return *code;
}

}  // namespace glimmet
