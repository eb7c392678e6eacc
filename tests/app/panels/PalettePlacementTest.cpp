#include <gtest/gtest.h>

#include "app/panels/PalettePlacement.h"

namespace glimmet {
namespace {

using namespace PalettePlacement;

TEST(PalettePlacementTest, FramesOnTheVisibleArea) {
    struct Case {
        SelectionRect visible;
        SelectionRect expected;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {438, 263, 564, 446}},
        // 0.54 × 875 − 223 = 249.5 rounds away from zero.
        {{0, 0, 1440, 875}, {438, 250, 564, 446}},
        // Too low a screen: 24 above the bottom edge, past the top.
        {{0, 0, 1440, 400}, {438, 24, 564, 446}},
        // A tall screen: A is below B, so A wins.
        {{0, 0, 1000, 2000}, {218, 857, 564, 446}},
        // A second screen to the right, raised by a dock at the bottom.
        {{1440, 40, 1920, 1040}, {2118, 379, 564, 446}},
        // An odd half width: 100.5 − 282 rounds away from zero.
        {{-300, 0, 201, 900}, {-482, 263, 564, 446}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelFrame(c.visible), c.expected) << c.visible.x << "," << c.visible.height;
    }
}

TEST(PalettePlacementTest, PicksTheSelectionsScreenThenThePointersThenTheMainOne) {
    const std::vector<ScreenGeometry> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 875}},
                                              {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};
    SelectionContext onSecond;
    onSecond.selectionRect = SelectionRect{2000, 500, 80, 20};
    SelectionContext mouseOnSecond;
    mouseOnSecond.mouseLocation = SelectionRect{1500, 10, 1, 1};
    SelectionContext offScreen;
    offScreen.selectionRect = SelectionRect{9000, 9000, 10, 10};
    SelectionContext bothRects = onSecond;
    bothRects.mouseLocation = SelectionRect{10, 10, 1, 1};

    EXPECT_EQ(targetScreen(onSecond, screens, 0, PalettePoint{10, 10}), 1U);
    EXPECT_EQ(targetScreen(mouseOnSecond, screens, 0, std::nullopt), 1U);
    // The selection's rectangle wins over the mouse rectangle.
    EXPECT_EQ(targetScreen(bothRects, screens, 0, std::nullopt), 1U);
    EXPECT_EQ(targetScreen(offScreen, screens, 0, PalettePoint{1600, 100}), 1U);
    EXPECT_EQ(targetScreen(std::nullopt, screens, 0, PalettePoint{1600, 100}), 1U);
    EXPECT_EQ(targetScreen(std::nullopt, screens, 1, std::nullopt), 1U);
    EXPECT_EQ(targetScreen(std::nullopt, screens, std::nullopt, PalettePoint{-5, -5}), 0U);
    EXPECT_EQ(targetScreen(std::nullopt, {}, std::nullopt, PalettePoint{1, 1}), std::nullopt);
}

TEST(PalettePlacementTest, FrameContainsItsLowerLeftEdgesOnly) {
    const SelectionRect frame{438, 263, 564, 446};
    EXPECT_TRUE(frameContains(frame, {438, 263}));
    EXPECT_TRUE(frameContains(frame, {1001, 708}));
    EXPECT_FALSE(frameContains(frame, {1002, 300}));
    EXPECT_FALSE(frameContains(frame, {500, 709}));
    EXPECT_FALSE(frameContains(frame, {437, 300}));
}

}  // namespace
}  // namespace glimmet
