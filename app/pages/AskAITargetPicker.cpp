#include "app/pages/AskAITargetPicker.h"

#include <QPainter>

#include "app/ui/SymbolIcons.h"

namespace glimmet {

void AskAITargetPicker::setChevronColor(QColor color) {
    chevron_ = color;
    update();
}

void AskAITargetPicker::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    const QPixmap arrow =
        SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 9, chevron_, devicePixelRatioF());
    const QSizeF size = arrow.deviceIndependentSize();
    painter.drawPixmap(QPointF(width() - 9 - size.width(), (height() - size.height()) / 2), arrow);
}

}  // namespace glimmet
