#pragma once

#include <QColor>
#include <QPixmap>
#include <cstddef>
#include <string_view>

#include "app/ui/SymbolIcons.h"

namespace glimmet {

// The palette's symbols drawn once per name, weight, size, colour and pixel ratio: every keystroke
// repaints the rows in view, and drawing an SVG each time costs more than the whole ranking.
// Main thread only.
QPixmap paletteSymbol(std::string_view name, SymbolWeight weight, double size, const QColor& color,
                      double devicePixelRatio);
// How many symbols were drawn afresh so far.
std::size_t paletteSymbolsDrawn();

}  // namespace glimmet
