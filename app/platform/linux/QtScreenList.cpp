/*
 * Reads Qt's screens anew at each call and hands out the full and the available rectangle of each,
 * both flipped against the primary screen's height. The primary screen is moved to the front of
 * the list, and mainScreenIndex() relies on that order when it answers 0.
 */
#include "app/platform/linux/QtScreenList.h"

#include <QGuiApplication>
#include <QScreen>

namespace glimmet {
namespace {

SelectionRect screenListRect(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

}  // namespace

std::vector<ScreenGeometry> QtScreenList::screens() const {
    const double height = primaryScreenHeight();
    std::vector<ScreenGeometry> result;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen first, the others in Qt's order.
    std::stable_partition(screens.begin(), screens.end(),
                          [](const QScreen* screen) { return screen == QGuiApplication::primaryScreen(); });
    // Each screen is flipped with the primary's height, not its own, so that all rectangles share
    // one coordinate space.
    for (const QScreen* screen : screens) {
        result.push_back({flippedRect(screenListRect(screen->geometry()), height),
                          flippedRect(screenListRect(screen->availableGeometry()), height)});
    }
    return result;
}

std::optional<std::size_t> QtScreenList::mainScreenIndex() const {
    if (QGuiApplication::primaryScreen() == nullptr) {
        return std::nullopt;
    }
    return 0;
}

double QtScreenList::primaryScreenHeight() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    // The same height the capture path converts with, so selections and panels agree.
    return primary->geometry().height();
}

}  // namespace glimmet
