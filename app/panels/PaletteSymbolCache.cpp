/*
 * Answers symbol requests from a map and renders through SymbolIcons on a miss, counting each
 * render. The map and the counter are unguarded statics.
 */
#include "app/panels/PaletteSymbolCache.h"

#include <map>
#include <string>
#include <tuple>

namespace glimmet {

namespace {

std::size_t symbolsDrawn = 0;

}  // namespace

QPixmap paletteSymbol(std::string_view name, SymbolWeight weight, double size, const QColor& color,
                      double devicePixelRatio) {
    using Key = std::tuple<std::string, SymbolWeight, double, QRgb, double>;
    static std::map<Key, QPixmap> cache;
    // Names come from the program's own items, so the cache stays small; bounded all the same.
    constexpr std::size_t limit = 512;
    // The key owns a copy of the name, since the view's bytes need not outlive the call.
    Key key{std::string(name), weight, size, color.rgba(), devicePixelRatio};
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    if (cache.size() >= limit) {
        // Everything goes at once, with no order of use kept. Pixmaps already handed out stay
        // valid, because QPixmap shares its data by reference count.
        cache.clear();
    }
    QPixmap pixmap = SymbolIcons::pixmap(name, weight, size, color, devicePixelRatio);
    ++symbolsDrawn;
    cache.emplace(std::move(key), pixmap);
    return pixmap;
}

std::size_t paletteSymbolsDrawn() {
    return symbolsDrawn;
}

}  // namespace glimmet
