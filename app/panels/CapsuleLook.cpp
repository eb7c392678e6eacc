/*
 * Turns the shared size and colour tables into layout constants and gradient brushes. Constructing
 * a CapsuleLook picks the metrics and resolves the skin for the colour scheme; its methods then
 * build brushes for the rectangle they are given.
 */
#include "app/panels/CapsuleLook.h"

#include <QLinearGradient>
#include <array>

namespace glimmet {
namespace {

CapsuleLook::Metrics lookMetrics(CapsuleSize size) {
    CapsuleLook::Metrics m;
    // Fills the inherited part in one assignment; the AI mark's fields are added one by one.
    static_cast<CapsuleSizeMetrics&>(m) = CapsuleSizeMetrics::of(size);
    const CapsuleAIMarkMetrics ai = CapsuleAIMarkMetrics::of(size);
    m.pillPadding = ai.pillPadding;
    m.sparkleSize = ai.sparkleSize;
    m.aiTextSize = ai.textSize;
    m.pillHeight = ai.pillHeight;
    return m;
}

// The end points are in the painter's coordinates, so a brush suits only the rectangle it was made
// for.
QLinearGradient lookGradient(const QPointF& from, const QPointF& to, const CapsuleGradient& stops) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, stops.start);
    gradient.setColorAt(1, stops.end);
    return gradient;
}

}  // namespace

const CapsuleLook::Metrics& CapsuleLook::metrics(CapsuleSize size) {
    // Built once and kept until the program ends, which lets each CapsuleLook hold a reference
    // into it. The entries must stay in the order of the enum's values, which index them.
    static const std::array<Metrics, 3> table{lookMetrics(CapsuleSize::compact),
                                              lookMetrics(CapsuleSize::standard),
                                              lookMetrics(CapsuleSize::large)};
    return table[static_cast<std::size_t>(size)];
}

CapsuleLook::CapsuleLook(CapsuleSize size, CapsuleSkin skin, bool darkAppearance)
    : m(metrics(size)),
      scheme(darkAppearance ? SystemColorScheme::dark : SystemColorScheme::light),
      colors(CapsuleSkinColors::of(resolveCapsuleSkin(skin, scheme), scheme)) {}

QBrush CapsuleLook::bodyFill(const QRectF& rect) const {
    // X11 has no blur behind a window: the materials' covering colours are drawn alone.
    return lookGradient(rect.topLeft(), colors.bodyFillIsDiagonal ? rect.bottomRight() : rect.bottomLeft(),
                        colors.bodyFill);
}

QBrush CapsuleLook::innerHighlight(const QRectF& rect) const {
    QColor top(255, 255, 255);
    top.setAlphaF(static_cast<float>(colors.innerHighlightOpacity));
    // Fades out at half height: in a rectangle 40 high starting at 0, everything from y = 20 down
    // is transparent.
    return lookGradient(rect.topLeft(), QPointF(rect.left(), rect.center().y()),
                        {top, QColor(255, 255, 255, 0)});
}

QBrush CapsuleLook::border(const QRectF& rect) const {
    return lookGradient(rect.topLeft(), rect.bottomLeft(), colors.border);
}

CapsuleLook::Shadow CapsuleLook::shadow() const {
    return {colors.shadow.color, colors.shadow.radius, colors.shadow.offset.y()};
}

QBrush CapsuleLook::aiPill(const QRectF& rect, bool primary, bool hovered) const {
    return lookGradient(rect.topLeft(), rect.bottomRight(), colors.aiMark(primary, hovered).pill);
}

}  // namespace glimmet
