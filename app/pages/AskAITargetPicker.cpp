/*
 * Draws the combo box as usual and then the chevron over it, since the base painting would
 * otherwise cover it; a new colour asks for a repaint.
 */
#include "app/pages/AskAITargetPicker.h"

#include <QPainter>

#include "app/ui/ComboBoxChevron.h"

namespace glimmet {

void AskAITargetPicker::setChevronColor(QColor color) {
    chevron_ = color;
    update();
}

void AskAITargetPicker::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    paintComboBoxChevron(painter, *this, chevron_);
}

}  // namespace glimmet
