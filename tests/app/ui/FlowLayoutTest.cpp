/*
 * Tests the flow layout at two levels. The static functions take plain sizes and return rows, a
 * total size or positions, so wrapping can be checked without widgets. The other tests put real
 * children into the layout and read their geometry, or see how a surrounding column uses its size
 * hints. Most expected values are sums of item sizes, the spacing between items and the spacing
 * between rows.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <limits>

#include "app/ui/FlowLayout.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using Flow = FlowLayout;

// Reduces rows to the child indices they hold, so that wrapping can be compared without the widths
// and heights.
std::vector<std::vector<std::size_t>> rowIndices(const std::vector<Flow::Row>& rows) {
    std::vector<std::vector<std::size_t>> result;
    for (const auto& row : rows) {
        result.push_back(row.indices);
    }
    return result;
}

TEST(FlowLayoutTest, AChildThatFitsExactlyStaysInTheRow) {
    const std::vector<QSizeF> three(3, QSizeF(50, 20));
    // Three children need 3 × 50 + 2 × 8 = 166, so at 165 the third wraps and the height becomes
    // 20 + 6 + 20 = 46. The width reported is the one offered, not the one used.
    EXPECT_EQ(rowIndices(Flow::rowsForLayout(three, 166, 8)),
              (std::vector<std::vector<std::size_t>>{{0, 1, 2}}));
    EXPECT_EQ(rowIndices(Flow::rowsForLayout(three, 165, 8)),
              (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
    EXPECT_EQ(Flow::sizeThatFits(three, 165, 8, 6), QSizeF(165, 46));
    EXPECT_EQ(Flow::sizeThatFits(three, 166, 8, 6), QSizeF(166, 20));
}

TEST(FlowLayoutTest, ZeroWidthGivesEveryChildARowAndReportsTheWidest) {
    const std::vector<QSizeF> sizes{{40, 10}, {70, 12}, {30, 8}};
    EXPECT_EQ(Flow::rowsForLayout(sizes, 0, 8).size(), 3u);
    // Nothing fits into zero, yet each row keeps one child, and the width grows to the widest
    // child, 70.
    EXPECT_EQ(Flow::sizeThatFits(sizes, 0, 8, 6), QSizeF(70, 10 + 6 + 12 + 6 + 8));
}

TEST(FlowLayoutTest, NoWidthIsOneRowAtItsNaturalWidth) {
    const std::vector<QSizeF> sizes{{40, 10}, {70, 30}, {30, 8}};
    const auto rows = Flow::rowsForLayout(sizes, std::nullopt, 8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].width, 40 + 8 + 70 + 8 + 30);
    EXPECT_EQ(rows[0].height, 30) << "the tallest child sets the row's height";
    EXPECT_EQ(Flow::sizeThatFits(sizes, std::nullopt, 8, 6), QSizeF(156, 30));
}

TEST(FlowLayoutTest, NoChildren) {
    EXPECT_EQ(Flow::sizeThatFits({}, std::nullopt, 8, 6), QSizeF(0, 0));
    // An offered width is kept even with nothing to place; without one the size is zero both ways.
    EXPECT_EQ(Flow::sizeThatFits({}, 200, 8, 6), QSizeF(200, 0));
    EXPECT_TRUE(Flow::rowsForLayout({}, 200, 8).empty());
}

TEST(FlowLayoutTest, PlacesChildrenLeftAlignedAndCentredInTheirRow) {
    QWidget host;
    auto layout = std::make_unique<Flow>(8, 6, Qt::AlignVCenter);
    Flow& flow = *layout;
    host.setLayout(layout.release());
    std::vector<QWidget*> children;
    for (const QSize size : {QSize(50, 20), QSize(50, 40), QSize(50, 20)}) {
        auto child = std::make_unique<QWidget>();
        child->setFixedSize(size);
        children.push_back(child.get());
        flow.addWidget(child.release());
    }
    // Two children take 50 + 8 + 50 = 108 of the 110 points, and the third wraps. In the first
    // row, 40 high, a child 20 high is centred at (40 - 20) / 2 = 10. The second row starts at 40
    // + 6 = 46 and ends at 66.
    flow.setGeometry(QRect(0, 0, 110, 200));
    EXPECT_EQ(children[0]->geometry(), QRect(0, 10, 50, 20));
    EXPECT_EQ(children[1]->geometry(), QRect(58, 0, 50, 40));
    EXPECT_EQ(children[2]->geometry(), QRect(0, 46, 50, 20)) << "wrapped below the 40 high row";
    EXPECT_EQ(flow.heightForWidth(110), 66);
}

TEST(FlowLayoutTest, AHeaderThatFitsOnOneRowTakesOneRowInAColumn) {
    QWidget host;
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(&host).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(0);
    auto header = std::make_unique<QWidget>();
    Flow& flow = *std::make_unique<Flow>(8, 6, Qt::AlignVCenter, header.get()).release();
    for (int i = 0; i < 3; ++i) {
        auto child = std::make_unique<QWidget>();
        child->setFixedSize(50, 20);
        flow.addWidget(child.release());
    }
    QWidget* placed = header.get();
    column.addWidget(header.release());
    // The three children need 166 of the 400 points. The height comes from the hint itself, so a
    // hint counting stacked rows would leave the header too tall.
    host.resize(400, host.sizeHint().height());
    column.activate();
    // A card sizes itself from its children's hints: three stacked rows would be empty space.
    EXPECT_EQ(host.sizeHint().height(), 20);
    EXPECT_EQ(placed->height(), 20);
}

// With 7 between items, one line of these takes 40 + 7 + 30 + 7 + 50 = 134, and its height is that
// of the second item, 26.
const std::vector<QSizeF> items{{40, 20}, {30, 26}, {50, 18}};

TEST(FlowLayoutTest, SizesFollowTheProposalsEdgeCases) {
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> width;
        QSizeF expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The first two items take 40 + 7 + 30 = 77, which makes 77 and 76 the two sides of the
    // wrapping limit. An item wider than the limit stays alone on its line, and the reported width
    // grows to it: 300, with 10 + 6 + 10 = 26 high.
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
        EXPECT_EQ(Flow::sizeThatFits(c.sizes, c.width, 7, 6), c.expected) << c.name;
    }
}

TEST(FlowLayoutTest, PlacesLinesLeadingAlignedAndItemsTopAligned) {
    // The rectangle's origin is added to every point. The second item starts at 10 + 40 + 7 = 57,
    // and the third would pass the 80 points, so it opens a new line. The first item, although
    // lower than the second, stays at the top of the line.
    const auto points = Flow::placements(items, QRectF(10, 5, 80, 300), 7, 6);
    ASSERT_EQ(points.size(), 3U);
    EXPECT_EQ(points[0], QPointF(10, 5));
    EXPECT_EQ(points[1], QPointF(57, 5));
    EXPECT_EQ(points[2], QPointF(10, 5 + 26 + 6)) << "the line is as high as its tallest item";
    const auto wide = Flow::placements({{300, 10}, {10, 10}}, QRectF(0, 0, 100, 100), 7, 6);
    EXPECT_EQ(wide[0], QPointF(0, 0)) << "overflows rather than shrinking";
    EXPECT_EQ(wide[1], QPointF(0, 16));
}

}  // namespace
}  // namespace glimmet
