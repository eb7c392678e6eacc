/*
 * Checks the change from Qt's coordinates, with y growing downwards, to ones that start at the
 * primary screen's bottom edge and grow upwards. The first test compares with whatever screen the
 * test runs on, the second uses fixed numbers.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "../QtApplicationEnvironment.h"
#include "app/platform/linux/QtScreenList.h"

namespace glimmet {
namespace {

TEST(QtScreenListTest, ScreensAreGivenFromThePrimaryScreensBottomUpwards) {
    const QtScreenList list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect geometry = primary->geometry();
    EXPECT_EQ(list.primaryScreenHeight(), geometry.height());
    ASSERT_FALSE(list.screens().empty());
    EXPECT_EQ(list.mainScreenIndex(), 0u);
    const ScreenGeometry first = list.screens().front();
    EXPECT_EQ(first.frame,
              (SelectionRect{double(geometry.x()), 0, double(geometry.width()), double(geometry.height())}));
    // Flipped by the full screen height, not the available one: on a 1080 high screen, an
    // available area at y 0 and 1040 high gets y 1080 - 0 - 1040 = 40.
    const QRect available = primary->availableGeometry();
    EXPECT_EQ(first.visibleFrame, flippedRect({double(available.x()), double(available.y()),
                                               double(available.width()), double(available.height())},
                                              list.primaryScreenHeight()));
}

TEST(QtScreenListTest, FlippingARectangleTwiceGivesItBack) {
    const SelectionRect rect{10, 20, 30, 40};
    // The new y is 900 - 20 - 40 = 840; x and the size stay.
    EXPECT_EQ(flippedRect(rect, 900), (SelectionRect{10, 840, 30, 40}));
    EXPECT_EQ(flippedRect(flippedRect(rect, 900), 900), rect);
}

}  // namespace
}  // namespace glimmet
