#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace glimmet {

// Where the tray popover's top-left corner goes: beside the tray icon's rectangle (below an icon
// in the upper half of the screen, above one in the lower half, centred on it), or beside the
// pointer when the tray tells no rectangle; always inside the screen's available area.
QPoint popoverOrigin(const std::optional<QRect>& trayIconRect, QPoint pointer, QSize popoverSize,
                     const QRect& availableArea);

inline constexpr int popoverGap = 6;

}  // namespace glimmet
