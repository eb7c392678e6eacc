#pragma once

#include <QColor>
#include <QRectF>
#include <string_view>

#include "app/ui/SymbolIcons.h"

class QPainter;

namespace glimmet {

// Draws a named symbol into `rect` (a square of the symbol's size), at the painter's pixel ratio.
void paintCapsuleSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
                        SymbolWeight weight);

}  // namespace glimmet
