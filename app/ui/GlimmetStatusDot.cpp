/*
 * Paints a plain coloured circle, either as a widget of its own or, through the static paint(),
 * inside another control's painting. The widget's paintEvent() uses that same function, so both
 * look alike.
 */
#include "app/ui/GlimmetStatusDot.h"

#include <QPainter>
#include <cmath>

namespace glimmet {

GlimmetStatusDot::GlimmetStatusDot(QColor color, double size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size) {
    // A size of 6.5 gives a widget of 7 by 7, with the circle still 6.5 wide.
    setFixedSize(sizeHint());
    setAccessibleName(QString());
}

void GlimmetStatusDot::setColor(const QColor& color) {
    if (color_ != color) {
        color_ = color;
        update();
    }
}

QSize GlimmetStatusDot::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void GlimmetStatusDot::paint(QPainter& painter, QPointF center, double size, const QColor& color) {
    // Restores the caller's pen, brush and render hints afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(center, size / 2.0, size / 2.0);
    painter.restore();
}

void GlimmetStatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), size_, color_);
}

}  // namespace glimmet
