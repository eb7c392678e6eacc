/*
 * Checks the arithmetic of a wrapping row layout without any widgets, with 7 between items and 6
 * between lines.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/ui/pages/RulesFlowLayout.h"

namespace glimmet {
namespace {

const std::vector<QSizeF> items{{40, 20}, {30, 26}, {50, 18}};

TEST(RulesFlowLayoutTest, SizesFollowTheProposalsEdgeCases) {
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> width;
        QSizeF expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // With a finite width the result is the larger of that width and the widest line; unbounded it
    // is the line itself, 40+7+30+7+50 = 134. The first two items need 40+7+30 = 77, so 77 keeps
    // them together and 76 gives three lines.
    const Case cases[] = {
        {"no items, finite width", {}, 200.0, {200, 0}},
        {"no items, unbounded", {}, std::nullopt, {0, 0}},
        {"unbounded: one line, no trailing spacing", items, std::nullopt, {134, 26}},
        {"infinite: one line", items, infinity, {134, 26}},
        {"zero width: a line each", items, 0.0, {50, 20 + 6 + 26 + 6 + 18}},
        {"exactly the remaining room stays", items, 77.0, {77, 26 + 6 + 18}},
        {"one point short wraps", items, 76.0, {76, 20 + 6 + 26 + 6 + 18}},
        {"a wide first item keeps its line", {{300, 10}, {10, 10}}, 100.0, {300, 26}},
        {"room for all", items, 500.0, {500, 26}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RulesFlowLayout::sizeThatFits(c.sizes, c.width, 7, 6), c.expected) << c.name;
    }
}

TEST(RulesFlowLayoutTest, PlacesLinesLeadingAlignedAndItemsTopAligned) {
    // The second item starts at 10+40+7 = 57. The third would need 134 of the 80 available, so it
    // wraps to y = 37.
    const auto points = RulesFlowLayout::placements(items, QRectF(10, 5, 80, 300), 7, 6);
    ASSERT_EQ(points.size(), 3U);
    EXPECT_EQ(points[0], QPointF(10, 5));
    EXPECT_EQ(points[1], QPointF(57, 5));
    EXPECT_EQ(points[2], QPointF(10, 5 + 26 + 6)) << "the line is as high as its tallest item";
    const auto wide = RulesFlowLayout::placements({{300, 10}, {10, 10}}, QRectF(0, 0, 100, 100), 7, 6);
    EXPECT_EQ(wide[0], QPointF(0, 0)) << "overflows rather than shrinking";
    EXPECT_EQ(wide[1], QPointF(0, 16));
}

}  // namespace
}  // namespace glimmet
