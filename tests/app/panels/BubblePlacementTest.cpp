#include <gtest/gtest.h>

#include "app/panels/BubblePlacement.h"
#include "app/panels/BubbleWindowLevel.h"

namespace glimmet {
namespace {

const std::vector<ScreenGeometry> oneScreen = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};

struct PlacementCase {
    const char* name;
    SelectionRect anchor;
    double width;
    double height;
    BubblePlacement expected;
};

TEST(BubblePlacement, PicksTheSideAndKeepsThePanelInsideTheArea) {
    // The area is (10, 10) to (1430, 865).
    const std::vector<PlacementCase> cases = {
        {"room below", {700, 400, 40, 18}, 300, 150, {{570, 244, 300, 150}, true}},
        {"no room above near the top goes below", {700, 850, 40, 14}, 300, 150, {{570, 694, 300, 150}, true}},
        {"near the bottom with room above", {700, 40, 40, 18}, 300, 150, {{570, 64, 300, 150}, false}},
        {"neither side, more room below", {700, 500, 40, 18}, 300, 600, {{570, 10, 300, 600}, true}},
        {"neither side, more room above", {700, 200, 40, 18}, 300, 700, {{570, 165, 300, 700}, false}},
        {"neither side, equal room goes below", {700, 432.5, 40, 10}, 300, 700, {{570, 10, 300, 700}, true}},
        {"taller than the area", {700, 400, 40, 18}, 300, 1000, {{570, 10, 300, 1000}, false}},
        {"right edge", {1420, 400, 20, 18}, 300, 150, {{1130, 244, 300, 150}, true}},
        {"wider than the area", {700, 400, 40, 18}, 2000, 150, {{10, 244, 2000, 150}, true}},
        {"halves round away from zero", {700.5, 400.5, 40, 18}, 300, 150, {{571, 245, 300, 150}, true}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(BubblePlacement::compute(c.width, c.height, c.anchor, oneScreen, 0), c.expected) << c.name;
    }
}

TEST(BubblePlacement, FallsBackToTheMainScreenOrAFixedArea) {
    const std::vector<ScreenGeometry> two = {{{0, 0, 1000, 800}, {0, 0, 1000, 800}},
                                             {{1000, 0, 800, 600}, {1000, 0, 800, 600}}};
    const SelectionRect nowhere{5000, 5000, 10, 10};
    EXPECT_EQ(BubblePlacement::area(nowhere, two, 1), (SelectionRect{1010, 10, 780, 580}));
    EXPECT_EQ(BubblePlacement::area(nowhere, two, std::nullopt), (SelectionRect{10, 10, 980, 780}));
    EXPECT_EQ(BubblePlacement::area(nowhere, {}, std::nullopt), (SelectionRect{10, 10, 1420, 880}));
    // The centre decides before an overlap does.
    EXPECT_EQ(BubblePlacement::area({990, 300, 40, 10}, two, 0), (SelectionRect{1010, 10, 780, 580}));
}

TEST(BubblePlacement, ResizingKeepsTheTopEdgeSoThePanelGrowsDownward) {
    const SelectionRect anchor{700, 400, 40, 18};
    const SelectionRect below{570, 244, 300, 150};
    EXPECT_EQ(BubblePlacement::resized(below, 300, 200, anchor, oneScreen, 0),
              (SelectionRect{570, 194, 300, 200}));
    // Above the anchor too: its top edge stays where it opened.
    const SelectionRect above{570, 424, 300, 150};
    EXPECT_EQ(BubblePlacement::resized(above, 300, 200, anchor, oneScreen, 0),
              (SelectionRect{570, 374, 300, 200}));
    EXPECT_EQ(BubblePlacement::resized(above, 300, 500, anchor, oneScreen, 0),
              (SelectionRect{570, 74, 300, 500}));
    // The area's edges push back: the bottom and the right.
    EXPECT_EQ(BubblePlacement::resized(below, 300, 400, anchor, oneScreen, 0),
              (SelectionRect{570, 10, 300, 400}));
    EXPECT_EQ(BubblePlacement::resized({1200, 244, 200, 150}, 300, 150, anchor, oneScreen, 0),
              (SelectionRect{1130, 244, 300, 150}));
}

TEST(BubbleWindowLevel, SitsTwoAboveTheSourceWithinItsBounds) {
    const int base = BubbleWindowLevel::baseLevel;
    const int ceiling = BubbleWindowLevel::ceiling;
    EXPECT_EQ(base, 103);
    EXPECT_EQ(BubbleWindowLevel::levelFor(std::nullopt), base);
    EXPECT_EQ(BubbleWindowLevel::levelFor(0), base);
    EXPECT_EQ(BubbleWindowLevel::levelFor(base - 2), base);
    EXPECT_EQ(BubbleWindowLevel::levelFor(base - 1), base + 1);
    EXPECT_EQ(BubbleWindowLevel::levelFor(1000), 1002);
    EXPECT_EQ(BubbleWindowLevel::levelFor(ceiling - 3), ceiling - 1);
    EXPECT_EQ(BubbleWindowLevel::levelFor(ceiling - 2), ceiling);
    EXPECT_EQ(BubbleWindowLevel::levelFor(INT32_MAX), ceiling);
}

}  // namespace
}  // namespace glimmet
