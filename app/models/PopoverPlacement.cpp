/*
 * Picks an anchor, places the popover beside it, then clamps the position to the available area.
 */
#include "app/models/PopoverPlacement.h"

#include <algorithm>

namespace glimmet {

QPoint popoverOrigin(const std::optional<QRect>& trayIconRect, QPoint pointer, QSize popoverSize,
                     const QRect& availableArea) {
    const QRect anchor =
        trayIconRect && trayIconRect->isValid() ? *trayIconRect : QRect(pointer, QSize(1, 1));
    // An anchor centred exactly on the middle counts as lower half.
    const bool upperHalf =
        anchor.top() + anchor.height() / 2 < availableArea.top() + availableArea.height() / 2;
    int x = anchor.left() + anchor.width() / 2 - popoverSize.width() / 2;
    // QRect::bottom() is top + height - 1, hence the 1: an icon at top 0 with height 24 puts the
    // popover at 23 + 1 + 6 = 30.
    int y = upperHalf ? anchor.bottom() + 1 + popoverGap : anchor.top() - popoverGap - popoverSize.height();
    // Kept inside; a popover larger than the area keeps its top-left corner visible.
    x = std::max(availableArea.left(), std::min(x, availableArea.right() + 1 - popoverSize.width()));
    y = std::max(availableArea.top(), std::min(y, availableArea.bottom() + 1 - popoverSize.height()));
    return {x, y};
}

}  // namespace glimmet
