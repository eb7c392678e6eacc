#pragma once

#include "app/executors/BubbleContentKind.h"

namespace glimmet {

// The result bubble's sizes per kind, in points.
struct BubbleKindMetrics {
    // The panel is never narrower than this.
    double minimumPanelWidth = 0;
    // The card's fixed width: the panel's minimum plus 12.
    double cardWidth = 0;
    // Where the body text is laid out and measured: the card less its two paddings of 16.
    double textWidth = 0;
    // The tallest the body grows before it scrolls.
    double bodyHeight = 0;

    static BubbleKindMetrics forKind(BubbleContentKind kind);

    friend bool operator==(const BubbleKindMetrics&, const BubbleKindMetrics&) = default;
};

// The body text is measured and drawn with these; the two must agree or the measured height is
// wrong.
struct BubbleBodyTextMetrics {
    static constexpr double fontPointSize = 13.5;
    static constexpr double lineSpacing = 4.5;
};

}  // namespace glimmet
