/*
 * Checks how a chosen capsule skin and the system's colour scheme give the skin to draw, and
 * whether that skin counts as dark.
 */
#include <gtest/gtest.h>

#include "app/panels/ResolvedCapsuleSkin.h"

namespace glimmet {
namespace {

TEST(ResolvedCapsuleSkinTest, EverySkinResolvesInBothAppearances) {
    struct Case {
        CapsuleSkin skin;
        ResolvedCapsuleSkin dark;
        ResolvedCapsuleSkin light;
    };
    // Fixed skins resolve to themselves in either scheme. The two automatic ones are mirror
    // images: in dark, autoFollowSystem gives deepNavy and autoHighContrast gives porcelainLight.
    const Case cases[] = {
        {CapsuleSkin::deepNavy, ResolvedCapsuleSkin::deepNavy, ResolvedCapsuleSkin::deepNavy},
        {CapsuleSkin::porcelainLight, ResolvedCapsuleSkin::porcelainLight,
         ResolvedCapsuleSkin::porcelainLight},
        {CapsuleSkin::liquidGlass, ResolvedCapsuleSkin::liquidGlass, ResolvedCapsuleSkin::liquidGlass},
        {CapsuleSkin::autoFollowSystem, ResolvedCapsuleSkin::deepNavy, ResolvedCapsuleSkin::porcelainLight},
        {CapsuleSkin::autoHighContrast, ResolvedCapsuleSkin::porcelainLight, ResolvedCapsuleSkin::deepNavy},
    };
    // A skin that allCases lists but this table lacks fails here.
    ASSERT_EQ(std::size(cases), allCases<CapsuleSkin>().size());
    for (const Case& c : cases) {
        EXPECT_EQ(resolveCapsuleSkin(c.skin, SystemColorScheme::dark), c.dark) << rawValue(c.skin);
        EXPECT_EQ(resolveCapsuleSkin(c.skin, SystemColorScheme::light), c.light) << rawValue(c.skin);
    }
}

TEST(ResolvedCapsuleSkinTest, LiquidGlassTakesTheToneOfTheAppearance) {
    // The scheme passed is the opposite of the skin's tone, which shows that a fixed skin ignores
    // it.
    EXPECT_TRUE(isDarkToned(ResolvedCapsuleSkin::deepNavy, SystemColorScheme::light));
    EXPECT_FALSE(isDarkToned(ResolvedCapsuleSkin::porcelainLight, SystemColorScheme::dark));
    EXPECT_TRUE(isDarkToned(ResolvedCapsuleSkin::liquidGlass, SystemColorScheme::dark));
    EXPECT_FALSE(isDarkToned(ResolvedCapsuleSkin::liquidGlass, SystemColorScheme::light));
}

}  // namespace
}  // namespace glimmet
