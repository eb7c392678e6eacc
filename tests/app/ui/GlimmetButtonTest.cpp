#include <gtest/gtest.h>

#include "app/platform/SystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

// Just inside the capsule's leading end, left of the label.
QColor fillPixel(GlimmetButton& button) {
    return testing_support::renderedPixels(button).pixelColor(button.height() / 2, button.height() / 2);
}

TEST(GlimmetButtonTest, PressedPrimaryFillIsAt084) {
    GlimmetButton button(QStringLiteral("Save"), GlimmetButtonStyle::primary);
    button.resize(button.sizeHint());
    const QColor idle = fillPixel(button);
    EXPECT_EQ(idle.rgb(), GlimmetTheme::light().teal().rgb());
    EXPECT_EQ(idle.alpha(), 255);
    button.setDown(true);
    const QColor pressed = fillPixel(button);
    EXPECT_EQ(pressed.rgb(), GlimmetTheme::light().teal().rgb());
    EXPECT_NEAR(pressed.alpha(), 0.84 * 255, 1.5);
}

TEST(GlimmetButtonTest, DisabledIsDrawnAt045) {
    for (const GlimmetButtonStyle style : allCases<GlimmetButtonStyle>()) {
        GlimmetButton button(QStringLiteral("Save"), style, true);
        button.resize(button.sizeHint());
        const int enabledAlpha = fillPixel(button).alpha();
        button.setEnabled(false);
        EXPECT_NEAR(fillPixel(button).alpha(), enabledAlpha * 0.45, 2) << rawValue(style);
    }
}

TEST(GlimmetButtonTest, DestructiveButtonsUseDangerInBothSchemes) {
    for (const AppearanceScheme scheme : {AppearanceScheme::light, AppearanceScheme::dark}) {
        QWidget window;
        GlimmetButton primary(QStringLiteral("Delete"), GlimmetButtonStyle::primary, false, &window);
        GlimmetButton quiet(QStringLiteral("Delete"), GlimmetButtonStyle::quiet, false, &window);
        primary.setDestructive(true);
        quiet.setDestructive(true);
        const GlimmetTheme theme = glimmetAppearance(window, scheme, "en", SystemColorScheme::light, false);
        primary.resize(primary.sizeHint());
        EXPECT_EQ(fillPixel(primary).rgb(), theme.danger().rgb()) << rawValue(scheme);
        EXPECT_EQ(primary.labelColor(), QColor(Qt::white));
        EXPECT_EQ(quiet.labelColor(), theme.danger()) << rawValue(scheme);

        GlimmetButton plain(QStringLiteral("Save"), GlimmetButtonStyle::quiet, false, &window);
        EXPECT_EQ(plain.labelColor(), theme.inkStrong());
    }
}

TEST(GlimmetButtonTest, CompactButtonsAreSmaller) {
    const GlimmetButton regular(QStringLiteral("Save"), GlimmetButtonStyle::quiet, false);
    const GlimmetButton compact(QStringLiteral("Save"), GlimmetButtonStyle::quiet, true);
    EXPECT_LT(compact.sizeHint().height(), regular.sizeHint().height());
    EXPECT_LT(compact.sizeHint().width(), regular.sizeHint().width());
}

}  // namespace
}  // namespace glimmet
