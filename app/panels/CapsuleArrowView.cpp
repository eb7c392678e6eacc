/*
 * Paints a small triangular pointer with a softened tip. setArrowFrame places the widget and keeps
 * the arrow's frame in local coordinates, setLook chooses direction and colours, and paintEvent
 * builds a fill and an outline path from that state.
 */
#include "app/panels/CapsuleArrowView.h"

#include <QPainter>
#include <QPainterPath>

namespace glimmet {

CapsuleArrowView::CapsuleArrowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CapsuleArrowView::setLook(CapsuleArrowDirection direction, CapsuleSkin skin, bool darkAppearance) {
    if (direction == direction_ && skin == skin_ && darkAppearance == dark_) {
        return;
    }
    direction_ = direction;
    skin_ = skin;
    dark_ = darkAppearance;
    update();
}

void CapsuleArrowView::setArrowFrame(const QRectF& frame) {
    // Grown by a point and rounded outwards so the outline is not clipped. A frame from 10.3 to
    // 22.3 gives a widget from 9 to 24, and the local frame starts at 1.3, keeping the fraction.
    const QRect outer = frame.adjusted(-1, -1, 1, 1).toAlignedRect();
    setGeometry(outer);
    const QRectF local = frame.translated(-outer.topLeft());
    if (local != frame_) {
        frame_ = local;
        update();
    }
}

// The curve's control point lies 0.4 beyond the edge, but the curve only comes within 0.2 of it:
// 0.8 / 4 - 0.4 / 2 + 0.8 / 4 = 0.2.
QPainterPath CapsuleArrowView::fillPath(const QRectF& f, CapsuleArrowDirection direction) {
    QPainterPath p;
    const double midX = f.center().x();
    if (direction == CapsuleArrowDirection::up) {
        p.moveTo(f.left(), f.bottom());
        p.lineTo(f.right(), f.bottom());
        p.lineTo(midX + 1.2, f.top() + 0.8);
        p.quadTo(QPointF(midX, f.top() - 0.4), QPointF(midX - 1.2, f.top() + 0.8));
    } else {
        p.moveTo(f.left(), f.top());
        p.lineTo(f.right(), f.top());
        p.lineTo(midX + 1.2, f.bottom() - 0.8);
        p.quadTo(QPointF(midX, f.bottom() + 0.4), QPointF(midX - 1.2, f.bottom() - 0.8));
    }
    p.closeSubpath();
    return p;
}

// Left open along the base, so no line is drawn between the arrow and the capsule.
QPainterPath CapsuleArrowView::outlinePath(const QRectF& f, CapsuleArrowDirection direction) {
    QPainterPath p;
    const double midX = f.center().x();
    if (direction == CapsuleArrowDirection::up) {
        p.moveTo(f.left() + 0.5, f.bottom() - 0.5);
        p.lineTo(midX - 1.2, f.top() + 0.8);
        p.quadTo(QPointF(midX, f.top() - 0.4), QPointF(midX + 1.2, f.top() + 0.8));
        p.lineTo(f.right() - 0.5, f.bottom() - 0.5);
    } else {
        p.moveTo(f.left() + 0.5, f.top() + 0.5);
        p.lineTo(midX - 1.2, f.bottom() - 0.8);
        p.quadTo(QPointF(midX, f.bottom() + 0.4), QPointF(midX + 1.2, f.bottom() - 0.8));
        p.lineTo(f.right() - 0.5, f.top() + 0.5);
    }
    return p;
}

void CapsuleArrowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CapsuleLook look(CapsuleSize::standard, skin_, dark_);
    const QRectF frame = frame_;
    painter.fillPath(fillPath(frame, direction_), look.arrowFill(direction_ == CapsuleArrowDirection::up));
    QPen pen(look.arrowOutline(), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    // Stroked after the fill, which would otherwise cover the inner half of the line.
    painter.strokePath(outlinePath(frame, direction_), pen);
}

}  // namespace glimmet
