#pragma once

#include <optional>
#include <vector>

#include "app/platform/ScreenList.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

// Where the result bubble goes beside its anchor and how it grows in place. Bottom-left
// coordinates (y up), in points; the window converts once when it applies a frame.
struct BubblePlacement {
    SelectionRect frame;
    bool placedBelowAnchor = true;

    bool operator==(const BubblePlacement&) const = default;

    static constexpr double screenInset = 10;
    static constexpr double anchorGap = 6;

    // The screen's visible frame (or 0, 0, 1440, 900 without screens) inset by 10.
    static SelectionRect area(const SelectionRect& anchorRect, const std::vector<ScreenGeometry>& screens,
                              std::optional<std::size_t> mainScreenIndex);

    // Below the anchor when it fits, else above, else on the side with more room (ties below),
    // centred on the anchor and kept inside the area.
    static BubblePlacement compute(double width, double height, const SelectionRect& anchorRect,
                                   const std::vector<ScreenGeometry>& screens,
                                   std::optional<std::size_t> mainScreenIndex);

    // The frame of a panel resized from `current`: the left and the top edge stay unless the
    // area's edges push them, so the panel grows downward.
    static SelectionRect resized(const SelectionRect& current, double width, double height,
                                 const SelectionRect& anchorRect, const std::vector<ScreenGeometry>& screens,
                                 std::optional<std::size_t> mainScreenIndex);
};

}  // namespace glimmet
