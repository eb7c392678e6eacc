/*
 * Fills a widget of fixed height with its colour; setting the colour it already has returns early
 * and schedules no repaint.
 */
#include "app/ui/FilledLine.h"

#include <QPainter>

namespace glimmet {

FilledLine::FilledLine(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedHeight(1);
}

void FilledLine::setColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void FilledLine::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), color_);
}

}  // namespace glimmet
