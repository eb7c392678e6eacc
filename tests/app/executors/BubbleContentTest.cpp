/*
 * Checks the bubble's value type: its kinds convert to and from their exact names, and two
 * contents are equal when their fields agree.
 */
#include <gtest/gtest.h>

#include "app/executors/BubbleContent.h"

namespace glimmet {
namespace {

TEST(BubbleContentTest, KindRawValuesAreTheCaseNamesAndExact) {
    const std::vector<std::string> names = {"translation", "polish", "aiAnswer",      "dictionary",
                                            "colorSwatch", "qrCode", "textTransform", "info"};
    ASSERT_EQ(allCases<BubbleContentKind>().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rawValue(allCases<BubbleContentKind>()[i]), names[i]);
        EXPECT_EQ(fromRawValue<BubbleContentKind>(names[i]), allCases<BubbleContentKind>()[i]);
    }
    EXPECT_EQ(fromRawValue<BubbleContentKind>("aiAnswer"), BubbleContentKind::aiAnswer);
    // Neither other capitals nor a trailing blank is forgiven.
    for (const char* other : {"aianswer", "AIAnswer", "", "info ", "bubble"}) {
        EXPECT_EQ(fromRawValue<BubbleContentKind>(other), std::nullopt) << other;
    }
}

TEST(BubbleContentTest, EqualityComparesEveryField) {
    BubbleContent base;
    base.kind = BubbleContentKind::colorSwatch;
    base.title = "颜色";
    base.detectedColor = DetectedColor{"#FF8800", 255, 136, 0};
    BubbleContent same = base;
    same.detectedColor = DetectedColor{"#FF8800", 255, 136, 0};
    EXPECT_EQ(base, same);

    // Ten copies of one base, each altered in a single field, so a field left out of the
    // comparison shows up by its index. A new field needs a new entry and a larger count.
    std::vector<BubbleContent> changed(10, base);
    changed[0].isLoading = true;
    changed[1].subtitle = "x";
    // An empty string is not the same as no value; errorMessage below is held to the same rule.
    changed[2].sourceLanguageCode = "";
    // The colour's hex text is compared letter by letter, although both spellings name the same
    // colour.
    changed[3].detectedColor->hex = "#ff8800";
    changed[4].detectedColor->green = 137;
    changed[5].detectedColor.reset();
    changed[6].errorMessage = "";
    changed[7].selectedTransform = TextTransformKind::uppercase;
    changed[8].canReplaceOriginal = true;
    changed[9].polishStyle = PolishStyle::natural;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        EXPECT_NE(changed[i], base) << i;
    }
}

}  // namespace
}  // namespace glimmet
