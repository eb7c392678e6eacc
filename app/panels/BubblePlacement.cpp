#include "app/panels/BubblePlacement.h"

#include <algorithm>
#include <cmath>

#include "app/panels/CapsulePlacement.h"

namespace glimmet {

SelectionRect BubblePlacement::area(const SelectionRect& anchorRect,
                                    const std::vector<ScreenGeometry>& screens,
                                    std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect visible = CapsulePlacement::visibleFrameFor(anchorRect, screens, mainScreenIndex);
    return {visible.x + screenInset, visible.y + screenInset, visible.width - 2 * screenInset,
            visible.height - 2 * screenInset};
}

BubblePlacement BubblePlacement::compute(double width, double height, const SelectionRect& anchorRect,
                                         const std::vector<ScreenGeometry>& screens,
                                         std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect bounds = area(anchorRect, screens, mainScreenIndex);
    const double minX = bounds.x;
    const double maxX = bounds.maxX();
    const double minY = bounds.y;
    const double maxY = bounds.maxY();

    double y = anchorRect.y - height - anchorGap;
    bool below = true;
    if (y < minY) {
        y = anchorRect.maxY() + anchorGap;
        below = false;
        if (y + height > maxY) {
            const double top = std::max(minY, maxY - height);
            const double belowY = std::min(top, std::max(anchorRect.y - height - anchorGap, minY));
            const double aboveY = std::min(top, std::max(anchorRect.maxY() + anchorGap, minY));
            below = !(maxY - anchorRect.maxY() > anchorRect.y - minY);
            y = below ? belowY : aboveY;
        }
    }
    const double x = std::min(std::max(minX, maxX - width), std::max(minX, anchorRect.midX() - width / 2));
    return {{std::round(x), std::round(y), width, height}, below};
}

SelectionRect BubblePlacement::resized(const SelectionRect& current, double width, double height,
                                       const SelectionRect& anchorRect,
                                       const std::vector<ScreenGeometry>& screens,
                                       std::optional<std::size_t> mainScreenIndex) {
    const SelectionRect bounds = area(anchorRect, screens, mainScreenIndex);
    const double x = std::min(std::max(bounds.x, bounds.maxX() - width), std::max(bounds.x, current.x));
    const double anchoredY = current.maxY() - height;
    const double y = std::min(std::max(bounds.y, bounds.maxY() - height), std::max(anchoredY, bounds.y));
    return {std::round(x), std::round(y), width, height};
}

}  // namespace glimmet
