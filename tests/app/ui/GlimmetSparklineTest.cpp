/*
 * Pins down how samples become points of a sparkline, then checks the rendered widget against the
 * same geometry. Samples are scaled to the largest one and spread evenly from left to right, with
 * fixed insets at the edges. The pixel tests reuse coordinates from the table, so a change to the
 * insets must be made in both.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/GlimmetSparkline.h"
#include "app/ui/GlimmetTheme.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

TEST(GlimmetSparklineTest, PointsOfTheLineInACanvasOf100By48) {
    struct Case {
        std::vector<std::int64_t> samples;
        std::vector<QPointF> points;
    };
    // In a canvas of 100 by 48 the plot runs from x 6 to 94 and from y 8 down to the baseline at
    // 44, which is 36 high. A 5 with a largest sample of 10 lands at 44 - 36 * 5 / 10 = 26.
    const Case cases[] = {
        {{}, {{6, 41}, {94, 41}}},                   // a flat line 3 above the baseline
        {{0, 0, 0}, {{6, 41}, {50, 41}, {94, 41}}},  // all zero: the same flat line
        {{7}, {{6, 8}, {94, 8}}},                    // one sample runs across the plot
        {{0, 5, 10}, {{6, 44}, {50, 26}, {94, 8}}},  // the largest touches the top, 8 below the edge
        {{-3, 6}, {{6, 44}, {94, 8}}},               // a negative sample sits on the baseline
    };
    for (const Case& c : cases) {
        const auto geometry = GlimmetSparkline::geometry(c.samples, 100, 48);
        EXPECT_EQ(geometry.baseline, 44);
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(geometry.points.size(), c.points.size()) << ::testing::PrintToString(c.samples);
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(geometry.points[i].x(), c.points[i].x())
                << ::testing::PrintToString(c.samples) << " #" << i;
            EXPECT_DOUBLE_EQ(geometry.points[i].y(), c.points[i].y())
                << ::testing::PrintToString(c.samples) << " #" << i;
        }
    }
}

TEST(GlimmetSparklineTest, ACanvasOf4OrLessEitherWayDrawsNothing) {
    EXPECT_TRUE(GlimmetSparkline::geometry({1, 2}, 4, 48).points.empty());
    EXPECT_TRUE(GlimmetSparkline::geometry({1, 2}, 100, 4).points.empty());
    EXPECT_TRUE(GlimmetSparkline::geometry({1, 2}, 0, 0).points.empty());
    // The limit of 4 is itself excluded, and anything above it yields points, even where the
    // insets take up more than the canvas.
    EXPECT_EQ(GlimmetSparkline::geometry({1, 2}, 4.5, 4.5).points.size(), 2u);

    GlimmetSparkline sparkline({3, 9, 4});
    sparkline.setMinimumHeight(0);
    sparkline.resize(4, 48);
    const QImage pixels = testing_support::renderedPixels(sparkline);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // Fatal, so that a drawn line is reported once rather than for each pixel.
            ASSERT_EQ(qAlpha(pixels.pixel(x, y)), 0) << x << "," << y;
        }
    }
}

TEST(GlimmetSparklineTest, DrawsTheLineInTheBrightAccent) {
    GlimmetSparkline sparkline({0, 5, 10});
    sparkline.resize(100, 48);
    const QImage pixels = testing_support::renderedPixels(sparkline);
    // The middle sample of {0, 5, 10} is the point (50, 26) worked out in the table.
    const QColor onLine = pixels.pixelColor(50, 26);
    const QColor accent = GlimmetTheme::light().tealBright();
    EXPECT_GT(onLine.alpha(), 245);  // the 2.4-pt line covers its centre all but for antialiasing
    EXPECT_NEAR(onLine.red(), accent.red(), 3);
    EXPECT_NEAR(onLine.green(), accent.green(), 3);
    EXPECT_NEAR(onLine.blue(), accent.blue(), 3);
    EXPECT_EQ(qAlpha(pixels.pixel(50, 4)), 0);  // above the line: nothing
}

}  // namespace
}  // namespace glimmet
