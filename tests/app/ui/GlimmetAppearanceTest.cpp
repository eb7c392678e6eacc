/*
 * Follows a colour scheme, a language and the desktop's state on their way to widgets, first
 * through the free functions and then through a binding that keeps one window in step with them.
 * The binding tests drive a fake desktop and an AppearanceState, and expect the theme to have
 * arrived by the next statement, without an event loop. Window chrome is different: its scheduler
 * holds posted work until the test runs it. Each binding is declared after the state and window it
 * is given, so it is destroyed before them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

TEST(GlimmetAppearanceTest, SchemeResolvesAgainstTheSystemScheme) {
    struct Case {
        AppearanceScheme scheme;
        SystemColorScheme system;
        bool dark;
    };
    // Three schemes against two desktop schemes give six rows. Only `system` takes its answer from
    // the desktop: {dark, light} is dark and {light, dark} is not.
    const Case cases[] = {
        {AppearanceScheme::system, SystemColorScheme::light, false},
        {AppearanceScheme::system, SystemColorScheme::dark, true},
        {AppearanceScheme::light, SystemColorScheme::light, false},
        {AppearanceScheme::light, SystemColorScheme::dark, false},
        {AppearanceScheme::dark, SystemColorScheme::light, true},
        {AppearanceScheme::dark, SystemColorScheme::dark, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolvesDark(c.scheme, c.system), c.dark)
            << rawValue(c.scheme) << " on " << rawValue(c.system);
    }
}

TEST(GlimmetAppearanceTest, StoredLanguageIsWrittenOncePerValueAndNeverForAnEmptyCode) {
    MemoryUserDefaults defaults;
    // An empty code on a fresh store must leave the key absent, not set to an empty string.
    storeInterfaceLanguage(defaults, "");
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_FALSE(defaults.string(glimmetLanguageDefaultsKey));

    storeInterfaceLanguage(defaults, "en");
    storeInterfaceLanguage(defaults, "en");
    EXPECT_EQ(defaults.writeCount(), 1);
    // Once a language is stored, an empty code must not clear it either.
    storeInterfaceLanguage(defaults, "");
    EXPECT_EQ(defaults.string(glimmetLanguageDefaultsKey), "en");

    storeInterfaceLanguage(defaults, "zh-Hans");
    storeInterfaceLanguage(defaults, "zh-Hans");
    // One write for "en" and one for "zh-Hans"; the repeated and empty calls add none.
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_EQ(defaults.string(glimmetLanguageDefaultsKey), "zh-Hans");
}

TEST(GlimmetAppearanceTest, WidgetsReadTheThemeOfTheirNearestThemedAncestor) {
    QWidget root;
    QWidget middle(&root);
    // The leaf is a grandchild of the only widget that gets an appearance, so whatever it reads
    // has to come up through a parent that has none of its own.
    QLabel leaf(&middle);
    EXPECT_EQ(glimmetTheme(leaf), GlimmetTheme::light());  // nothing applied yet
    EXPECT_FALSE(glimmetReduceMotion(leaf));

    // Dark is asked for on a light desktop, so a dark result can only come from the explicit
    // scheme. The last argument is the reduce-motion flag.
    glimmetAppearance(root, AppearanceScheme::dark, "en", SystemColorScheme::light, true);
    EXPECT_EQ(glimmetTheme(leaf), GlimmetTheme::dark());
    EXPECT_TRUE(glimmetReduceMotion(leaf));
    // Palette and locale reach the leaf by Qt's own inheritance from parent to child, which holds
    // as long as no widget in between sets these roles or a locale itself.
    EXPECT_EQ(leaf.palette().color(QPalette::WindowText), GlimmetTheme::dark().ink());
    EXPECT_EQ(leaf.palette().color(QPalette::Highlight), GlimmetTheme::dark().teal());
    EXPECT_EQ(leaf.locale().language(), QLocale::English);

    // Scheme, language and desktop are all flipped on the same root, so a value left over from the
    // first call would show.
    glimmetAppearance(root, AppearanceScheme::light, "zh-Hans", SystemColorScheme::dark, false);
    EXPECT_EQ(glimmetTheme(leaf), GlimmetTheme::light());
    EXPECT_EQ(leaf.palette().color(QPalette::WindowText), GlimmetTheme::light().ink());
    EXPECT_EQ(leaf.locale().language(), QLocale::Chinese);
}

// Members are built in this order and destroyed in reverse: the monitor needs the fake desktop and
// the chrome needs the scheduler, so neither pair may be swapped. GoogleTest makes a new fixture
// for each test, so write counts start from zero.
class GlimmetAppearanceBindingTest : public ::testing::Test {
  protected:
    FakeSystemAppearance system{SystemColorScheme::light};
    SystemAppearanceMonitor monitor{system};
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    VirtualScheduler scheduler;
    GlimmetWindowChrome chrome{scheduler};
};

TEST_F(GlimmetAppearanceBindingTest, SystemSchemeFollowsTheDesktopWhileTheWindowShows) {
    AppearanceState state("en", AppearanceScheme::system);
    QWidget window;
    QLabel child(&window);
    const GlimmetAppearanceBinding binding(window, state, monitor, defaults, &chrome);
    window.show();
    EXPECT_FALSE(binding.theme().isDark());

    int changes = 0;
    // Connected after construction, so the theme set up by the constructor is not counted.
    QObject::connect(&binding, &GlimmetAppearanceBinding::themeChanged, [&] { ++changes; });
    system.setColorScheme(SystemColorScheme::dark);
    EXPECT_TRUE(binding.theme().isDark());
    EXPECT_EQ(glimmetTheme(child), GlimmetTheme::dark());
    EXPECT_EQ(changes, 1);

    // The posted work is run before the window's background colour is read.
    scheduler.runPosted();
    EXPECT_EQ(window.palette().color(QPalette::Window), GlimmetTheme::dark().canvasWindowColor());

    system.setReduceMotion(true);
    EXPECT_TRUE(glimmetReduceMotion(child));
    EXPECT_EQ(changes, 1);  // the theme itself did not change
}

TEST_F(GlimmetAppearanceBindingTest, AnExplicitSchemeIgnoresTheDesktop) {
    AppearanceState state("en", AppearanceScheme::dark);
    QWidget window;
    const GlimmetAppearanceBinding binding(window, state, monitor, defaults);
    EXPECT_TRUE(binding.theme().isDark());  // dark although the desktop is light
    // The desktop ends on light again, which the switch to `system` further down relies on.
    system.setColorScheme(SystemColorScheme::dark);
    system.setColorScheme(SystemColorScheme::light);
    EXPECT_TRUE(binding.theme().isDark());

    state.sync("en", AppearanceScheme::light);
    EXPECT_FALSE(binding.theme().isDark());
    // Following the desktop again keeps the theme light, because the desktop was left on light.
    state.sync("en", AppearanceScheme::system);
    EXPECT_FALSE(binding.theme().isDark());
}

TEST_F(GlimmetAppearanceBindingTest, StoresEachNewLanguageOnce) {
    AppearanceState state("en", AppearanceScheme::system);
    QWidget window;
    const GlimmetAppearanceBinding binding(window, state, monitor, defaults);
    system.setColorScheme(SystemColorScheme::dark);  // a rebuild with the same language
    // A single write covers both building the binding and the desktop change.
    EXPECT_EQ(defaults->writeCount(), 1);
    state.sync("zh-Hans", AppearanceScheme::system);
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "zh-Hans");
    EXPECT_EQ(defaults->writeCount(), 2);

    state.sync("", AppearanceScheme::system);
    EXPECT_EQ(defaults->string(glimmetLanguageDefaultsKey), "zh-Hans");
    EXPECT_EQ(defaults->writeCount(), 2);
}

TEST_F(GlimmetAppearanceBindingTest, APopoverGetsTheThemeButNoChrome) {
    AppearanceState state("en", AppearanceScheme::dark);
    QWidget popover;
    // Taken before the binding exists, to prove later that the background role was left alone
    // while the text role turned to the dark ink.
    const QColor before = popover.palette().color(QPalette::Window);
    const GlimmetAppearanceBinding binding(popover, state, monitor, defaults, nullptr);
    EXPECT_EQ(glimmetTheme(popover), GlimmetTheme::dark());
    EXPECT_EQ(popover.palette().color(QPalette::WindowText), GlimmetTheme::dark().ink());
    // The fixture's chrome is not handed over here, so nothing may be waiting in its scheduler.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.runPosted();
    EXPECT_EQ(popover.palette().color(QPalette::Window), before);
    EXPECT_FALSE(popover.autoFillBackground());
}

}  // namespace
}  // namespace glimmet
