#pragma once

#include "core/model/SettingsEnums.h"

namespace glimmet {

// The layout constants of one capsule density, in points.
struct CapsuleSizeMetrics {
    double fontSize = 0;                   // button titles
    double iconSize = 0;                   // symbols beside titles, the confirming mark, the overflow glyph
    double iconOnlyIconSize = 0;           // symbols in icon-only mode
    double buttonHorizontalPadding = 0;    // an action button
    double iconOnlyHorizontalPadding = 0;  // a button in icon-only mode
    double iconOnlyMinWidth = 0;
    double iconOnlyMinHeight = 0;
    double buttonVerticalPadding = 0;      // every button
    double buttonSpacing = 0;              // between icon and title inside a button
    double overflowHorizontalPadding = 0;  // the more / back button outside icon-only mode
    double capsuleHorizontalPadding = 0;   // the button row inside the capsule
    double capsuleVerticalPadding = 0;
    double dividerHeight = 0;  // the 1 pt dividers between buttons
    double arrowWidth = 0;     // the pointer arrow

    bool operator==(const CapsuleSizeMetrics&) const = default;

    static CapsuleSizeMetrics of(CapsuleSize size);
};

// The AI mark pill of ask-AI buttons at one density, in points.
struct CapsuleAIMarkMetrics {
    double pillPadding = 0;  // horizontal padding and corner radius
    double sparkleSize = 0;
    double textSize = 0;  // the "AI" text
    double pillHeight = 0;

    bool operator==(const CapsuleAIMarkMetrics&) const = default;

    static CapsuleAIMarkMetrics of(CapsuleSize size);
};

// The fixed dimensions of the capsule's frame, in points.
struct CapsuleFrameMetrics {
    // Transparent margin left and right of the capsule stack: the shadow and a tooltip plate wider
    // than the stack (by up to minTooltipWidth - minContentWidth, centred) fit in it.
    static constexpr double horizontalShadowPadding = 18;
    static constexpr double arrowSidePadding = 12;  // room on the arrow's side of the capsule
    static constexpr double arrowHeight = 6;
    static constexpr double arrowEdgeInset = 24;  // the arrow's centre stays this far inside either end
    static constexpr double arrowOverlap = 1;     // over the capsule's edge
    static constexpr double tooltipSlotHeight = 24;
    static constexpr double tooltipGap = 6;               // between capsule and tooltip slot
    static constexpr double tooltipSideOuterPadding = 8;  // beyond the tooltip slot, away from the arrow
    static constexpr double minContentWidth = 194;        // of the capsule stack
    static constexpr double minTooltipWidth = 214;        // offered to the tooltip
    // The slot grows to the widest hint of the capsule's actions up to this; only a longer one
    // (a custom action's own words) is cut.
    static constexpr double maxTooltipWidth = 560;
};

}  // namespace glimmet
