#pragma once

#include <QColor>
#include <QRectF>
#include <string_view>

class QPainter;

namespace glimmet {

// Draws a named symbol into `rect` (a square of the symbol's size).
void paintCapsuleSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
                        bool bold);

}  // namespace glimmet
