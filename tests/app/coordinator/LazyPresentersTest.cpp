#include <gtest/gtest.h>

#include "app/coordinator/LazyCommandPalette.h"
#include "app/coordinator/LazyResultBubble.h"
#include "tests/app/coordinator/CoordinatorFakes.h"

namespace glimmet {
namespace {

// Builds the fake on demand and keeps a pointer to it for the test.
template <typename Fake, typename Interface>
struct Builder {
    // Not owned: the unique_ptr goes to whoever called the factory, so this dangles once the fake
    // is released, until the next build overwrites it.
    Fake* made = nullptr;
    int builds = 0;
    std::function<std::unique_ptr<Interface>()> factory() {
        return [this] {
            ++builds;
            auto fake = std::make_unique<Fake>();
            // Read before the return, which moves ownership out of `fake`.
            made = fake.get();
            return fake;
        };
    }
};

TEST(LazyResultBubbleTest, UntilItsFirstShowingItIsABubbleThatNeverShowedAndIsNotBuilt) {
    Builder<FakeResultBubble, ResultBubblePresenter> builder;
    LazyResultBubble bubble(builder.factory());
    std::vector<bool> visibility;
    bubble.setVisibilityHandler([&](bool visible) { visibility.push_back(visible); });
    bubble.setCanReplaceOriginal(true);
    EXPECT_FALSE(bubble.isShowing());
    EXPECT_FALSE(bubble.hasOwnedWindowOpen());
    EXPECT_FALSE(bubble.ownedWindowContains(10, 10));
    // With nothing built these four calls have no target; building one just to receive them would
    // make the count 1.
    bubble.update(BubbleContent{});
    bubble.updateHandlers({});
    bubble.dismiss(true);
    bubble.invalidate();
    EXPECT_EQ(builder.builds, 0);

    bubble.show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
    // An assertion that stops the test, because `made` is still null without a build and is
    // dereferenced below.
    ASSERT_EQ(builder.builds, 1);
    EXPECT_TRUE(bubble.isShowing());
    EXPECT_EQ(visibility, std::vector<bool>{true}) << "the handler given before it was built";
    EXPECT_EQ(builder.made->canReplaceCalls, std::vector<bool>{true});
    EXPECT_EQ(bubble.frame(), builder.made->currentFrame);
    bubble.dismiss(false);
    bubble.show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
    EXPECT_EQ(builder.builds, 1) << "built once";
    // The update sent before the build is dropped, not replayed, since the showing brings its own
    // content.
    EXPECT_EQ(builder.made->updated.size(), 0u) << "nothing of before its showing";
}

TEST(LazyCommandPaletteTest, WhatItWasToldBeforeItWasBuiltReachesItOnce) {
    Builder<FakeCommandPalette, QuickPalettePresenting> builder;
    LazyCommandPalette palette(builder.factory());
    std::vector<bool> visibility;
    int framesDrawn = 0;
    palette.setOnVisibilityChanged([&](bool visible) { visibility.push_back(visible); });
    palette.setActionAvailability(ActionAvailability{.reminders = false});
    palette.setActivationTime(4242);
    // Kept until a palette exists; the fake runs it at drawFrame() below, and a count of 1 shows
    // it was handed over once.
    palette.whenNextFrameDrawn([&] { ++framesDrawn; });
    EXPECT_FALSE(palette.isVisible());
    EXPECT_FALSE(palette.contains(PalettePoint{450, 450}));
    palette.dismiss(true);
    EXPECT_EQ(builder.builds, 0);

    palette.show(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt, {}, {});
    ASSERT_EQ(builder.builds, 1);
    FakeCommandPalette& built = *builder.made;
    EXPECT_TRUE(palette.isVisible());
    EXPECT_TRUE(palette.contains(PalettePoint{450, 450}));
    EXPECT_EQ(visibility, std::vector<bool>{true});
    EXPECT_EQ(built.shownAvailability, ActionAvailability{.reminders = false});
    EXPECT_EQ(built.activationTimes, std::vector<std::uint32_t>{4242});
    built.drawFrame();
    EXPECT_EQ(framesDrawn, 1);

    palette.dismiss(false);
    palette.setActivationTime(7);
    palette.prewarm(AppConfig::defaultConfig(), true);
    EXPECT_EQ(builder.builds, 1);
    // 4242 was held and replayed at the build, while 7 went straight to the existing palette. The
    // extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(built.activationTimes, (std::vector<std::uint32_t>{4242, 7}));
    EXPECT_EQ(built.prewarmedChinese, std::vector<bool>{true});
}

TEST(LazyCommandPaletteTest, APrewarmBuildsIt) {
    Builder<FakeCommandPalette, QuickPalettePresenting> builder;
    LazyCommandPalette palette(builder.factory());
    palette.prewarm(AppConfig::defaultConfig(), false);
    ASSERT_EQ(builder.builds, 1);
    EXPECT_EQ(builder.made->prewarmedChinese, std::vector<bool>{false});
    // Building and showing are separate: a prewarm does the first only.
    EXPECT_FALSE(palette.isVisible());
}

TEST(LazyPresentersTest, ReleasedOnlyWhileNothingOfThemShowsAndBuiltAgainWithWhatTheyWereTold) {
    Builder<FakeResultBubble, ResultBubblePresenter> bubbles;
    LazyResultBubble bubble(bubbles.factory());
    std::vector<bool> bubbleVisibility;
    bubble.setVisibilityHandler([&](bool visible) { bubbleVisibility.push_back(visible); });
    bubble.setCanReplaceOriginal(true);
    bubble.releaseWhileHidden();
    EXPECT_EQ(bubbles.builds, 0) << "nothing to release";
    bubble.show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
    bubble.releaseWhileHidden();
    EXPECT_TRUE(bubble.isBuilt()) << "it shows";
    // Hiding alone does not allow a release: this window stays open after the dismissal, and the
    // bubble is kept until it is reset.
    bubbles.made->ownedWindow = SelectionRect{0, 0, 10, 10};
    bubble.dismiss(false);
    bubble.releaseWhileHidden();
    EXPECT_TRUE(bubble.isBuilt()) << "a dialog it opened is up";
    bubbles.made->ownedWindow.reset();
    bubble.releaseWhileHidden();
    EXPECT_FALSE(bubble.isBuilt());
    EXPECT_FALSE(bubble.isShowing());
    bubble.show(BubbleContent{}, SelectionRect{1, 2, 3, 4}, std::nullopt, {});
    ASSERT_EQ(bubbles.builds, 2);
    // The test sets this only once, before the first build, so the second fake can have it only by
    // replay.
    EXPECT_EQ(bubbles.made->canReplaceCalls, std::vector<bool>{true});
    // Show, dismiss, show: the release in between reports no extra false.
    EXPECT_EQ(bubbleVisibility, (std::vector<bool>{true, false, true}));

    Builder<FakeCommandPalette, QuickPalettePresenting> palettes;
    LazyCommandPalette palette(palettes.factory());
    std::vector<bool> paletteVisibility;
    palette.setOnVisibilityChanged([&](bool visible) { paletteVisibility.push_back(visible); });
    palette.setActionAvailability(ActionAvailability{.reminders = false});
    palette.show(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt, {}, {});
    palette.releaseWhileHidden();
    EXPECT_TRUE(palette.isBuilt()) << "it shows";
    palette.dismiss(false);
    palette.releaseWhileHidden();
    EXPECT_FALSE(palette.isBuilt());
    palette.prewarm(AppConfig::defaultConfig(), true);
    ASSERT_EQ(palettes.builds, 2);
    // Read before the palette is shown again, so the availability must arrive with the build or
    // the prewarm, not with the showing.
    EXPECT_EQ(palettes.made->shownAvailability, ActionAvailability{.reminders = false});
    palette.show(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt, {}, {});
    EXPECT_EQ(paletteVisibility, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace glimmet
