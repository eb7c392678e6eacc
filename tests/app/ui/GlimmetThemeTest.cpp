/*
 * Measures the contrast of theme colours in both schemes and requires at least 4.5:1. Each text is
 * paired with each surface, apart from listed exceptions, and two special pairs follow: the
 * warning tag and the primary button. Translucent colours are first flattened onto what lies
 * beneath them, ending at the window's canvas colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/GlimmetTheme.h"
#include "tests/app/ui/Contrast.h"

namespace glimmet {
namespace {

using testing_support::composited;
using testing_support::contrastRatio;

// Pairs a getter of the theme with a name for failure messages, so that one table serves both
// schemes.
struct Token {
    const char* name;
    QColor (GlimmetTheme::*color)() const;
};

// Every text colour of the pages on every surface it is written on, in both schemes: 4.5:1 at least.
TEST(GlimmetThemeTest, EveryTextStandsOutFromEverySurfaceItIsWrittenOnInBothSchemes) {
    const std::vector<Token> surfaces = {
        {"canvas", &GlimmetTheme::canvas},   {"sidebar", &GlimmetTheme::sidebar},
        {"surface", &GlimmetTheme::surface}, {"surfaceSubtle", &GlimmetTheme::surfaceSubtle},
        {"tint", &GlimmetTheme::tint},       {"activeNav", &GlimmetTheme::activeNav},
    };
    struct Text {
        Token token;
        std::vector<const char*> except;  // surfaces it is never written on
    };
    // A new text colour belongs in this table, with an exception only for a surface it is never
    // written on; here teal skips activeNav.
    const std::vector<Text> texts = {
        {{"ink", &GlimmetTheme::ink}, {}},
        {{"inkStrong", &GlimmetTheme::inkStrong}, {}},
        {{"navy", &GlimmetTheme::navy}, {}},
        {{"muted", &GlimmetTheme::muted}, {}},
        {{"tealInk", &GlimmetTheme::tealInk}, {}},
        {{"teal", &GlimmetTheme::teal}, {"activeNav"}},
        {{"warningInk", &GlimmetTheme::warningInk}, {}},
    };
    for (const GlimmetTheme theme : {GlimmetTheme::light(), GlimmetTheme::dark()}) {
        const QColor canvas = theme.canvasWindowColor();
        for (const Text& text : texts) {
            for (const Token& surface : surfaces) {
                if (std::find_if(text.except.begin(), text.except.end(), [&](const char* name) {
                        // Compared as strings, because equal literals need not share an address.
                        return std::string(name) == surface.name;
                    }) != text.except.end()) {
                    continue;
                }
                // The surface is flattened before the text is laid over it. In the other order a
                // translucent ink would be mixed with the wrong ground, and the ratio would not be
                // the one seen on screen.
                const QColor ground = composited((theme.*surface.color)(), canvas);
                const QColor ink = composited((theme.*text.token.color)(), ground);
                EXPECT_GE(contrastRatio(ink, ground), 4.5)
                    << (theme.isDark() ? "dark " : "light ") << text.token.name << " on " << surface.name;
            }
        }
        // A warning's tag on its amber plate, on a card.
        QColor plate = theme.warning();
        // The theme's own alpha is replaced here, leaving the plate at 14 % over the card, which
        // itself lies over the canvas.
        plate.setAlphaF(0.14f);
        const QColor tagGround = composited(plate, composited(theme.surface(), canvas));
        EXPECT_GE(contrastRatio(theme.warningInk(), tagGround), 4.5)
            << (theme.isDark() ? "dark" : "light") << " warning tag";
        EXPECT_GE(contrastRatio(theme.primaryButtonForeground(), theme.teal()), 4.5)
            << (theme.isDark() ? "dark" : "light") << " primary button";
    }
}

}  // namespace
}  // namespace glimmet
