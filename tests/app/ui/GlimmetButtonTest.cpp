/*
 * Judges buttons from outside, by sampling pixels of a rendered button and by comparing size hints
 * and label colours. A button is resized to its size hint before it is rendered, because the
 * sampling point depends on its height. Buttons with no appearance applied are expected in the
 * light theme; the destructive test applies one to their parent window instead.
 */
#include <gtest/gtest.h>

#include "app/platform/SystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/SymbolIcons.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

// Just inside the capsule's leading end, left of the label.
QColor fillPixel(GlimmetButton& button) {
    // Half the height serves as x too, which is the centre of the rounded end: a button 30 high is
    // sampled at (15, 15).
    return testing_support::renderedPixels(button).pixelColor(button.height() / 2, button.height() / 2);
}

TEST(GlimmetButtonTest, PressedPrimaryFillIsAt084) {
    GlimmetButton button(QStringLiteral("Save"), GlimmetButtonStyle::primary);
    button.resize(button.sizeHint());
    const QColor idle = fillPixel(button);
    // rgb() leaves the alpha out, so colour and opacity are checked separately.
    EXPECT_EQ(idle.rgb(), GlimmetTheme::light().teal().rgb());
    EXPECT_EQ(idle.alpha(), 255);
    button.setDown(true);
    const QColor pressed = fillPixel(button);
    EXPECT_EQ(pressed.rgb(), GlimmetTheme::light().teal().rgb());
    // 0.84 * 255 is 214.2, so an alpha of 213, 214 or 215 passes.
    EXPECT_NEAR(pressed.alpha(), 0.84 * 255, 1.5);
}

TEST(GlimmetButtonTest, DisabledIsDrawnAt045) {
    for (const GlimmetButtonStyle style : allCases<GlimmetButtonStyle>()) {
        GlimmetButton button(QStringLiteral("Save"), style, true);
        button.resize(button.sizeHint());
        // The enabled alpha is measured rather than taken as 255, since a style's fill may itself
        // be translucent. An opaque fill would have to drop to about 115.
        const int enabledAlpha = fillPixel(button).alpha();
        button.setEnabled(false);
        EXPECT_NEAR(fillPixel(button).alpha(), enabledAlpha * 0.45, 2) << rawValue(style);
    }
}

TEST(GlimmetButtonTest, DestructiveButtonsUseDangerInBothSchemes) {
    for (const AppearanceScheme scheme : {AppearanceScheme::light, AppearanceScheme::dark}) {
        QWidget window;
        // The buttons are declared after their parent window and so are destroyed first; otherwise
        // the window would try to delete objects that live on the stack.
        GlimmetButton primary(QStringLiteral("Delete"), GlimmetButtonStyle::primary, false, &window);
        GlimmetButton quiet(QStringLiteral("Delete"), GlimmetButtonStyle::quiet, false, &window);
        primary.setDestructive(true);
        quiet.setDestructive(true);
        // Applied after the buttons exist and are marked destructive, so they must pick up the
        // danger colour of the new theme rather than keep an earlier one.
        const GlimmetTheme theme = glimmetAppearance(window, scheme, "en", SystemColorScheme::light, false);
        primary.resize(primary.sizeHint());
        EXPECT_EQ(fillPixel(primary).rgb(), theme.danger().rgb()) << rawValue(scheme);
        EXPECT_EQ(primary.labelColor(), QColor(Qt::white));
        EXPECT_EQ(quiet.labelColor(), theme.danger()) << rawValue(scheme);

        // Created after the appearance was applied, this button must find the theme through its
        // parent as well.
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

TEST(GlimmetButtonTest, AnIconLeadsTheTitleAndIsDrawn) {
    const QColor red(255, 0, 0);
    GlimmetButton plain(QStringLiteral("New"), GlimmetButtonStyle::quiet, true);
    GlimmetButton withIcon(QStringLiteral("New"), GlimmetButtonStyle::quiet, true);
    withIcon.setIcon(SymbolIcons::icon("plus", SymbolWeight::bold, 11, red));
    EXPECT_EQ(withIcon.sizeHint().height(), plain.sizeHint().height());
    // The icon is 11 wide, so the title has to move over by at least that much, while the height
    // stays the same.
    EXPECT_GE(withIcon.sizeHint().width(), plain.sizeHint().width() + 11);
    GlimmetButton iconOnly(QString(), GlimmetButtonStyle::quiet, true);
    iconOnly.setIcon(SymbolIcons::icon("trash", SymbolWeight::medium, 11.5, red));
    // Without a title the button is at least as wide as it is tall, yet narrower than one with a
    // title.
    EXPECT_GE(iconOnly.sizeHint().width(), iconOnly.sizeHint().height());
    EXPECT_LT(iconOnly.sizeHint().width(), plain.sizeHint().width());
    for (GlimmetButton* button : {&withIcon, &iconOnly}) {
        button->resize(button->sizeHint());
        const QImage pixels = testing_support::renderedPixels(*button);
        int reddish = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor c = pixels.pixelColor(x, y);
                // The limits are loose so that softened edge pixels of the red icon count too,
                // while white or grey ones fail on green.
                reddish += (c.red() > 180 && c.green() < 120 && c.alpha() > 100) ? 1 : 0;
            }
        }
        EXPECT_GT(reddish, 4);
    }
}

}  // namespace
}  // namespace glimmet
