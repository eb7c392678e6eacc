/*
 * Fixes the spelling and order of the bubble kinds' raw values, converting both ways.
 */
#include <gtest/gtest.h>

#include "app/executors/BubbleContentKind.h"

namespace glimmet {
namespace {

TEST(BubbleContentKindTest, RawValuesAreTheCaseNamesInOrder) {
    const char* const names[] = {"translation", "polish", "aiAnswer",      "dictionary",
                                 "colorSwatch", "qrCode", "textTransform", "info"};
    // Stops here on a mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ(allCases<BubbleContentKind>().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allCases<BubbleContentKind>()[i]), names[i]);
        EXPECT_EQ(fromRawValue<BubbleContentKind>(names[i]), allCases<BubbleContentKind>()[i]);
    }
    // Matching is exact, so a different capital or an empty string gives no kind.
    EXPECT_FALSE(fromRawValue<BubbleContentKind>("AiAnswer").has_value());
    EXPECT_FALSE(fromRawValue<BubbleContentKind>("").has_value());
}

}  // namespace
}  // namespace glimmet
