#include "app/panels/CapsuleStackGeometry.h"

#include <algorithm>
#include <cmath>

#include "app/panels/CapsuleSizeMetrics.h"

namespace glimmet {

CapsuleStackGeometry CapsuleStackGeometry::compute(QSizeF barSize, CapsuleArrowDirection direction,
                                                   double arrowOffsetX, double arrowWidth, double hintWidth) {
    using L = CapsuleFrameMetrics;
    const double tooltipWidth =
        std::max({barSize.width(), L::minTooltipWidth, std::min(std::ceil(hintWidth), L::maxTooltipWidth)});
    // The slot overhangs the stack by no more than the shadow padding takes.
    const double stackWidth = std::max(
        {barSize.width(), L::minContentWidth, tooltipWidth - (L::minTooltipWidth - L::minContentWidth)});
    const double stackHeight = L::arrowSidePadding + barSize.height() + L::tooltipSideOuterPadding +
                               L::tooltipSlotHeight + L::tooltipGap;
    const double midX = L::horizontalShadowPadding + stackWidth / 2;

    CapsuleStackGeometry g;
    g.size = {stackWidth + 2 * L::horizontalShadowPadding, stackHeight};
    double barTop = 0;
    double tooltipCentreY = 0;
    if (direction == CapsuleArrowDirection::up) {
        barTop = L::arrowSidePadding;
        tooltipCentreY = L::arrowSidePadding + barSize.height() + L::tooltipGap + L::tooltipSlotHeight / 2;
    } else {
        tooltipCentreY = L::tooltipSideOuterPadding + L::tooltipSlotHeight / 2;
        barTop = L::tooltipSideOuterPadding + L::tooltipSlotHeight + L::tooltipGap;
    }
    g.bar = {midX - barSize.width() / 2, barTop, barSize.width(), barSize.height()};
    g.tooltip = {midX - tooltipWidth / 2, tooltipCentreY - L::tooltipSlotHeight / 2, tooltipWidth,
                 L::tooltipSlotHeight};

    const double limit = std::max(0.0, barSize.width() / 2 - L::arrowEdgeInset);
    // The tip on a whole pixel: the outline's slopes then stay within a window cut to the body,
    // whatever the bar's width in the font or the selection's offset.
    const double arrowX = std::round(g.bar.center().x() + std::clamp(arrowOffsetX, -limit, limit));
    const double arrowTop = direction == CapsuleArrowDirection::up
                                ? g.bar.top() + L::arrowOverlap - L::arrowHeight
                                : g.bar.bottom() - L::arrowOverlap;
    g.arrow = {arrowX - arrowWidth / 2, arrowTop, arrowWidth, L::arrowHeight};
    return g;
}

}  // namespace glimmet
