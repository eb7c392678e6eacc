/*
 * Checks how the appearance setting and the desktop's own scheme combine into the one the program
 * uses. A fake desktop feeds a monitor, the scheme object reads that monitor, and its change
 * signal is counted.
 */
#include <gtest/gtest.h>

#include "app/models/ProgramColorScheme.h"
#include "app/platform/fake/FakeSystemAppearance.h"

namespace glimmet {
namespace {

TEST(ProgramColorScheme, TheSettingDecidesAndOnlySystemFollowsTheDesktop) {
    struct Case {
        AppearanceScheme setting;
        SystemColorScheme desktop;
        SystemColorScheme expected;
    };
    using S = SystemColorScheme;
    // Light and dark are paired with both desktops to show that the desktop has no say there;
    // under system the result equals the desktop.
    const Case cases[] = {
        {AppearanceScheme::light, S::dark, S::light}, {AppearanceScheme::light, S::light, S::light},
        {AppearanceScheme::dark, S::light, S::dark},  {AppearanceScheme::dark, S::dark, S::dark},
        {AppearanceScheme::system, S::dark, S::dark}, {AppearanceScheme::system, S::light, S::light},
    };
    for (const Case& c : cases) {
        FakeSystemAppearance desktop(c.desktop);
        const SystemAppearanceMonitor monitor(desktop);
        const ProgramColorScheme scheme(&monitor, c.setting);
        EXPECT_EQ(scheme.colorScheme(), c.expected)
            << rawValue(c.setting) << " on a " << rawValue(c.desktop) << " desktop";
    }
    // Without a monitor the default setting falls back to light.
    EXPECT_EQ(ProgramColorScheme(nullptr).colorScheme(), S::light) << "no desktop to follow";
}

TEST(ProgramColorScheme, TellsOfEveryChangeOfTheSettingAndOfTheDesktop) {
    FakeSystemAppearance desktop(SystemColorScheme::light);
    const SystemAppearanceMonitor monitor(desktop);
    ProgramColorScheme scheme(&monitor);
    int changes = 0;
    QObject::connect(&scheme, &ProgramColorScheme::changed, [&] { ++changes; });
    scheme.setScheme(AppearanceScheme::dark);
    scheme.setScheme(AppearanceScheme::dark);  // no change
    EXPECT_EQ(changes, 1);
    // Reduced motion passes through even though the setting is now dark: a fixed colour choice
    // does not cut off the desktop's other preferences.
    desktop.setReduceMotion(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(scheme.reduceMotion());
}

}  // namespace
}  // namespace glimmet
