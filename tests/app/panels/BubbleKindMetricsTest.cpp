/*
 * Holds the sizes of each bubble kind to a fixed table, then checks over allCases that the widths
 * keep constant offsets from one another. A changed size must be entered in the table and still
 * satisfy those offsets.
 */
#include <gtest/gtest.h>

#include "app/panels/BubbleKindMetrics.h"

namespace glimmet {
namespace {

TEST(BubbleKindMetricsTest, EveryKindHasItsRow) {
    struct Row {
        BubbleContentKind kind;
        BubbleKindMetrics metrics;
    };
    const Row rows[] = {
        {BubbleContentKind::translation, {392, 404, 372, 232}},
        {BubbleContentKind::polish, {456, 468, 436, 320}},
        {BubbleContentKind::aiAnswer, {456, 468, 436, 320}},
        {BubbleContentKind::dictionary, {392, 404, 372, 232}},
        {BubbleContentKind::colorSwatch, {344, 356, 324, 280}},
        {BubbleContentKind::qrCode, {344, 356, 324, 280}},
        {BubbleContentKind::textTransform, {456, 468, 436, 320}},
        {BubbleContentKind::info, {392, 404, 372, 232}},
    };
    // A kind added to the enum without a row here stops the test before any comparison.
    ASSERT_EQ(std::size(rows), allCases<BubbleContentKind>().size());
    for (const auto& row : rows) {
        EXPECT_EQ(BubbleKindMetrics::forKind(row.kind), row.metrics) << rawValue(row.kind);
    }
}

TEST(BubbleKindMetricsTest, CardAndTextWidthsFollowThePanel) {
    for (const BubbleContentKind kind : allCases<BubbleContentKind>()) {
        const auto metrics = BubbleKindMetrics::forKind(kind);
        // For translation, 392 + 12 = 404 for the card and 404 - 32 = 372 for the text.
        EXPECT_EQ(metrics.cardWidth, metrics.minimumPanelWidth + 12) << rawValue(kind);
        EXPECT_EQ(metrics.textWidth, metrics.cardWidth - 32) << rawValue(kind);
    }
}

}  // namespace
}  // namespace glimmet
