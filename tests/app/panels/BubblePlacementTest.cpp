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
    SelectionRect frame;
    bool below;
};

// Each case placed for an answer as tall as it shows: its frame, its side and the limit it grows to.
void expectPlacements(const std::vector<PlacementCase>& cases, double limit) {
    for (const PlacementCase& c : cases) {
        const BubblePlacement placed =
            BubblePlacement::compute(c.width, c.height, c.height, c.anchor, oneScreen, 0);
        EXPECT_EQ(placed.frame, c.frame) << c.name;
        EXPECT_EQ(placed.placedBelowAnchor, c.below) << c.name;
        EXPECT_EQ(placed.anchor, c.anchor) << c.name;
        EXPECT_FALSE(placed.takesCapsulePlace) << c.name;
        if (limit > 0) {
            EXPECT_EQ(placed.heightLimit, limit) << c.name;
        }
    }
}

TEST(BubblePlacement, PicksTheSideAndKeepsThePanelInsideTheArea) {
    // The area is (10, 10) to (1430, 865).
    const std::vector<PlacementCase> cases = {
        {"room below", {700, 400, 40, 18}, 300, 150, {570, 244, 300, 150}, true},
        {"no room above near the top goes below", {700, 850, 40, 14}, 300, 150, {570, 694, 300, 150}, true},
        {"near the bottom with room above", {700, 40, 40, 18}, 300, 150, {570, 64, 300, 150}, false},
        {"right edge", {1420, 400, 20, 18}, 300, 150, {1130, 244, 300, 150}, true},
        {"wider than the area", {700, 400, 40, 18}, 2000, 150, {10, 244, 2000, 150}, true},
        {"halves round away from zero", {700.5, 400.5, 40, 18}, 300, 150, {571, 245, 300, 150}, true},
    };
    expectPlacements(cases, 0);
}

bool overlaps(const SelectionRect& a, const SelectionRect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// A bubble opens at the size of what it shows, on the side where the tallest its answer may grow
// fits, beside the selection and the capsule it came from; with less room than that it is held to
// the room there (its body scrolls) rather than reaching over them.
TEST(BubblePlacement, KeepsClearOfTheSelectionAndTheCapsule) {
    // The area is (10, 10) to (1430, 865); the selection is one line, the capsule 60 above it.
    const SelectionRect word{700, 400, 40, 18};
    const SelectionRect capsuleAbove{600, 420, 240, 60};
    const SelectionRect capsuleBelow{600, 338, 240, 60};
    struct Case {
        const char* name;
        BubbleAnchor anchor;
        double height;
        double reach;
        SelectionRect frame;
        bool below;
        double limit;
        bool takesCapsulePlace;
    };
    const BubbleAnchor above(word, capsuleAbove);
    const BubbleAnchor below(word, capsuleBelow);
    const BubbleAnchor tall(SelectionRect{700, 300, 40, 300});
    const BubbleAnchor beside(SelectionRect{700, 100, 40, 18}, SelectionRect{500, 100, 180, 18});
    const Case cases[] = {
        // Short now, growing: below, at its own height.
        {"below", word, 136, 380, {570, 258, 300, 136}, true, 384, false},
        {"the reach decides the side", word, 136, 390, {570, 424, 300, 136}, false, 441, false},
        // Neither side holds the reach: the roomier, held to its room.
        {"held to its room", tall, 500, 560, {570, 10, 300, 284}, true, 284, false},
        {"a capsule above: below both", above, 136, 380, {570, 258, 300, 136}, true, 384, false},
        {"a capsule below: above both", below, 136, 430, {570, 424, 300, 136}, false, 441, false},
        // Room beside both for the answer keeps the capsule, roomier as its place may be.
        {"the capsule kept", above, 136, 384, {570, 258, 300, 136}, true, 384, false},
        // Only the capsule's place holds the answer.
        {"the capsule's place", above, 200, 420, {570, 424, 300, 200}, false, 441, true},
        // A capsule beside the line: clear of both, held to the room.
        {"beside the line", beside, 200, 900, {470, 124, 300, 200}, false, 741, false},
    };
    for (const Case& c : cases) {
        const BubblePlacement placed =
            BubblePlacement::compute(300, c.height, c.reach, c.anchor, oneScreen, 0);
        EXPECT_EQ(placed.frame, c.frame) << c.name;
        EXPECT_EQ(placed.placedBelowAnchor, c.below) << c.name;
        EXPECT_EQ(placed.heightLimit, c.limit) << c.name;
        EXPECT_EQ(placed.takesCapsulePlace, c.takesCapsulePlace) << c.name;
        EXPECT_FALSE(overlaps(placed.frame, c.anchor.selection)) << c.name;
        if (c.anchor.capsule && !placed.takesCapsulePlace) {
            EXPECT_FALSE(overlaps(placed.frame, *c.anchor.capsule)) << c.name;
        }
    }
}

// The side is the one that shows the most of the answer: a word low on the screen with its capsule
// above has 210 free below it and 549 above the capsule; a word high up with its capsule below,
// the reverse. An answer that fits below goes there; one that does not goes where it fits whole,
// else where the most of it shows, over the capsule's place only where that shows more.
TEST(BubblePlacement, TakesTheSideThatShowsTheMostOfTheAnswer) {
    // The area is (10, 10) to (1430, 865).
    const BubbleAnchor low(SelectionRect{700, 226, 40, 18}, SelectionRect{600, 250, 240, 60});
    const BubbleAnchor high(SelectionRect{700, 621, 40, 18}, SelectionRect{600, 555, 240, 60});
    struct Case {
        const char* name;
        BubbleAnchor anchor;
        double height;
        double reach;
        bool below;
        double limit;
        bool takesCapsulePlace;
    };
    const Case cases[] = {
        {"low: fits below", low, 180, 180, true, 210, false},
        {"low: a definition too tall for below", low, 330, 330, false, 549, false},
        {"low: opened short, growing to more than below", low, 150, 330, false, 549, false},
        {"low: taller than above the capsule", low, 600, 600, false, 615, true},
        {"low: taller than the screen", low, 900, 900, false, 615, true},
        {"high: fits below the capsule", high, 330, 330, true, 539, false},
        {"high: taller than below the capsule", high, 580, 580, true, 605, true},
    };
    for (const Case& c : cases) {
        const BubblePlacement placed =
            BubblePlacement::compute(392, c.height, c.reach, c.anchor, oneScreen, 0);
        EXPECT_EQ(placed.placedBelowAnchor, c.below) << c.name;
        EXPECT_EQ(placed.heightLimit, c.limit) << c.name;
        EXPECT_EQ(placed.takesCapsulePlace, c.takesCapsulePlace) << c.name;
        EXPECT_EQ(placed.frame.height, std::min(c.height, c.limit)) << c.name;
        // All of it shows where it can; never less than the other side would show.
        const SelectionRect& kept = placed.anchor;
        const double other = c.below ? 865 - kept.maxY() - 6 : kept.y - 6 - 10;
        EXPECT_GE(std::min(c.reach, placed.heightLimit), std::min(c.reach, other)) << c.name;
        EXPECT_FALSE(overlaps(placed.frame, c.anchor.selection)) << c.name;
        if (!placed.takesCapsulePlace) {
            EXPECT_FALSE(overlaps(placed.frame, *c.anchor.capsule)) << c.name;
        }
        EXPECT_GE(placed.frame.y, 10) << c.name;
        EXPECT_LE(placed.frame.maxY(), 865) << c.name;
    }
}

// With less than the least room on both sides, the bubble lies on the area's edge over part of
// the anchor.
TEST(BubblePlacement, CoversTheAnchorOnlyWithoutRoomOnEitherSide) {
    const std::vector<PlacementCase> cases = {
        {"more room below", {700, 140, 40, 640}, 300, 600, {570, 10, 300, 600}, true},
        {"more room above", {700, 20, 40, 720}, 300, 700, {570, 165, 300, 700}, false},
        {"equal room goes below", {700, 80, 40, 715}, 300, 700, {570, 10, 300, 700}, true},
        {"taller than the area", {700, 20, 40, 820}, 300, 1000, {570, 10, 300, 1000}, false},
    };
    // It may grow to the area's height: there is no room to keep.
    expectPlacements(cases, 855);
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

TEST(BubblePlacement, ResizingGrowsAwayFromTheAnchorWithinItsRoom) {
    const SelectionRect anchor{700, 400, 40, 18};
    const BubblePlacement below = BubblePlacement::compute(300, 150, 150, anchor, oneScreen, 0);
    ASSERT_EQ(below.frame, (SelectionRect{570, 244, 300, 150}));
    // Below the anchor its top edge stays: it grows downward.
    EXPECT_EQ(BubblePlacement::resized(below.frame, 300, 200, below, oneScreen, 0),
              (SelectionRect{570, 194, 300, 200}));
    // Not past its room: the body scrolls instead.
    EXPECT_EQ(BubblePlacement::resized(below.frame, 300, 500, below, oneScreen, 0),
              (SelectionRect{570, 10, 300, 384}));
    // Above the anchor its bottom edge stays: it grows upward.
    const BubblePlacement above = BubblePlacement::compute(300, 150, 420, anchor, oneScreen, 0);
    ASSERT_EQ(above.frame, (SelectionRect{570, 424, 300, 150}));
    EXPECT_EQ(BubblePlacement::resized(above.frame, 300, 200, above, oneScreen, 0),
              (SelectionRect{570, 424, 300, 200}));
    EXPECT_EQ(BubblePlacement::resized(above.frame, 300, 600, above, oneScreen, 0),
              (SelectionRect{570, 424, 300, 441}));
    // The right edge of the area pushes back.
    EXPECT_EQ(BubblePlacement::resized({1200, 244, 200, 150}, 300, 150, below, oneScreen, 0),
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
