#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/platform/ScreenList.h"
#include "core/text/SelectionContext.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

// A point in bottom-left screen coordinates (y up), as the palette's frames are.
struct PalettePoint {
    double x = 0;
    double y = 0;

    bool operator==(const PalettePoint&) const = default;
};

// Where the command palette goes, in bottom-left screen coordinates.
namespace PalettePlacement {

inline constexpr double panelWidth = 564;
inline constexpr double panelHeight = 446;
inline constexpr double edgeMargin = 24;
// Used when no screen is known.
inline constexpr SelectionRect fallbackVisibleFrame{0, 0, 1440, 900};

// Centred horizontally, a little above the middle, 24 points clear of the bottom edge and, where
// the screen is tall enough, of the top edge.
SelectionRect panelFrame(const SelectionRect& visibleFrame);

// The screen of the selection (its rectangle, else the pointer rectangle it was captured at), else
// the one under the pointer, else the main one, else the first; none without screens.
std::optional<std::size_t> targetScreen(const std::optional<SelectionContext>& context,
                                        const std::vector<ScreenGeometry>& screens,
                                        std::optional<std::size_t> mainScreenIndex,
                                        std::optional<PalettePoint> mouseLocation);

bool frameContains(const SelectionRect& frame, PalettePoint point);

}  // namespace PalettePlacement

}  // namespace glimmet
