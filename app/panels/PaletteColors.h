#pragma once

#include <QColor>

namespace glimmet {

// The command palette's fixed colours for one appearance; it follows neither the theme nor the
// capsule's skins.
struct PaletteColors {
    QColor tealAccent;
    QColor inkStrong;
    QColor mutedInk;
    QColor panelTint;
    QColor panelBorder;
    QColor divider;
    QColor keycapFill;
    QColor panelShadow;
    // Stands in for the blurred material under the tint, which X11 cannot draw: it keeps the
    // panel opaque, so no text of the window below shows through.
    QColor panelMaterial;

    static PaletteColors forAppearance(bool dark);
};

}  // namespace glimmet
