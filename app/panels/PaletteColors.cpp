/*
 * Builds the two fixed colour sets, one for dark and one for light. Both are filled by position,
 * in the order PaletteColors declares its members, so moving a field there shifts colours between
 * roles without a compile error.
 */
#include "app/panels/PaletteColors.h"

namespace glimmet {

namespace {

QColor paletteRGB(int red, int green, int blue, double opacity = 1) {
    QColor color(red, green, blue);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

PaletteColors PaletteColors::forAppearance(bool dark) {
    if (dark) {
        // The last colour, the panel material, is left at full opacity in both sets, because the
        // tint drawn over it lets 3 percent through.
        return {
            paletteRGB(38, 184, 171),        paletteRGB(236, 246, 246),     paletteRGB(147, 172, 180),
            paletteRGB(17, 31, 38, 0.97),    paletteRGB(92, 240, 224, 0.3), paletteRGB(255, 255, 255, 0.08),
            paletteRGB(255, 255, 255, 0.06), paletteRGB(0, 0, 0, 0.5),      paletteRGB(24, 28, 31)};
    }
    return {paletteRGB(38, 184, 171),        paletteRGB(18, 55, 71),         paletteRGB(92, 114, 120),
            paletteRGB(255, 255, 255, 0.97), paletteRGB(38, 184, 171, 0.55), paletteRGB(18, 55, 71, 0.08),
            paletteRGB(237, 245, 243),       paletteRGB(0, 0, 0, 0.2),       paletteRGB(242, 244, 244)};
}

}  // namespace glimmet
