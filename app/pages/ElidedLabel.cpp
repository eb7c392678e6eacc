/*
 * Stores the full text and shortens it afresh at each paint, so a wider label shows more without
 * being told. The tooltip holds the full text.
 */
#include "app/pages/ElidedLabel.h"

#include <QPainter>

namespace glimmet {

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)), mode_(mode) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(text_);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setToolTip(text_);
    // The size hint depends on the text, so the layout must ask again; the repaint is needed even
    // when the size stays the same.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, mode_, width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Lets a layout squeeze the label down to 24, or less for a short text: an advance of 15 gives
    // 16.
    return {std::min(sizeHint().width(), 24), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace glimmet
