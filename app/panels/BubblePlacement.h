#pragma once

#include <optional>
#include <vector>

#include "app/platform/ScreenList.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

// What a result bubble is placed beside: the selection and, while it shows, the capsule the bubble
// came from. Bottom-left coordinates (y up).
struct BubbleAnchor {
    BubbleAnchor() = default;
    // A bubble of a selection alone (a palette entry, a capsule gone).
    BubbleAnchor(const SelectionRect& selectionRect)  // NOLINT(google-explicit-constructor)
        : selection(selectionRect) {}
    BubbleAnchor(const SelectionRect& selectionRect, std::optional<SelectionRect> capsuleRect)
        : selection(selectionRect), capsule(capsuleRect) {}

    SelectionRect selection;
    std::optional<SelectionRect> capsule;

    bool operator==(const BubbleAnchor&) const = default;
};

// Where the result bubble goes beside its anchor and how it grows in place. Bottom-left
// coordinates (y up), in points; the window converts once when it applies a frame.
struct BubblePlacement {
    SelectionRect frame;
    bool placedBelowAnchor = true;
    // What the bubble keeps clear of: the selection with its capsule, or the selection alone when
    // the capsule has to make way.
    SelectionRect anchor;
    // The tallest the bubble may grow on its side without reaching over the anchor; past it the
    // body scrolls.
    double heightLimit = 0;
    // The bubble lies where the capsule is: the capsule has to go.
    bool takesCapsulePlace = false;

    bool operator==(const BubblePlacement&) const = default;

    static constexpr double screenInset = 10;
    static constexpr double anchorGap = 6;
    // The least room beside the anchor a bubble is placed in; with less on both sides it covers
    // part of the anchor instead.
    static constexpr double minimumRoom = 136;

    // The screen's visible frame (or 0, 0, 1440, 900 without screens) inset by 10.
    static SelectionRect area(const SelectionRect& anchorRect, const std::vector<ScreenGeometry>& screens,
                              std::optional<std::size_t> mainScreenIndex);

    // A panel `height` tall now that may grow to `reach` while its answer comes: below the anchor
    // when `reach` fits there, else above, else on the side with more room (ties below), centred on
    // the anchor and kept inside the area. It keeps clear of the capsule as well where that leaves
    // room for `reach`; where only the capsule's place does, it takes that. Its height is held to
    // the room on its side; only with less than `minimumRoom` on both sides does it cover the
    // anchor.
    static BubblePlacement compute(double width, double height, double reach, const BubbleAnchor& anchor,
                                   const std::vector<ScreenGeometry>& screens,
                                   std::optional<std::size_t> mainScreenIndex);

    // The frame of a panel resized from `current` to `width` by `height` (held to the placement's
    // limit): the left edge and the edge facing the anchor stay unless the area's edges push them,
    // so the panel grows away from the anchor.
    static SelectionRect resized(const SelectionRect& current, double width, double height,
                                 const BubblePlacement& placement, const std::vector<ScreenGeometry>& screens,
                                 std::optional<std::size_t> mainScreenIndex);
};

}  // namespace glimmet
