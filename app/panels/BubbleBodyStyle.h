#pragma once

#include <QColor>

namespace glimmet::BubbleBodyStyle {

// An sRGB colour from 0–255 components at an opacity.
inline QColor rgb(int red, int green, int blue, double opacity = 1.0) {
    QColor color(red, green, blue);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

inline QColor white(double opacity = 1.0) {
    return rgb(255, 255, 255, opacity);
}
// The system's label colours as the bubble bodies use them.
inline QColor primaryLabel(bool isDark, double opacity = 1.0) {
    return isDark ? white(0.85 * opacity) : rgb(0, 0, 0, 0.85 * opacity);
}
inline QColor secondaryLabel(bool isDark) {
    return isDark ? white(0.55) : rgb(0, 0, 0, 0.5);
}

// The navy ink of light surfaces and the teal of copied states and highlights.
inline QColor navyInk() {
    return rgb(18, 55, 71);
}
inline QColor highlightTeal() {
    return rgb(38, 184, 171);
}
// The red of a copy the clipboard refused.
inline QColor errorInk(bool isDark) {
    return isDark ? rgb(255, 105, 97) : rgb(196, 43, 28);
}

}  // namespace glimmet::BubbleBodyStyle
