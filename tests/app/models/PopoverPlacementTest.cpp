/*
 * Checks where the popover's top left corner goes for a given tray icon or pointer, popover size
 * and usable screen area.
 */
#include <gtest/gtest.h>

#include "app/models/PopoverPlacement.h"

namespace glimmet {
namespace {

const QRect screen(0, 0, 1920, 1080);
const QSize popover(320, 560);

TEST(PopoverPlacementTest, BelowATrayAtTheTopAndAboveOneAtTheBottom) {
    // Centring gives 1812 - 160 = 1652, which would run off the right edge, so x is held at 1600.
    EXPECT_EQ(popoverOrigin(QRect(1800, 0, 24, 24), QPoint(5, 5), popover, screen),
              QPoint(1920 - 320, 24 + popoverGap))
        << "centred on the icon, then kept inside the screen";
    EXPECT_EQ(popoverOrigin(QRect(900, 1056, 24, 24), QPoint(5, 5), popover, screen),
              QPoint(912 - 160, 1056 - popoverGap - 560));
}

TEST(PopoverPlacementTest, NextToThePointerWhenTheTrayTellsNoRectangle) {
    // The pointer acts as a one-pixel icon: x is 600 - 160 and its lower edge is 11.
    EXPECT_EQ(popoverOrigin(std::nullopt, QPoint(600, 10), popover, screen), QPoint(440, 11 + popoverGap));
    // An empty rectangle counts as none.
    EXPECT_EQ(popoverOrigin(QRect(), QPoint(10, 1070), popover, screen), QPoint(0, 1070 - popoverGap - 560));
}

TEST(PopoverPlacementTest, StaysInsideTheAvailableArea) {
    const QRect panelled(0, 30, 1920, 1050);
    EXPECT_EQ(popoverOrigin(QRect(0, 0, 24, 24), QPoint(), popover, panelled).y(), 30);
    // x would be 1740 and is held at 1600.
    EXPECT_EQ(popoverOrigin(std::nullopt, QPoint(1900, 600), QSize(320, 2000), panelled), QPoint(1600, 30))
        << "too tall: the top stays visible";
}

}  // namespace
}  // namespace glimmet
