#include "app/pages/PlaygroundStylePicker.h"

#include <QPainter>

#include "app/ui/SymbolIcons.h"

namespace glimmet {

PlaygroundStylePicker::PlaygroundStylePicker(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

void PlaygroundStylePicker::setChevronColor(const QColor& color) {
    chevron_ = color;
    update();
}

void PlaygroundStylePicker::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const QPixmap arrow =
        SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 9, chevron_, devicePixelRatioF());
    const QSizeF size = arrow.deviceIndependentSize();
    painter.drawPixmap(QPointF(width() - 9 - size.width(), (height() - size.height()) / 2), arrow);
}

}  // namespace glimmet
