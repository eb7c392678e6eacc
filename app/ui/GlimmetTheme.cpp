/*
 * Supplies the interface colours as pairs for a light and a dark appearance. A colour method
 * builds both values through themeRgb() and lets pick() return the one matching the flag fixed at
 * construction; the success, danger and warning colours skip pick() and stay the same in both.
 * Gradients are composed from these colours and keep the stops they were given, so a change of
 * appearance needs a new theme object and a new gradient.
 */
#include "app/ui/GlimmetTheme.h"

namespace glimmet {
namespace {

// Channels run from 0 to 255 and opacity from 0 to 1, opaque by default.
QColor themeRgb(int r, int g, int b, double opacity = 1.0) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

QColor GlimmetTheme::canvas() const {
    return pick(themeRgb(244, 248, 247), themeRgb(15, 25, 31));
}
QColor GlimmetTheme::sidebar() const {
    return pick(themeRgb(231, 241, 239), themeRgb(18, 31, 38));
}
QColor GlimmetTheme::surface() const {
    return pick(themeRgb(255, 255, 255), themeRgb(21, 34, 41));
}
QColor GlimmetTheme::surfaceSubtle() const {
    return pick(themeRgb(238, 245, 243), themeRgb(22, 37, 45));
}
QColor GlimmetTheme::tint() const {
    return pick(themeRgb(231, 246, 243), themeRgb(19, 45, 50));
}
QColor GlimmetTheme::activeNav() const {
    return pick(themeRgb(213, 235, 231), themeRgb(25, 59, 64));
}
QColor GlimmetTheme::ink() const {
    return pick(themeRgb(18, 33, 41), themeRgb(232, 240, 242));
}
QColor GlimmetTheme::inkStrong() const {
    return pick(themeRgb(18, 55, 71), themeRgb(255, 255, 255));
}
QColor GlimmetTheme::navy() const {
    return pick(themeRgb(18, 55, 71), themeRgb(212, 237, 240));
}
QColor GlimmetTheme::muted() const {
    // Darker than the palette's muted ink: secondary text keeps 4.5:1 on every light surface.
    return pick(themeRgb(84, 105, 111), themeRgb(147, 168, 176));
}
QColor GlimmetTheme::subtle() const {
    return pick(themeRgb(122, 144, 150), themeRgb(110, 133, 142));
}
QColor GlimmetTheme::teal() const {
    return pick(themeRgb(12, 122, 114), themeRgb(45, 196, 182));
}
QColor GlimmetTheme::tealInk() const {
    return pick(themeRgb(11, 92, 86), themeRgb(92, 240, 224));
}
QColor GlimmetTheme::tealBright() const {
    return pick(themeRgb(38, 184, 171), themeRgb(58, 212, 198));
}
QColor GlimmetTheme::tealSoft() const {
    return pick(themeRgb(38, 184, 171, 0.14), themeRgb(45, 196, 182, 0.16));
}
// The light line is opaque, while the dark one is translucent and takes on part of what lies
// beneath it.
QColor GlimmetTheme::line() const {
    return pick(themeRgb(213, 228, 225), themeRgb(200, 232, 236, 0.14));
}
QColor GlimmetTheme::lineSoft() const {
    return pick(themeRgb(18, 55, 71, 0.10), themeRgb(200, 232, 236, 0.10));
}
// Translucent in both appearances, so the result depends on the surface below: in light, over
// white, the red channel becomes 0.32 * 122 + 0.68 * 255, about 212.
QColor GlimmetTheme::switchTrackOff() const {
    return pick(themeRgb(122, 144, 150, 0.32), themeRgb(147, 168, 176, 0.28));
}
QColor GlimmetTheme::primaryButtonForeground() const {
    return pick(themeRgb(255, 255, 255), themeRgb(11, 30, 36));
}
QColor GlimmetTheme::success() const {
    return themeRgb(38, 184, 171);
}
QColor GlimmetTheme::danger() const {
    return themeRgb(229, 72, 77);
}
QColor GlimmetTheme::warning() const {
    return themeRgb(245, 158, 11);
}
QColor GlimmetTheme::warningInk() const {
    return pick(themeRgb(146, 64, 14), themeRgb(245, 158, 11));
}
QColor GlimmetTheme::shadowSm() const {
    return pick(themeRgb(18, 55, 71, 0.05), themeRgb(0, 0, 0, 0.30));
}
QColor GlimmetTheme::shadowMd() const {
    return pick(themeRgb(18, 55, 71, 0.10), themeRgb(0, 0, 0, 0.44));
}
QColor GlimmetTheme::heroBannerTop() const {
    return pick(themeRgb(235, 239, 243), themeRgb(33, 36, 41));
}
QColor GlimmetTheme::heroBannerBottom() const {
    return pick(themeRgb(220, 226, 232), themeRgb(43, 47, 55));
}

// Forces full alpha, so a window background stays opaque even if canvas() is given an opacity
// below 1; its present values are opaque already.
QColor GlimmetTheme::canvasWindowColor() const {
    QColor color = canvas();
    color.setAlpha(255);
    return color;
}

QLinearGradient GlimmetTheme::wordmarkGradient(const QRectF& rect) const {
    // Both points sit at the vertical centre, so the colour varies only with x and the height of
    // `rect` has no effect.
    QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    gradient.setColorAt(0, teal());
    gradient.setColorAt(1, pick(themeRgb(18, 55, 71), themeRgb(255, 255, 255)));
    return gradient;
}

QLinearGradient GlimmetTheme::heroBannerGradient(const QRectF& rect) const {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, heroBannerTop());
    gradient.setColorAt(1, heroBannerBottom());
    return gradient;
}

}  // namespace glimmet
