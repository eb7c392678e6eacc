#include "app/panels/CapsuleSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace glimmet {
namespace {

QPainterPath symbolStar(const QPointF& c, double r) {
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    return p;
}

}  // namespace

void paintCapsuleSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
                        bool bold) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = rect.width();
    const double w = std::max(1.0, s * (bold ? 0.13 : 0.1));
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF r = rect.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
    const QPointF c = rect.center();
    if (name == "checkmark") {
        QPainterPath p;
        p.moveTo(r.left(), c.y());
        p.lineTo(r.left() + r.width() * 0.38, r.bottom() - r.height() * 0.12);
        p.lineTo(r.right(), r.top() + r.height() * 0.12);
        painter.drawPath(p);
    } else if (name == "xmark.circle.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap));
        const double k = r.width() * 0.2;
        painter.drawLine(QPointF(c.x() - k, c.y() - k), QPointF(c.x() + k, c.y() + k));
        painter.drawLine(QPointF(c.x() + k, c.y() - k), QPointF(c.x() - k, c.y() + k));
    } else if (name == "exclamationmark.triangle.fill") {
        QPainterPath p;
        p.moveTo(c.x(), r.top());
        p.lineTo(r.right(), r.bottom());
        p.lineTo(r.left(), r.bottom());
        p.closeSubpath();
        painter.setPen(QPen(color, w * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(p);
        painter.setPen(QPen(QColor(229, 72, 77), w, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x(), r.top() + r.height() * 0.38),
                         QPointF(c.x(), r.top() + r.height() * 0.66));
        painter.drawPoint(QPointF(c.x(), r.top() + r.height() * 0.84));
    } else if (name == "ellipsis") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double d = w * 1.3;
        for (const double dx : {-r.width() * 0.36, 0.0, r.width() * 0.36}) {
            painter.drawEllipse(QPointF(c.x() + dx, c.y()), d / 2 + 0.3, d / 2 + 0.3);
        }
    } else if (name == "chevron.left") {
        QPainterPath p;
        p.moveTo(c.x() + r.width() * 0.18, r.top());
        p.lineTo(c.x() - r.width() * 0.22, c.y());
        p.lineTo(c.x() + r.width() * 0.18, r.bottom());
        painter.drawPath(p);
    } else if (name == "sparkles" || name == "sparkle") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        if (name == "sparkle") {
            painter.drawPath(symbolStar(c, r.width() / 2));
        } else {
            painter.drawPath(
                symbolStar(QPointF(c.x() - r.width() * 0.12, c.y() + r.height() * 0.1), r.width() * 0.38));
            painter.drawPath(symbolStar(QPointF(r.right() - r.width() * 0.14, r.top() + r.height() * 0.16),
                                        r.width() * 0.18));
        }
    } else if (name == "magnifyingglass") {
        const QRectF lens(r.left(), r.top(), r.width() * 0.68, r.height() * 0.68);
        painter.drawEllipse(lens);
        painter.drawLine(QPointF(lens.right() - w * 0.6, lens.bottom() - w * 0.6), r.bottomRight());
    } else if (name == "doc.on.doc" || name == "doc.on.clipboard") {
        painter.drawRoundedRect(
            QRectF(r.left() + r.width() * 0.3, r.top(), r.width() * 0.7, r.height() * 0.75), w, w);
        painter.drawRoundedRect(
            QRectF(r.left(), r.top() + r.height() * 0.25, r.width() * 0.7, r.height() * 0.75), w, w);
    } else {
        // Any other symbol: a neutral rounded square, never an empty space.
        painter.drawRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), r.width() * 0.25, r.width() * 0.25);
        painter.drawLine(QPointF(r.left() + r.width() * 0.3, c.y()),
                         QPointF(r.right() - r.width() * 0.3, c.y()));
    }
    painter.restore();
}

}  // namespace glimmet
