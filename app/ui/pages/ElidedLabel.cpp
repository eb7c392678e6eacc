/*
 * Draws one line of text, cut with an ellipsis to the widget's current width, while the tooltip
 * keeps the whole string.
 */
#include "app/ui/pages/ElidedLabel.h"

#include <QPainter>

namespace glimmet {

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)), mode_(mode) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(text_);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, mode_, width());
}

// Measures the uncut text, so the ellipsis appears once a layout grants less than this.
QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// Lets a layout squeeze the label down to 24 pixels, or less when the text itself is narrower.
QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(sizeHint().width(), 24), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace glimmet
