/*
 * Lets the stock combo box paint itself, then lays a chevron over it in the colour its owner
 * supplies.
 */
#include "app/pages/PlaygroundStylePicker.h"

#include <QPainter>

#include "app/ui/ComboBoxChevron.h"

namespace glimmet {

PlaygroundStylePicker::PlaygroundStylePicker(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

// The colour is read only while painting, so a repaint must be requested.
void PlaygroundStylePicker::setChevronColor(const QColor& color) {
    chevron_ = color;
    update();
}

// The base class goes first, or its background would cover the chevron.
void PlaygroundStylePicker::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    paintComboBoxChevron(painter, *this, chevron_);
}

}  // namespace glimmet
