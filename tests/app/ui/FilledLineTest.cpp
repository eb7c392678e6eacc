/*
 * Renders the line and reads pixels at both ends and in the middle, so a margin or a soft edge
 * would show as another colour. The second half changes the colour on the same widget and renders
 * again, which catches a stale fill.
 */
#include <gtest/gtest.h>

#include "app/ui/FilledLine.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

TEST(FilledLineTest, IsOnePixelHighAndFilledEdgeToEdgeWithItsColour) {
    FilledLine line(QColor(18, 55, 71));
    line.resize(40, 10);
    EXPECT_EQ(line.height(), 1) << "the fixed height wins over a resize";
    QImage pixels = testing_support::renderedPixels(line);
    for (const int x : {0, 20, 39}) {
        EXPECT_EQ(pixels.pixelColor(x, 0), QColor(18, 55, 71)) << x;
    }
    line.setColor(QColor(200, 232, 236));
    EXPECT_EQ(line.color(), QColor(200, 232, 236));
    pixels = testing_support::renderedPixels(line);
    EXPECT_EQ(pixels.pixelColor(0, 0), QColor(200, 232, 236));
    EXPECT_EQ(pixels.pixelColor(39, 0), QColor(200, 232, 236));
}

}  // namespace
}  // namespace glimmet
