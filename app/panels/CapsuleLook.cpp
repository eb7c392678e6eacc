#include "app/panels/CapsuleLook.h"

#include <array>

namespace glimmet {
namespace {

QColor lookRgb(int r, int g, int b, double alpha = 1) {
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor lookWhite(double alpha) {
    return lookRgb(255, 255, 255, alpha);
}

const QColor lookMint = QColor(92, 240, 224);
const QColor lookTeal = QColor(38, 184, 171);
const QColor lookDeepTeal = QColor(14, 123, 115);

QColor lookWith(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// compact, standard, large
constexpr std::array<CapsuleLook::Metrics, 3> metricsTable{{
    {11.5, 11, 12.5, 8.5, 6, 26, 23, 4.5, 4, 8, 4.5, 3, 13, 11, 4.5, 7.5, 9, 15.5},
    {12.5, 12, 13.5, 11, 7.5, 30, 27, 6, 5, 9.5, 6, 4, 15, 12.5, 5, 8.5, 10, 17},
    {13.5, 13.5, 15, 13.5, 9, 34, 31, 7.5, 6, 11, 7, 5, 17, 14, 5.5, 9.5, 11, 19},
}};

}  // namespace

const CapsuleLook::Metrics& CapsuleLook::metrics(CapsuleSize size) {
    return metricsTable[static_cast<std::size_t>(size)];
}

CapsuleLook::Skin CapsuleLook::resolve(CapsuleSkin skin, bool darkAppearance) {
    switch (skin) {
        case CapsuleSkin::deepNavy:
            return Skin::deepNavy;
        case CapsuleSkin::porcelainLight:
            return Skin::porcelainLight;
        case CapsuleSkin::liquidGlass:
            return Skin::liquidGlass;
        case CapsuleSkin::autoFollowSystem:
            return darkAppearance ? Skin::deepNavy : Skin::porcelainLight;
        case CapsuleSkin::autoHighContrast:
            return darkAppearance ? Skin::porcelainLight : Skin::deepNavy;
    }
    return Skin::deepNavy;
}

CapsuleLook::CapsuleLook(CapsuleSize size, CapsuleSkin skin, bool darkAppearance)
    : size(size), skin(resolve(skin, darkAppearance)), dark(darkAppearance), m(metrics(size)) {}

QBrush CapsuleLook::bodyFill(const QRectF& rect) const {
    switch (skin) {
        case Skin::deepNavy: {
            QLinearGradient g(rect.topLeft(), rect.bottomLeft());
            g.setColorAt(0, lookRgb(23, 68, 87));
            g.setColorAt(1, lookRgb(16, 48, 62));
            return g;
        }
        case Skin::porcelainLight:
            // The thin material has no blur on X11: its covering colour is drawn alone.
            return lookWhite(0.95);
        case Skin::liquidGlass: {
            QLinearGradient g(rect.topLeft(), rect.bottomRight());
            g.setColorAt(0, dark ? lookWhite(0.16) : lookWhite(0.74));
            g.setColorAt(1, dark ? lookWith(lookMint, 0.10) : lookRgb(227, 246, 243, 0.58));
            return g;
        }
    }
    return {};
}

QBrush CapsuleLook::innerHighlight(const QRectF& rect) const {
    const double top = skin == Skin::deepNavy         ? 0.18
                       : skin == Skin::porcelainLight ? 0.8
                                                      : (dark ? 0.32 : 0.9);
    QLinearGradient g(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
    g.setColorAt(0, lookWhite(top));
    g.setColorAt(1, lookWhite(0));
    return g;
}

QBrush CapsuleLook::border(const QRectF& rect) const {
    switch (skin) {
        case Skin::deepNavy:
            return lookWith(lookMint, 0.24);
        case Skin::porcelainLight:
            return lookRgb(213, 228, 225);
        case Skin::liquidGlass: {
            QLinearGradient g(rect.topLeft(), rect.bottomLeft());
            g.setColorAt(0, dark ? lookWhite(0.42) : lookWhite(0.88));
            g.setColorAt(1, dark ? lookWith(lookMint, 0.22) : lookWhite(0.46));
            return g;
        }
    }
    return {};
}

CapsuleLook::Shadow CapsuleLook::shadow() const {
    switch (skin) {
        case Skin::deepNavy:
            return {lookRgb(14, 42, 56, 0.34), 9, 3};
        case Skin::porcelainLight:
            return {lookRgb(18, 55, 71, 0.15), 8, 2.5};
        case Skin::liquidGlass:
            return {lookRgb(18, 55, 71, dark ? 0.32 : 0.17), 9, 3};
    }
    return {};
}

QColor CapsuleLook::arrowFill(bool pointsUp) const {
    switch (skin) {
        case Skin::deepNavy:
            // The end of the body's gradient the arrow touches.
            return pointsUp ? lookRgb(23, 68, 87) : lookRgb(16, 48, 62);
        case Skin::porcelainLight:
            return lookWhite(0.95);
        case Skin::liquidGlass:
            return dark ? lookRgb(32, 60, 70, 0.84) : lookRgb(238, 250, 248, 0.88);
    }
    return {};
}

QColor CapsuleLook::arrowOutline() const {
    switch (skin) {
        case Skin::deepNavy:
            return lookWith(lookMint, 0.24);
        case Skin::porcelainLight:
            return lookRgb(213, 228, 225);
        case Skin::liquidGlass:
            return lookWhite(dark ? 0.36 : 0.84);
    }
    return {};
}

QColor CapsuleLook::label() const {
    return darkToned() ? lookRgb(240, 250, 249) : lookRgb(18, 55, 71);
}

QColor CapsuleLook::divider() const {
    return lookWith(label(), 0.16);
}

QColor CapsuleLook::askAITint() const {
    return darkToned() ? lookMint : lookDeepTeal;
}

QColor CapsuleLook::hoverFill() const {
    switch (skin) {
        case Skin::deepNavy:
            return lookWith(lookTeal, 0.22);
        case Skin::porcelainLight:
            return lookWith(lookTeal, 0.16);
        case Skin::liquidGlass:
            return lookWith(lookTeal, dark ? 0.24 : 0.18);
    }
    return {};
}

QColor CapsuleLook::aiGlyph(bool primary) const {
    if (primary) {
        return Qt::white;
    }
    return darkToned() ? lookMint : lookDeepTeal;
}

QBrush CapsuleLook::aiPill(const QRectF& rect, bool primary, bool hovered) const {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    if (primary) {
        g.setColorAt(0, lookWhite(0.24));
        g.setColorAt(1, lookWhite(0.14));
    } else if (darkToned()) {
        g.setColorAt(0, lookWith(lookMint, hovered ? 0.24 : 0.16));
        g.setColorAt(1, lookWith(lookTeal, hovered ? 0.14 : 0.08));
    } else {
        g.setColorAt(0, lookWith(lookTeal, hovered ? 0.22 : 0.14));
        g.setColorAt(1, lookWith(lookDeepTeal, hovered ? 0.12 : 0.07));
    }
    return g;
}

QColor CapsuleLook::aiPillBorder(bool primary, bool hovered) const {
    if (primary) {
        return lookWhite(0.36);
    }
    return darkToned() ? lookWith(lookMint, hovered ? 0.65 : 0.45)
                       : lookWith(lookDeepTeal, hovered ? 0.48 : 0.34);
}

QColor CapsuleLook::primaryTeal(bool hovered) {
    return hovered ? lookRgb(32, 167, 155) : lookTeal;
}
QColor CapsuleLook::confirmingFill(bool hovered) {
    return hovered ? lookRgb(207, 58, 64) : lookRgb(229, 72, 77);
}
QColor CapsuleLook::failedFill() {
    return lookRgb(229, 72, 77, 0.16);
}
QColor CapsuleLook::failureRed() {
    return lookRgb(229, 72, 77);
}
QColor CapsuleLook::successMark(bool primary) {
    return primary ? QColor(Qt::white) : lookTeal;
}
QColor CapsuleLook::tooltipFill() {
    return lookRgb(18, 55, 71, 0.95);
}
QColor CapsuleLook::tooltipBorder() {
    return lookWith(lookMint, 0.22);
}
QColor CapsuleLook::tooltipText() {
    return lookRgb(232, 246, 245);
}
QColor CapsuleLook::chipText() {
    return lookRgb(126, 242, 230);
}
QColor CapsuleLook::chipFill() {
    return lookWith(lookTeal, 0.24);
}
QColor CapsuleLook::swatchRing(bool primary) {
    return lookWhite(primary ? 0.88 : 0.55);
}

}  // namespace glimmet
