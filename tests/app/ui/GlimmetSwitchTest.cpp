/*
 * Clicks and sets a switch, then checks its state, its spoken value and where its knob is drawn.
 * The spoken value depends on the language in the process-wide user defaults, so the first test
 * installs a store in memory and takes it away at the end.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/SystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

// The knob sits at the trailing end when on: its white centre is there.
bool knobAtTrailingEnd(GlimmetSwitch& control) {
    // Both ends are looked at, so a knob still on its way, or a track that is white throughout,
    // does not pass as on.
    const QImage pixels = testing_support::renderedPixels(control);
    return pixels.pixelColor(24, 9) == QColor(Qt::white) && pixels.pixelColor(9, 9) != QColor(Qt::white);
}

TEST(GlimmetSwitchTest, AClickFlipsItAndItsAccessibilityValue) {
    setStandardUserDefaults(std::make_shared<MemoryUserDefaults>());
    standardUserDefaults()->setString(glimmetLanguageDefaultsKey, "en");
    GlimmetSwitch control(false);
    bool reported = false;
    QObject::connect(&control, &QAbstractButton::toggled, [&](bool on) { reported = on; });
    EXPECT_EQ(control.accessibilityValue(), QStringLiteral("Off"));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(17, 9));
    EXPECT_TRUE(control.isOn());
    EXPECT_TRUE(reported);
    EXPECT_EQ(control.accessibilityValue(), QStringLiteral("On"));
    EXPECT_EQ(control.accessibleDescription(), QStringLiteral("On"));
    standardUserDefaults()->setString(glimmetLanguageDefaultsKey, "zh-Hans");
    // The same control answers in the new language, so the text must be looked up on each call and
    // not kept from construction.
    EXPECT_EQ(control.accessibilityValue(), QStringLiteral("开启"));
    // The store is shared by the whole process, so it must not stay behind for later tests. The
    // checks above are non-fatal, so this line is reached even when one fails.
    setStandardUserDefaults(nullptr);
}

TEST(GlimmetSwitchTest, ReduceMotionSwitchesAtOnceOtherwiseItSlides) {
    QWidget window;
    GlimmetSwitch control(false, &window);
    window.show();
    control.setOn(true);
    EXPECT_TRUE(control.isAnimating());
    // No time has been given to the animation, so the knob cannot have arrived yet.
    EXPECT_FALSE(knobAtTrailingEnd(control));

    glimmetAppearance(window, AppearanceScheme::light, "en", SystemColorScheme::light, true);
    // The slide begun above is still unfinished, and this call has to end it.
    control.setOn(false);
    EXPECT_FALSE(control.isAnimating());
    control.setOn(true);
    EXPECT_FALSE(control.isAnimating());
    EXPECT_TRUE(knobAtTrailingEnd(control));
}

TEST(GlimmetSwitchTest, DisabledIsDrawnAt045) {
    GlimmetSwitch control(true);
    const QColor enabledKnob = testing_support::renderedPixels(control).pixelColor(24, 9);
    EXPECT_EQ(enabledKnob.alpha(), 255);
    control.setEnabled(false);
    const QColor disabledKnob = testing_support::renderedPixels(control).pixelColor(24, 9);
    EXPECT_NEAR(disabledKnob.alpha(), 0.45 * 255, 2);
    // A disabled switch ignores the click, so it stays on.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(17, 9));
    EXPECT_TRUE(control.isOn());
}

}  // namespace
}  // namespace glimmet
