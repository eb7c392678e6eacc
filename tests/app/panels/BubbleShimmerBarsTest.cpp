/*
 * Checks how the bar widths follow from the content width, and how animating, reduced motion and
 * visibility together decide whether the sweep runs and where its phase stands.
 */
#include <gtest/gtest.h>

#include "../QtApplicationEnvironment.h"
#include "app/panels/BubbleShimmerBars.h"

namespace glimmet {
namespace {

TEST(BubbleShimmerBars, BarWidthsFollowTheContentWidthButNeverFallUnder40) {
    const auto wide = BubbleShimmerBars::barWidths(372);
    EXPECT_DOUBLE_EQ(wide[0], 372);
    // The second and third bars take 0.88 and 0.56 of the width. At 60 that gives 52.8 and 33.6,
    // and the latter is raised to 40.
    EXPECT_DOUBLE_EQ(wide[1], 327.36);
    EXPECT_DOUBLE_EQ(wide[2], 208.32);
    EXPECT_EQ(BubbleShimmerBars::barWidths(30), (std::array<double, 3>{40, 40, 40}));
    EXPECT_EQ(BubbleShimmerBars::barWidths(60), (std::array<double, 3>{60, 52.8, 40}));
}

TEST(BubbleShimmerBars, SweepsOnlyWhileAnimatingWithoutReducedMotion) {
    BubbleShimmerBars bars(false, 372);
    bars.show();
    EXPECT_FALSE(bars.isSweepActive());
    EXPECT_FALSE(bars.isSweepRunning());
    bars.setAnimating(true);
    EXPECT_TRUE(bars.isSweepRunning());
    bars.setReduceMotion(true);
    EXPECT_FALSE(bars.isSweepActive());
    EXPECT_FALSE(bars.isSweepRunning());
    EXPECT_DOUBLE_EQ(bars.phase(), BubbleShimmerBars::restingPhase);
    // Switching reduced motion off while animating starts again from the resting phase.
    bars.setReduceMotion(false);
    EXPECT_TRUE(bars.isSweepRunning());
    EXPECT_DOUBLE_EQ(bars.phase(), -0.8);
    // Animating is still on here, so it is hiding alone that stops the sweep.
    bars.hide();
    EXPECT_FALSE(bars.isSweepRunning());
    EXPECT_DOUBLE_EQ(bars.phase(), -0.8);
    EXPECT_EQ(bars.sizeHint(), QSize(372, 44));
}

}  // namespace
}  // namespace glimmet
