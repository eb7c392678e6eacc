/*
 * Works out a panel's frame beside an anchor, with y growing upwards, so a frame's y is its bottom
 * edge. The first placement picks a side by comparing the room below and above, tries again with
 * the capsule joined to the selection, and records the side, the anchor kept clear and the height
 * limit. Later resizes take that record with the current frame and do not choose a side again.
 * Nothing is stored between calls.
 */
#include "app/panels/BubblePlacement.h"

#include <algorithm>
#include <cmath>

#include "app/panels/CapsulePlacement.h"

namespace glimmet {
namespace {

// The side of `anchor` a panel that may reach `reach` goes to, and the room there.
struct BubbleSide {
    bool below = true;
    double room = 0;
};

// Below is tried first, even when above is roomier. With bounds from 10 to 890 and an anchor from
// 300 to 320, the room is 284 below and 564 above: a reach of 250 goes below, 400 goes above, and
// 600 fits neither and takes the larger, above. Room can be negative when the anchor lies near or
// past an edge.
BubbleSide sideFor(const SelectionRect& anchor, double reach, const SelectionRect& bounds) {
    const double roomBelow = anchor.y - BubblePlacement::anchorGap - bounds.y;
    const double roomAbove = bounds.maxY() - anchor.maxY() - BubblePlacement::anchorGap;
    if (reach <= roomBelow) {
        return {true, roomBelow};
    }
    if (reach <= roomAbove) {
        return {false, roomAbove};
    }
    return roomAbove > roomBelow ? BubbleSide{false, roomAbove} : BubbleSide{true, roomBelow};
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlaps(const SelectionRect& a, const SelectionRect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// A panel wider than the bounds starts at their left edge and runs over on the right, since both
// terms are held to at least bounds.x.
double centredX(double width, const SelectionRect& anchor, const SelectionRect& bounds) {
    return std::min(std::max(bounds.x, bounds.maxX() - width), std::max(bounds.x, anchor.midX() - width / 2));
}

}  // namespace

SelectionRect BubblePlacement::area(const SelectionRect& anchorRect,
                                    const std::vector<ScreenGeometry>& screens,
                                    std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect visible = CapsulePlacement::visibleFrameFor(anchorRect, screens, mainScreenIndex);
    return {visible.x + screenInset, visible.y + screenInset, visible.width - 2 * screenInset,
            visible.height - 2 * screenInset};
}

BubblePlacement BubblePlacement::compute(double width, double height, double reach,
                                         const BubbleAnchor& anchor,
                                         const std::vector<ScreenGeometry>& screens,
                                         std::optional<std::size_t> mainScreenIndex) {
    // A reach below the present height would let a side pass as fitting that is too small for what
    // already shows.
    reach = std::max(reach, height);
    const SelectionRect bounds = area(anchor.selection, screens, mainScreenIndex);
    SelectionRect kept = anchor.selection;
    BubbleSide side = sideFor(kept, reach, bounds);
    if (anchor.capsule) {
        // Clear of both where that leaves room for the whole answer; the capsule's own place only
        // where that gives more.
        const SelectionRect both = unitedRect(anchor.selection, *anchor.capsule);
        const BubbleSide besideBoth = sideFor(both, reach, bounds);
        // With a reach of 400, 300 beside both and 350 beside the selection alone, both tests fail
        // and the selection alone is kept clear. If both gave 350, the capsule would cost nothing
        // and stay clear too.
        if (besideBoth.room >= reach || besideBoth.room >= side.room) {
            kept = both;
            side = besideBoth;
        }
    }

    BubblePlacement placement;
    placement.anchor = kept;
    placement.placedBelowAnchor = side.below;
    if (side.room >= minimumRoom) {
        const double shown = std::min(height, side.room);
        const double y = side.below ? kept.y - anchorGap - shown : kept.maxY() + anchorGap;
        placement.frame = {std::round(centredX(width, kept, bounds)), std::round(y), width, shown};
        placement.heightLimit = side.room;
    } else {
        // No room on either side: the panel lies on the area's edge on the roomier side, over part
        // of the anchor.
        const double top = std::max(bounds.y, bounds.maxY() - height);
        const double y = side.below ? std::min(top, std::max(kept.y - height - anchorGap, bounds.y))
                                    : std::min(top, std::max(kept.maxY() + anchorGap, bounds.y));
        placement.frame = {std::round(centredX(width, kept, bounds)), std::round(y), width, height};
        placement.heightLimit = bounds.height;
    }
    placement.takesCapsulePlace = anchor.capsule && overlaps(placement.frame, *anchor.capsule);
    return placement;
}

SelectionRect BubblePlacement::resized(const SelectionRect& current, double width, double height,
                                       const BubblePlacement& placement,
                                       const std::vector<ScreenGeometry>& screens,
                                       std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect bounds = area(placement.anchor, screens, mainScreenIndex);
    // A limit of 0, the default of a placement that was not computed, leaves the height unlimited.
    const double shown = placement.heightLimit > 0 ? std::min(height, placement.heightLimit) : height;
    const double x = std::min(std::max(bounds.x, bounds.maxX() - width), std::max(bounds.x, current.x));
    // Below the anchor the top edge is held: a frame at y 100 with height 200 has its top at 300,
    // so growing to 260 moves y to 40. Above the anchor y itself is the held edge.
    const double anchoredY = placement.placedBelowAnchor ? current.maxY() - shown : current.y;
    const double y = std::min(std::max(bounds.y, bounds.maxY() - shown), std::max(anchoredY, bounds.y));
    return {std::round(x), std::round(y), width, shown};
}

}  // namespace glimmet
