/*
 * Tests a sidebar row that reports clicks but changes state only when its caller says so. Colours
 * are sampled from a rendered pill near its right end, and animation is expected unless reduce
 * motion has been applied to the parent window.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/platform/SystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetSidebarTogglePill.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

TEST(GlimmetSidebarTogglePillTest, AClickReportsAndTheStateWaitsForTheCaller) {
    int clicks = 0;
    GlimmetSidebarTogglePill pill(QStringLiteral("Pause"), false, [&] { ++clicks; });
    pill.resize(180, GlimmetSidebarTogglePill::height);
    // The middle of a row 180 wide and 29 high.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(90, 14));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(pill.isOn());
    pill.setOn(true);
    EXPECT_TRUE(pill.isOn());
    EXPECT_EQ(pill.height, 29);
}

TEST(GlimmetSidebarTogglePillTest, DisabledIsDrawnAt045) {
    GlimmetSidebarTogglePill pill(QStringLiteral("Pause"), true, {});
    pill.resize(180, GlimmetSidebarTogglePill::height);
    // Right of the title the row shows only its fill, the tint.
    const QPoint fillPoint(170, 14);
    const QColor enabled = testing_support::renderedPixels(pill).pixelColor(fillPoint);
    EXPECT_EQ(enabled.alpha(), 255);
    EXPECT_EQ(enabled.rgb(), GlimmetTheme::light().tint().rgb());
    pill.setEnabled(false);
    // 0.45 * 255 is 114.75, so alphas from 113 to 116 pass.
    EXPECT_NEAR(testing_support::renderedPixels(pill).pixelColor(fillPoint).alpha(), 0.45 * 255, 2);
}

TEST(GlimmetSidebarTogglePillTest, ReduceMotionChangesStateWithoutAnimation) {
    QWidget window;
    GlimmetSidebarTogglePill pill(QStringLiteral("Pause"), false, {}, &window);
    pill.resize(180, GlimmetSidebarTogglePill::height);
    window.show();
    pill.setOn(true);
    EXPECT_TRUE(pill.isAnimating());

    // Applied while the first change is still animating, so the next setOn must also stop that
    // animation.
    glimmetAppearance(window, AppearanceScheme::dark, "en", SystemColorScheme::light, true);
    pill.setOn(false);
    EXPECT_FALSE(pill.isAnimating());
    // The off fill of the dark theme has to be there in full at once; a blend with the tint would
    // mean the change was still under way.
    EXPECT_EQ(testing_support::renderedPixels(pill).pixelColor(170, 14).rgb(),
              GlimmetTheme::dark().surfaceSubtle().rgb());
}

}  // namespace
}  // namespace glimmet
