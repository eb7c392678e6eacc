#pragma once

#include <vector>

#include "app/models/CapsuleActionFeedbackState.h"
#include "app/platform/ScreenList.h"
#include "core/model/SettingsEnums.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

// Where the capsule's window goes beside an anchor, which side carries the arrow and how far the
// arrow leans towards the anchor's centre. Bottom-left coordinates, y up, in points.
struct CapsulePlacement {
    SelectionRect frame;
    CapsuleArrowDirection arrowDirection = CapsuleArrowDirection::down;
    double arrowOffsetX = 0;

    bool operator==(const CapsulePlacement&) const = default;

    static constexpr double screenInset = 10;
    static constexpr double anchorGap = 4;
    static constexpr double arrowWidthReserve = 36;
    static constexpr double minimumArrowTravelBase = 48;
    static constexpr double arrowEdgeMargin = 24;
    static constexpr SelectionRect fallbackVisibleFrame{0, 0, 1440, 900};

    // `width` and `height` are the capsule's size, already at least 120 × 60.
    static CapsulePlacement compute(double width, double height, const SelectionRect& anchorRect,
                                    CapsulePosition preferredPosition,
                                    const std::vector<ScreenGeometry>& screens,
                                    std::optional<std::size_t> mainScreenIndex);

    // The visible frame of the screen the anchor belongs to.
    static SelectionRect visibleFrameFor(const SelectionRect& anchorRect,
                                         const std::vector<ScreenGeometry>& screens,
                                         std::optional<std::size_t> mainScreenIndex);
};

}  // namespace glimmet
