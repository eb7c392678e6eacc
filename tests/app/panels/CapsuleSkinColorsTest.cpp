/*
 * Checks which colours and shadows each resolved skin yields under each system colour scheme. The
 * tests ask CapsuleSkinColors::of for a value and compare its parts, looping over all cases of an
 * enum where a rule must hold for every skin or scheme. The accents come from CapsuleAccents
 * instead, which takes neither skin nor scheme.
 */
#include <gtest/gtest.h>

#include "app/panels/CapsuleSkinColors.h"

namespace glimmet {
namespace {

TEST(CapsuleSkinColorsTest, DeepNavyArrowTakesTheGradientEndItTouches) {
    // The same two gradient ends are expected under both schemes, so this skin must ignore the
    // scheme.
    for (const SystemColorScheme scheme : allCases<SystemColorScheme>()) {
        const auto colors = CapsuleSkinColors::of(ResolvedCapsuleSkin::deepNavy, scheme);
        EXPECT_EQ(colors.arrowFill(true), colors.bodyFill.start);  // below the selection, pointing up
        EXPECT_EQ(colors.arrowFill(false), colors.bodyFill.end);
        EXPECT_EQ(colors.bodyFill.start, QColor(23, 68, 87));
        EXPECT_EQ(colors.bodyFill.end, QColor(16, 48, 62));
    }
}

TEST(CapsuleSkinColorsTest, OnlyPorcelainHasTheSmallerShadow) {
    for (const ResolvedCapsuleSkin skin : allCases<ResolvedCapsuleSkin>()) {
        for (const SystemColorScheme scheme : allCases<SystemColorScheme>()) {
            const CapsuleShadow shadow = CapsuleSkinColors::of(skin, scheme).shadow;
            // A skin added to the enum falls under the common shadow, radius 9 and offset 3,
            // unless this condition is widened.
            const bool porcelain = skin == ResolvedCapsuleSkin::porcelainLight;
            EXPECT_EQ(shadow.radius, porcelain ? 8 : 9) << rawValue(skin);
            EXPECT_EQ(shadow.offset, QPointF(0, porcelain ? 2.5 : 3)) << rawValue(skin);
        }
    }
}

TEST(CapsuleSkinColorsTest, ContentColoursFollowTheToneNotTheSkinName) {
    const QColor lightLabel(240, 250, 249);
    const QColor darkLabel(18, 55, 71);
    struct Case {
        ResolvedCapsuleSkin skin;
        SystemColorScheme scheme;
        QColor label;
        QColor askAITint;
        SystemColorScheme spinner;
    };
    // Deep navy under a light scheme still gets light content and porcelain under a dark one still
    // gets dark content; liquid glass alone appears twice, because its content flips with the
    // scheme.
    const Case cases[] = {
        {ResolvedCapsuleSkin::deepNavy, SystemColorScheme::light, lightLabel, QColor(92, 240, 224),
         SystemColorScheme::dark},
        {ResolvedCapsuleSkin::liquidGlass, SystemColorScheme::dark, lightLabel, QColor(92, 240, 224),
         SystemColorScheme::dark},
        {ResolvedCapsuleSkin::liquidGlass, SystemColorScheme::light, darkLabel, QColor(14, 123, 115),
         SystemColorScheme::light},
        {ResolvedCapsuleSkin::porcelainLight, SystemColorScheme::dark, darkLabel, QColor(14, 123, 115),
         SystemColorScheme::light},
    };
    for (const Case& c : cases) {
        const auto colors = CapsuleSkinColors::of(c.skin, c.scheme);
        EXPECT_EQ(colors.label, c.label) << rawValue(c.skin) << " " << rawValue(c.scheme);
        EXPECT_EQ(colors.askAITint, c.askAITint) << rawValue(c.skin);
        // QColor::rgb() reports full opacity whatever the alpha, so this compares the hue alone;
        // the divider is the label's colour made faint.
        EXPECT_EQ(colors.divider.rgb(), c.label.rgb());
        // Alpha is stored in integer steps, so 0.16 may come back slightly off: in 8 bits it would
        // be 41/255, about 0.161.
        EXPECT_NEAR(colors.divider.alphaF(), 0.16, 0.005);
        EXPECT_EQ(colors.spinnerAppearance(false), c.spinner) << rawValue(c.skin);
        EXPECT_EQ(colors.spinnerAppearance(true), SystemColorScheme::dark);  // on the teal fill
    }
}

TEST(CapsuleSkinColorsTest, AIMarkBrightensOnHoverExceptOnPrimaryButtons) {
    const auto colors = CapsuleSkinColors::of(ResolvedCapsuleSkin::porcelainLight, SystemColorScheme::light);
    // The first argument says whether the button is primary, the second whether it is hovered.
    // Brighter here means more opaque, in the border and at the start of the pill's gradient.
    EXPECT_GT(colors.aiMark(false, true).border.alphaF(), colors.aiMark(false, false).border.alphaF());
    EXPECT_GT(colors.aiMark(false, true).pill.start.alphaF(),
              colors.aiMark(false, false).pill.start.alphaF());
    EXPECT_EQ(colors.aiMark(true, true).border, colors.aiMark(true, false).border);
    EXPECT_EQ(colors.aiMark(true, false).glyph, QColor(Qt::white));
}

TEST(CapsuleSkinColorsTest, AccentsDependOnlyOnHoverAndPlace) {
    EXPECT_EQ(CapsuleAccents::primaryTeal(false), QColor(38, 184, 171));
    EXPECT_EQ(CapsuleAccents::primaryTeal(true), QColor(32, 167, 155));
    EXPECT_EQ(CapsuleAccents::confirmingFill(true), QColor(207, 58, 64));
    // The alpha is left out of this comparison: the fill may be translucent and still pass, as
    // long as its red is the failure red.
    EXPECT_EQ(CapsuleAccents::failedFill().rgb(), CapsuleAccents::failureRed().rgb());
    EXPECT_EQ(CapsuleAccents::successMark(true), QColor(Qt::white));
    EXPECT_EQ(CapsuleAccents::successMark(false), QColor(38, 184, 171));
}

}  // namespace
}  // namespace glimmet
