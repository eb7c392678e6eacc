/*
 * Draws a named symbol through a process-wide pixmap cache, keyed by name, weight, width, colour
 * and pixel ratio; a miss renders and stores it first.
 */
#include "app/panels/CapsuleSymbol.h"

#include <QPaintDevice>
#include <QPainter>
#include <map>
#include <string>
#include <tuple>

namespace glimmet {

void paintCapsuleSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
                        SymbolWeight weight) {
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Hovering repaints a button many times; its symbols are rendered from SVG once.
    using Key = std::tuple<std::string, SymbolWeight, double, QRgb, double>;
    static std::map<Key, QPixmap> rendered;
    const Key key{std::string(name), weight, rect.width(), color.rgba(), ratio};
    auto it = rendered.find(key);
    if (it == rendered.end()) {
        // Tested before inserting, so the map never holds more than 513 entries. Clearing is
        // harmless to `it`, which is reassigned below.
        if (rendered.size() > 512) {
            rendered.clear();
        }
        it = rendered.emplace(key, SymbolIcons::pixmap(name, weight, rect.width(), color, ratio)).first;
    }
    // The source rectangle counts device pixels, so the whole pixmap fills `rect` at any ratio.
    painter.drawPixmap(rect, it->second, QRectF(QPointF(0, 0), QSizeF(it->second.size())));
}

}  // namespace glimmet
