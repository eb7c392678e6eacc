/*
 * Builds the colour set of a capsule skin for a light or dark system appearance, and supplies
 * accents that ignore the skin. `of` starts from a default value, sets the skin's own colours in
 * the switch, then derives label, divider and ask-AI tint from darkToned and the label. The query
 * methods choose from the finished value by arrow side, button kind or hover, so they suit only a
 * value made by `of`.
 */
#include "app/panels/CapsuleSkinColors.h"

namespace glimmet {
namespace {

QColor skinRgb(int r, int g, int b, double opacity = 1.0) {
    QColor color(r, g, b);
    // Opacity is a fraction from 0 to 1, not a 0 to 255 alpha.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor skinWhite(double opacity) {
    return skinRgb(255, 255, 255, opacity);
}

// These may be initialised at run time, so no static initialiser in another file should call code
// here that reads them.
const QColor skinAqua = skinRgb(92, 240, 224);
const QColor skinDeepTeal = skinRgb(14, 123, 115);
const QColor skinBrightTeal = skinRgb(38, 184, 171);

}  // namespace

QColor CapsuleSkinColors::arrowFill(bool pointsUp) const {
    return pointsUp ? arrowFillUp_ : arrowFillDown_;
}

SystemColorScheme CapsuleSkinColors::spinnerAppearance(bool onPrimaryButton) const {
    // `||` binds tighter than `?:`, so a primary button gets the dark-appearance spinner even on a
    // light-toned skin.
    return darkToned || onPrimaryButton ? SystemColorScheme::dark : SystemColorScheme::light;
}

CapsuleAIMarkColors CapsuleSkinColors::aiMark(bool onPrimaryButton, bool hovered) const {
    // The primary button is tested first because its mark is white in every skin; it also ignores
    // `hovered`.
    if (onPrimaryButton) {
        return {skinWhite(1), {skinWhite(0.24), skinWhite(0.14)}, skinWhite(0.36)};
    }
    if (darkToned) {
        return {skinAqua,
                {skinRgb(92, 240, 224, hovered ? 0.24 : 0.16), skinRgb(38, 184, 171, hovered ? 0.14 : 0.08)},
                skinRgb(92, 240, 224, hovered ? 0.65 : 0.45)};
    }
    return {skinDeepTeal,
            {skinRgb(38, 184, 171, hovered ? 0.22 : 0.14), skinRgb(14, 123, 115, hovered ? 0.12 : 0.07)},
            skinRgb(14, 123, 115, hovered ? 0.48 : 0.34)};
}

CapsuleSkinColors CapsuleSkinColors::of(ResolvedCapsuleSkin skin, SystemColorScheme colorScheme) {
    // Within the switch only liquid glass reads this; the other two skins use the same literals in
    // both appearances.
    const bool dark = colorScheme == SystemColorScheme::dark;
    CapsuleSkinColors colors;
    colors.skin = skin;
    colors.darkToned = isDarkToned(skin, colorScheme);
    // Without a default case, a compiler that checks enum switches can point out a skin that has
    // no colours yet.
    switch (skin) {
        case ResolvedCapsuleSkin::deepNavy: {
            const QColor top = skinRgb(23, 68, 87);
            const QColor bottom = skinRgb(16, 48, 62);
            colors.material = CapsuleBodyMaterial::opaque;
            colors.bodyFill = {top, bottom};
            colors.innerHighlightOpacity = 0.18;
            colors.border = {skinRgb(92, 240, 224, 0.24), skinRgb(92, 240, 224, 0.24)};
            colors.shadow = {skinRgb(14, 42, 56, 0.34), 9, QPointF(0, 3)};
            // An arrow pointing up sits on the bar's top edge and so takes the first gradient
            // stop; swapping the two would show a seam where arrow and body meet.
            colors.arrowFillUp_ = top;
            colors.arrowFillDown_ = bottom;
            colors.arrowOutline = skinRgb(92, 240, 224, 0.24);
            colors.hoverFill = skinRgb(38, 184, 171, 0.22);
            break;
        }
        case ResolvedCapsuleSkin::porcelainLight:
            colors.material = CapsuleBodyMaterial::thin;
            // Equal stops make a flat fill, which is why both arrow fills below can be that same
            // white.
            colors.bodyFill = {skinWhite(0.95), skinWhite(0.95)};
            colors.innerHighlightOpacity = 0.8;
            colors.border = {skinRgb(213, 228, 225), skinRgb(213, 228, 225)};
            colors.shadow = {skinRgb(18, 55, 71, 0.15), 8, QPointF(0, 2.5)};
            colors.arrowFillUp_ = skinWhite(0.95);
            colors.arrowFillDown_ = skinWhite(0.95);
            colors.arrowOutline = skinRgb(213, 228, 225);
            colors.hoverFill = skinRgb(38, 184, 171, 0.16);
            break;
        case ResolvedCapsuleSkin::liquidGlass:
            colors.material = CapsuleBodyMaterial::ultraThin;
            // The one skin that sets this; the others keep the member's default of false and run
            // top to bottom.
            colors.bodyFillIsDiagonal = true;
            colors.bodyFill = dark ? CapsuleGradient{skinWhite(0.16), skinRgb(92, 240, 224, 0.10)}
                                   : CapsuleGradient{skinWhite(0.74), skinRgb(227, 246, 243, 0.58)};
            colors.innerHighlightOpacity = dark ? 0.32 : 0.9;
            colors.border = dark ? CapsuleGradient{skinWhite(0.42), skinRgb(92, 240, 224, 0.22)}
                                 : CapsuleGradient{skinWhite(0.88), skinWhite(0.46)};
            colors.shadow = {skinRgb(18, 55, 71, dark ? 0.32 : 0.17), 9, QPointF(0, 3)};
            // One flat colour serves both arrow directions. In dark it is far denser than the
            // body, 0.84 against stops of 0.16 and 0.10.
            colors.arrowFillUp_ = dark ? skinRgb(32, 60, 70, 0.84) : skinRgb(238, 250, 248, 0.88);
            colors.arrowFillDown_ = colors.arrowFillUp_;
            colors.arrowOutline = skinWhite(dark ? 0.36 : 0.84);
            colors.hoverFill = skinRgb(38, 184, 171, dark ? 0.24 : 0.18);
            break;
    }
    colors.label = colors.darkToned ? skinRgb(240, 250, 249) : skinRgb(18, 55, 71);
    // Reads the label's channels, so it must follow the label: a dark-toned skin gives 240, 250,
    // 249 at 0.16.
    colors.divider = skinRgb(colors.label.red(), colors.label.green(), colors.label.blue(), 0.16);
    colors.askAITint = colors.darkToned ? skinAqua : skinDeepTeal;
    return colors;
}

namespace CapsuleAccents {

QColor primaryTeal(bool hovered) {
    return hovered ? skinRgb(32, 167, 155) : skinBrightTeal;
}
QColor confirmingFill(bool hovered) {
    return hovered ? skinRgb(207, 58, 64) : skinRgb(229, 72, 77);
}
QColor failedFill() {
    // The same red as failureRed at low opacity, so that a title in failureRed stands out on it;
    // change the two together.
    return skinRgb(229, 72, 77, 0.16);
}
QColor failureRed() {
    return skinRgb(229, 72, 77);
}
QColor successMark(bool onPrimaryButton) {
    // skinBrightTeal is also the idle fill of a primary button, where a teal mark would vanish, so
    // white replaces it there.
    return onPrimaryButton ? skinWhite(1) : skinBrightTeal;
}
QColor onPrimary() {
    return skinWhite(1);
}
QColor tooltipFill() {
    return skinRgb(18, 55, 71, 0.95);
}
QColor tooltipBorder() {
    return skinRgb(92, 240, 224, 0.22);
}
CapsuleShadow tooltipShadow() {
    return {skinRgb(0, 0, 0, 0.18), 5, QPointF(0, 2)};
}
QColor tooltipText() {
    return skinRgb(232, 246, 245);
}
QColor modifierChipText() {
    return skinRgb(126, 242, 230);
}
QColor modifierChipFill() {
    return skinRgb(38, 184, 171, 0.24);
}
QColor swatchRing(bool onPrimaryButton) {
    return skinWhite(onPrimaryButton ? 0.88 : 0.55);
}
CapsuleShadow swatchShadow() {
    return {skinRgb(0, 0, 0, 0.22), 1.5, QPointF(0, 0.5)};
}

}  // namespace CapsuleAccents

}  // namespace glimmet
