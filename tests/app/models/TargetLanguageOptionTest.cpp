/*
 * Checks the fixed list of target languages and the short label made from a stored language code,
 * for a Chinese and for an English interface.
 */
#include <gtest/gtest.h>

#include "app/models/TargetLanguageOption.h"

namespace glimmet {
namespace {

TEST(TargetLanguageOptionTest, ListInOrder) {
    // Callers may depend on these positions, so a new language in the middle of the list fails
    // here.
    const auto& all = TargetLanguageOption::all();
    EXPECT_EQ(all[0].code, "zh-Hans");
    EXPECT_EQ(all[1].label, "English");
    EXPECT_EQ(all[2].shortLabel, "日本語");
    EXPECT_EQ(all[3].code, "ko");
}

TEST(TargetLanguageOptionTest, ShortLabels) {
    // Case and a region suffix do not matter for a known language: ZH-HANS and zh-Hans-CN both
    // give the same label. Bare zh and zh-Hant are not taken for Simplified Chinese and come back
    // unchanged, as does an empty code; a missing code gives the general word.
    const struct {
        std::optional<std::string> code;
        std::string label;
    } cases[] = {
        {std::nullopt, "语言"}, {"zh-Hans", "简中"}, {"zh-Hans-CN", "简中"}, {"ZH-HANS", "简中"},
        {"EN", "EN"},           {"en-GB", "EN"},     {"ja-JP", "日本語"},    {"ko", "한국어"},
        {"zh-Hant", "zh-Hant"}, {"fr", "fr"},        {"zh", "zh"},           {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TargetLanguageOption::shortLabelFor(c.code), c.label) << c.code.value_or("(none)");
    }
}

// An English interface reads no Chinese on the chip.
TEST(TargetLanguageOptionTest, ShortLabelsInAnEnglishInterface) {
    const struct {
        std::optional<std::string> code;
        std::string label;
    } cases[] = {
        {std::nullopt, "Language"},
        {"zh-Hans", "ZH"},
        {"en-GB", "EN"},
        {"ja-JP", "JA"},
        {"ko", "KO"},
        {"fr", "fr"},
    };
    for (const auto& c : cases) {
        // The second argument false selects the labels for an English interface.
        EXPECT_EQ(TargetLanguageOption::shortLabelFor(c.code, false), c.label) << c.code.value_or("(none)");
    }
}

}  // namespace
}  // namespace glimmet
