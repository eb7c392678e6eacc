/*
 * Holds small stateless helpers for drawing and input: a font sized in logical pixels, the mapping
 * of keyboard modifiers, a filled capsule shape and one frame of a spinner.
 */
#include "app/panels/CapsulePaintSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace glimmet {

QFont capsuleFont(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Dividing by the screen's own density cancels Qt's scaling: 12 at 96 dpi becomes 9 points,
    // which draws 12 pixels high. Without a screen, 96 is assumed.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    // The tables' points are logical pixels.
    font.setPointSizeF(points * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

ActionModifierState actionModifierState(Qt::KeyboardModifiers modifiers) {
    return ActionModifierState::fromKeys(
        modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::AltModifier),
        modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::MetaModifier));
}

void fillCapsuleShape(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    // Half the shorter side rounds the ends fully, whichever way the shape lies.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

void paintCapsuleSpinner(QPainter& painter, const QRectF& rect, double phase, bool darkAppearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double outer = rect.width() / 2;
    const QColor base = darkAppearance ? QColor(255, 255, 255) : QColor(0, 0, 0);
    constexpr int spokes = 8;
    // The remainder brings phase 1 back to spoke 0; phase 0.5 gives spoke 4.
    const int lead = static_cast<int>(std::floor(phase * spokes)) % spokes;
    for (int i = 0; i < spokes; ++i) {
        const double angle = 2 * M_PI * i / spokes - M_PI / 2;
        QColor color = base;
        // Counts how many steps ago the lead passed this spoke. With the lead at 4, spoke 3 has
        // age 1 and opacity 0.76, while spoke 5 has age 7 and 0.22. Spoke 0 points up and the
        // order is clockwise, as y grows downwards.
        const int age = (lead - i + spokes) % spokes;
        color.setAlphaF(static_cast<float>(0.85 - 0.09 * age));
        painter.setPen(QPen(color, std::max(1.0, outer * 0.22), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(
            QPointF(c.x() + std::cos(angle) * outer * 0.45, c.y() + std::sin(angle) * outer * 0.45),
            QPointF(c.x() + std::cos(angle) * outer * 0.95, c.y() + std::sin(angle) * outer * 0.95));
    }
    painter.restore();
}

}  // namespace glimmet
