/*
 * Pins the numbers of the standard size exactly and holds the compact and large sizes by order
 * alone, each field having to grow from one size to the next. A helper flattens a metrics value
 * into a vector, so both checks walk the fields by index.
 */
#include <gtest/gtest.h>

#include "app/panels/CapsuleSizeMetrics.h"

namespace glimmet {
namespace {

// The order matches the expected list in TheStandardColumn, and a failure prints its index: field
// 2 is iconOnlyIconSize. A field left out here escapes both tests that call this.
std::vector<double> fieldsOf(const CapsuleSizeMetrics& m) {
    return {m.fontSize,
            m.iconSize,
            m.iconOnlyIconSize,
            m.buttonHorizontalPadding,
            m.iconOnlyHorizontalPadding,
            m.iconOnlyMinWidth,
            m.iconOnlyMinHeight,
            m.buttonVerticalPadding,
            m.buttonSpacing,
            m.overflowHorizontalPadding,
            m.capsuleHorizontalPadding,
            m.capsuleVerticalPadding,
            m.dividerHeight,
            m.arrowWidth};
}

TEST(CapsuleSizeMetricsTest, TheStandardColumn) {
    EXPECT_EQ(fieldsOf(CapsuleSizeMetrics::of(CapsuleSize::standard)),
              (std::vector<double>{12.5, 12, 13.5, 11, 7.5, 30, 27, 6, 5, 9.5, 6, 4, 15, 12.5}));
    EXPECT_EQ(CapsuleAIMarkMetrics::of(CapsuleSize::standard), (CapsuleAIMarkMetrics{5, 8.5, 10, 17}));
}

// A value slipped into the wrong column or field shows as a density that is not larger.
TEST(CapsuleSizeMetricsTest, EveryValueGrowsFromCompactToLarge) {
    const auto compact = fieldsOf(CapsuleSizeMetrics::of(CapsuleSize::compact));
    const auto standard = fieldsOf(CapsuleSizeMetrics::of(CapsuleSize::standard));
    const auto large = fieldsOf(CapsuleSizeMetrics::of(CapsuleSize::large));
    for (std::size_t i = 0; i < compact.size(); ++i) {
        EXPECT_LT(compact[i], standard[i]) << "field " << i;
        EXPECT_LT(standard[i], large[i]) << "field " << i;
    }
    // For the mark only the two end sizes are compared, and only in two of its values.
    const auto small = CapsuleAIMarkMetrics::of(CapsuleSize::compact);
    const auto big = CapsuleAIMarkMetrics::of(CapsuleSize::large);
    EXPECT_LT(small.pillHeight, big.pillHeight);
    EXPECT_LT(small.sparkleSize, big.sparkleSize);
}

TEST(CapsuleSizeMetricsTest, TheTooltipOverhangFitsTheShadowPadding) {
    // Half the difference in width is what sticks out on each side of a centred tooltip.
    const double overhang = (CapsuleFrameMetrics::minTooltipWidth - CapsuleFrameMetrics::minContentWidth) / 2;
    EXPECT_LE(overhang, CapsuleFrameMetrics::horizontalShadowPadding);
}

}  // namespace
}  // namespace glimmet
