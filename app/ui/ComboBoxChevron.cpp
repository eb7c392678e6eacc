/*
 * Renders the symbol at the box's device pixel ratio but positions it by its device-independent
 * size, so the offsets stay in logical pixels on high-density screens.
 */
#include "app/ui/ComboBoxChevron.h"

#include <QPainter>
#include <QWidget>

#include "app/ui/SymbolIcons.h"

namespace glimmet {

void paintComboBoxChevron(QPainter& painter, const QWidget& box, const QColor& color) {
    const QPixmap arrow =
        SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 9, color, box.devicePixelRatioF());
    const QSizeF size = arrow.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.width() - 9 - size.width(), (box.height() - size.height()) / 2), arrow);
}

}  // namespace glimmet
