#include <gtest/gtest.h>

#include "app/panels/CapsulePlacement.h"

namespace glimmet {
namespace {

using Arrow = CapsuleArrowDirection;

ScreenGeometry screenAt(SelectionRect frame) {
    return {frame, frame};
}

const std::vector<ScreenGeometry> laptop{screenAt({0, 0, 1440, 900})};

CapsulePlacement place(SelectionRect anchor, CapsulePosition side = CapsulePosition::above,
                       double width = 200, double height = 60,
                       const std::vector<ScreenGeometry>& screens = laptop,
                       std::optional<std::size_t> main = 0) {
    return CapsulePlacement::compute(width, height, anchor, side, screens, main);
}

TEST(CapsulePlacementTest, CentredAboveTheAnchorWhenThereIsRoom) {
    EXPECT_EQ(place({700, 400, 40, 18}), (CapsulePlacement{{620, 422, 200, 60}, Arrow::down, 0}));
    EXPECT_EQ(place({700, 400, 40, 18}, CapsulePosition::below),
              (CapsulePlacement{{620, 336, 200, 60}, Arrow::up, 0}));
}

TEST(CapsulePlacementTest, FallsBackToTheOtherSideNearAScreenEdge) {
    const CapsulePlacement nearTop = place({700, 850, 40, 18});
    EXPECT_EQ(nearTop.frame.y, 786);
    EXPECT_EQ(nearTop.arrowDirection, Arrow::up);

    const CapsulePlacement nearBottom = place({700, 20, 40, 18}, CapsulePosition::below);
    EXPECT_EQ(nearBottom.frame.y, 42);
    EXPECT_EQ(nearBottom.arrowDirection, Arrow::down);
}

TEST(CapsulePlacementTest, FittingNeitherSideTakesTheRoomierOneAndStaysInside) {
    // A 400 pt capsule fits neither above nor below a tall selection.
    struct Case {
        SelectionRect anchor;
        CapsulePosition side;
        double y;
        Arrow arrow;
    };
    for (const Case c : {
             // more room above (390 vs 290): above, clamped to the top of the usable area
             Case{{700, 300, 40, 200}, CapsulePosition::below, 490, Arrow::down},
             // more room below: below, clamped to the bottom
             Case{{700, 400, 40, 200}, CapsulePosition::above, 10, Arrow::up},
             // equal room (340 each): the preferred side wins
             Case{{700, 350, 40, 200}, CapsulePosition::above, 490, Arrow::down},
             Case{{700, 350, 40, 200}, CapsulePosition::below, 10, Arrow::up},
         }) {
        const CapsulePlacement p = place(c.anchor, c.side, 200, 400);
        EXPECT_EQ(p.frame.y, c.y) << c.anchor.y << " " << rawValue(c.side);
        EXPECT_EQ(p.arrowDirection, c.arrow) << c.anchor.y << " " << rawValue(c.side);
    }
}

TEST(CapsulePlacementTest, RightEdgeShiftsTheCapsuleAndLeansTheArrowUpToItsTravel) {
    const CapsulePlacement p = place({1420, 400, 10, 18});
    EXPECT_EQ(p.frame.x, 1230);  // right edge 10 pt inside the visible frame
    EXPECT_EQ(p.arrowOffsetX, 58);
    EXPECT_EQ(place({1380, 400, 10, 18}).arrowOffsetX, 55);  // within the travel: points at the centre

    const CapsulePlacement narrow = place({0, 400, 10, 18}, CapsulePosition::above, 120);
    EXPECT_EQ(narrow.frame.x, 10);
    EXPECT_EQ(narrow.arrowOffsetX, -18);

    const CapsulePlacement wide = place({700, 400, 40, 18}, CapsulePosition::above, 1600);
    EXPECT_EQ(wide.frame.x, 10);  // wider than the usable area: starts at its left edge
}

TEST(CapsulePlacementTest, HalfPointsRoundAwayFromZero) {
    const std::vector<ScreenGeometry> spanning{screenAt({-1000, -1000, 2000, 2000})};
    // x = centre − 100: 10.5, −210.5 and −10.5
    EXPECT_EQ(place({105.5, 400, 10, 18}, CapsulePosition::above, 200, 60, spanning).frame.x, 11);
    EXPECT_EQ(place({-115.5, 400, 10, 18}, CapsulePosition::above, 200, 60, spanning).frame.x, -211);
    EXPECT_EQ(place({84.5, 400, 10, 18}, CapsulePosition::above, 200, 60, spanning).frame.x, -11);
    EXPECT_EQ(place({700, 6.5, 40, 0}, CapsulePosition::above, 200, 60, spanning).frame.y, 11);
    EXPECT_EQ(place({700, -14.5, 40, 0}, CapsulePosition::below, 200, 60, spanning).frame.y, -79);
}

TEST(CapsulePlacementTest, PicksTheScreenOfTheAnchor) {
    ScreenGeometry main{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    ScreenGeometry right{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}};
    const std::vector<ScreenGeometry> two{main, right};

    // Centre on the second display: placed within its visible frame.
    const CapsulePlacement onRight = place({3340, 1030, 20, 10}, CapsulePosition::above, 200, 60, two);
    EXPECT_EQ(onRight.frame, (SelectionRect{3150, 966, 200, 60}));

    // Centre between displays (below both), rectangle reaching into the second: the second.
    const CapsulePlacement overlapping = place({1500, -30, 40, 40}, CapsulePosition::above, 200, 60, two);
    EXPECT_EQ(overlapping.frame.x, 1450);

    // A zero-height selection on the second display's bottom edge still overlaps it.
    const CapsulePlacement flat = place({1500, -0.5, 40, 0}, CapsulePosition::above, 200, 60, two);
    EXPECT_EQ(flat.frame.x, 1450);

    // Overlapping nothing: the main screen, even when it is not the first.
    const CapsulePlacement nowhere = place({5000, 5000, 10, 10}, CapsulePosition::above, 200, 60, two, 1);
    EXPECT_EQ(nowhere.frame.x, 3150);
    EXPECT_EQ(place({5000, 5000, 10, 10}, CapsulePosition::above, 200, 60, two, std::nullopt).frame.x, 1230);
}

TEST(CapsulePlacementTest, WithoutScreensUsesTheFallbackFrame) {
    EXPECT_EQ(place({700, 400, 40, 18}, CapsulePosition::above, 200, 60, {}, std::nullopt),
              place({700, 400, 40, 18}));
    EXPECT_EQ(place({2000, 400, 40, 18}, CapsulePosition::above, 200, 60, {}, std::nullopt).frame,
              (SelectionRect{1230, 422, 200, 60}));
}

}  // namespace
}  // namespace glimmet
