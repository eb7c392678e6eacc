/*
 * Works out where a capsule goes beside an anchor rectangle, and where its arrow points. The
 * screen is chosen first, then the side above or below, then the position is kept within the inset
 * visible area, and last the arrow is shifted back towards the anchor's centre. Here y grows
 * upwards, and a frame's y is its bottom edge.
 */
#include "app/panels/CapsulePlacement.h"

#include <algorithm>
#include <cmath>

namespace glimmet {
namespace {

bool placementFrameContains(const SelectionRect& frame, double x, double y) {
    // The right and top edges are excluded, so a point on the border of two adjoining screens
    // belongs to one of them.
    return x >= frame.x && x < frame.maxX() && y >= frame.y && y < frame.maxY();
}

bool placementFramesIntersect(const SelectionRect& a, const SelectionRect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

}  // namespace

// Tries the screen holding the anchor's centre, then the first one the anchor overlaps, then the
// main screen if its index is in range, then the first in the list. With no screens at all the
// fixed fallback is returned.
SelectionRect CapsulePlacement::visibleFrameFor(const SelectionRect& anchorRect,
                                                const std::vector<ScreenGeometry>& screens,
                                                std::optional<std::size_t> mainScreenIndex) {
    const double cx = anchorRect.midX();
    const double cy = anchorRect.midY();
    for (const ScreenGeometry& screen : screens) {
        if (placementFrameContains(screen.frame, cx, cy)) {
            return screen.visibleFrame;
        }
    }
    // A flat or thin selection still counts as one point thick.
    const SelectionRect thick{anchorRect.x, anchorRect.y, std::max(anchorRect.width, 1.0),
                              std::max(anchorRect.height, 1.0)};
    for (const ScreenGeometry& screen : screens) {
        if (placementFramesIntersect(screen.frame, thick)) {
            return screen.visibleFrame;
        }
    }
    if (mainScreenIndex && *mainScreenIndex < screens.size()) {
        return screens[*mainScreenIndex].visibleFrame;
    }
    return screens.empty() ? fallbackVisibleFrame : screens.front().visibleFrame;
}

CapsulePlacement CapsulePlacement::compute(double width, double height, const SelectionRect& anchorRect,
                                           CapsulePosition preferredPosition,
                                           const std::vector<ScreenGeometry>& screens,
                                           std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect screen = visibleFrameFor(anchorRect, screens, mainScreenIndex);
    const double minX = screen.x + screenInset;
    const double maxX = screen.maxX() - screenInset;
    const double minY = screen.y + screenInset;
    const double maxY = screen.maxY() - screenInset;

    const double cx = anchorRect.midX();
    const double top = anchorRect.maxY();
    const double bottom = anchorRect.y;
    const double aboveY = top + anchorGap;
    // The capsule's height is taken off as well, because y is its bottom edge: an anchor bottom at
    // 500, a height of 40 and a gap of 8 give 452.
    const double belowY = bottom - height - anchorGap;
    const bool fitsAbove = top + anchorGap + height <= maxY;
    const bool fitsBelow = bottom - height - anchorGap >= minY;

    bool placeAbove = false;
    bool fits = true;
    if (preferredPosition == CapsulePosition::below) {
        if (fitsBelow) {
            placeAbove = false;
        } else if (fitsAbove) {
            placeAbove = true;
        } else {
            fits = false;
            // Neither side fits, so the roomier one wins. On a tie the preferred side is kept:
            // below here, above in the other branch.
            placeAbove = (maxY - top) > (bottom - minY);
        }
    } else {
        if (fitsAbove) {
            placeAbove = true;
        } else if (fitsBelow) {
            placeAbove = false;
        } else {
            fits = false;
            placeAbove = !((bottom - minY) > (maxY - top));
        }
    }
    double y = placeAbove ? aboveY : belowY;
    if (!fits) {
        // Pushes the capsule back inside, even if it then covers the anchor. One taller than the
        // area is held at minY and sticks out at the top.
        y = std::min(std::max(minY, maxY - height), std::max(y, minY));
    }
    // Centred on the anchor, then limited. With minX 10, maxX 1000, width 300 and cx 950, the
    // wanted 800 becomes 700.
    const double x = std::min(std::max(minX, maxX - width), std::max(cx - width / 2, minX));

    // How far the arrow may move from the middle before it reaches the rounded ends. It cannot be
    // negative, which keeps the clamp's bounds in order.
    const double travel =
        std::max(0.0, std::max(width - arrowWidthReserve, minimumArrowTravelBase) / 2 - arrowEdgeMargin);
    // Positive means right of the capsule's centre. In the example above the centre is 850, so the
    // arrow moves by 100, or by travel if that is less.
    const double offset = std::clamp(cx - (x + width / 2), -travel, travel);

    // std::round rounds halves away from zero.
    return {{std::round(x), std::round(y), width, height},
            placeAbove ? CapsuleArrowDirection::down : CapsuleArrowDirection::up,
            offset};
}

}  // namespace glimmet
