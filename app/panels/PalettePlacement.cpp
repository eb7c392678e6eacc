/*
 * Picks the screen the palette opens on and computes its frame inside that screen's visible area.
 * Both steps depend on their arguments alone and work in bottom-left coordinates, so a larger y is
 * higher up.
 */
#include "app/panels/PalettePlacement.h"

#include <algorithm>
#include <cmath>

namespace glimmet::PalettePlacement {

SelectionRect panelFrame(const SelectionRect& visible) {
    // std::round takes halves away from zero.
    const double x = std::round(visible.midX() - panelWidth / 2);
    const double lowest = visible.y + edgeMargin;
    const double preferred =
        std::max(std::round(visible.y + 0.54 * visible.height - panelHeight / 2), lowest);
    // The bottom margin wins over the top one. For a visible area of 1440 by 900 at the origin, x
    // is 438, the preferred y is 486 - 223 = 263 and the limit is 430, so y is 263. With a height
    // of 400 the limit would be -70, and raising it to 24 keeps the panel's lower edge on screen.
    const double highest = std::max(lowest, visible.maxY() - (panelHeight + edgeMargin));
    return {x, std::min(preferred, highest), panelWidth, panelHeight};
}

bool frameContains(const SelectionRect& frame, PalettePoint point) {
    // The far edges are excluded, so a point on the border between two adjoining screens belongs
    // to one of them, not both.
    return point.x >= frame.x && point.x < frame.maxX() && point.y >= frame.y && point.y < frame.maxY();
}

namespace {

std::optional<std::size_t> paletteScreenContaining(const std::vector<ScreenGeometry>& screens,
                                                   PalettePoint point) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (frameContains(screens[i].frame, point)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> targetScreen(const std::optional<SelectionContext>& context,
                                        const std::vector<ScreenGeometry>& screens,
                                        std::optional<std::size_t> mainScreenIndex,
                                        std::optional<PalettePoint> mouseLocation) {
    if (context) {
        const std::optional<SelectionRect>& anchor =
            context->selectionRect ? context->selectionRect : context->mouseLocation;
        if (anchor) {
            // The anchor's centre decides. If it lies on none of the screens, the search goes on
            // with the pointer.
            if (const auto found = paletteScreenContaining(screens, {anchor->midX(), anchor->midY()})) {
                return found;
            }
        }
    }
    if (mouseLocation) {
        if (const auto found = paletteScreenContaining(screens, *mouseLocation)) {
            return found;
        }
    }
    // The index comes from the caller and may not fit this list, so it is checked before use.
    if (mainScreenIndex && *mainScreenIndex < screens.size()) {
        return mainScreenIndex;
    }
    if (!screens.empty()) {
        return 0;
    }
    return std::nullopt;
}

}  // namespace glimmet::PalettePlacement
