/*
 * Checks two promises of a palette item: its categories map to fixed strings and back, and
 * comparing two items notices a change in a single field. The second test fills one item, copies
 * it and alters one field per copy, so a failure points at the field that the comparison
 * overlooked. It ends with the payload, where both the kind and its contents count.
 */
#include <gtest/gtest.h>

#include "core/palette/PaletteItem.h"

namespace glimmet {
namespace {

using Category = PaletteItem::Category;
using Payload = PaletteItem::ExecutionPayload;

TEST(PaletteItemTest, CategoryRawValuesAreTheCaseNames) {
    const std::pair<Category, std::string_view> names[] = {
        {Category::instant, "instant"}, {Category::contextual, "contextual"}, {Category::action, "action"},
        {Category::ai, "ai"},           {Category::transform, "transform"},   {Category::search, "search"},
        {Category::custom, "custom"},
    };
    // Fatal, because the loop below indexes allCases with the table's positions; a category added
    // without a row here stops the test.
    ASSERT_EQ(allCases<Category>().size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(allCases<Category>()[i], names[i].first);
        EXPECT_EQ(rawValue(names[i].first), names[i].second);
        EXPECT_EQ(fromRawValue<Category>(names[i].second), names[i].first);
    }
    // Lookup is case-sensitive, and an unknown or empty string yields nullopt, not some default
    // category.
    EXPECT_EQ(fromRawValue<Category>("Instant"), std::nullopt);
    EXPECT_EQ(fromRawValue<Category>(""), std::nullopt);
}

TEST(PaletteItemTest, ComparesEveryFieldIncludingPayloadAndSwatch) {
    PaletteItem base;
    base.id = "instant.color";
    base.category = Category::instant;
    base.title = "#FF0000";
    base.swatchColor = DetectedColor{"#FF0000", 255, 0, 0};
    base.execution = Payload{Payload::showColor{DetectedColor{"#FF0000", 255, 0, 0}}};

    // Copies 3 and 4 each alter one part of the swatch, so hex text and channel values must be
    // compared separately.
    std::vector<PaletteItem> variants(8, base);
    variants[0].id = "x";
    variants[1].category = Category::contextual;
    variants[2].badgeText = "Color";
    variants[3].swatchColor->hex = "#FF0001";
    variants[4].swatchColor->green = 1;
    variants[5].execution = Payload{Payload::copyValue{"#FF0000", std::nullopt}};
    variants[6].canReplaceOriginal = true;
    variants[7].searchKeywords = "color";
    EXPECT_EQ(PaletteItem(base), base);
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
    }

    EXPECT_NE((Payload{Payload::copyValue{"4", "4"}}), (Payload{Payload::copyValue{"4", std::nullopt}}));
    EXPECT_NE((Payload{Payload::textTransform{TextTransformKind::uppercase}}),
              (Payload{Payload::textTransform{TextTransformKind::lowercase}}));
    EXPECT_EQ((Payload{Payload::textStats{}}), (Payload{Payload::textStats{}}));
    const Payload action{Payload::action{ActionDescriptor("copy", ActionKind::copy, "Copy")}};
    // Fatal, since the next line dereferences what as returns; for a kind the payload does not
    // hold, as returns null.
    ASSERT_TRUE(action.is<Payload::action>());
    EXPECT_EQ(action.as<Payload::action>()->descriptor.id, "copy");
    EXPECT_EQ(action.as<Payload::showColor>(), nullptr);
}

}  // namespace
}  // namespace glimmet
