/*
 * Maps each content kind to one of three size rows, each given by a minimum panel width and a body
 * height, with the card and text widths derived from that minimum.
 */
#include "app/panels/BubbleKindMetrics.h"

namespace glimmet {
namespace {

BubbleKindMetrics bubbleRow(double minimumPanelWidth, double bodyHeight) {
    // A minimum of 456 gives a 468 card and 436 of text.
    const double cardWidth = minimumPanelWidth + 12;
    return {minimumPanelWidth, cardWidth, cardWidth - 32, bodyHeight};
}

}  // namespace

BubbleKindMetrics BubbleKindMetrics::forKind(BubbleContentKind kind) {
    switch (kind) {
        case BubbleContentKind::polish:
        case BubbleContentKind::aiAnswer:
        case BubbleContentKind::textTransform:
            return bubbleRow(456, 320);
        case BubbleContentKind::colorSwatch:
        case BubbleContentKind::qrCode:
            return bubbleRow(344, 280);
        case BubbleContentKind::translation:
        case BubbleContentKind::dictionary:
        case BubbleContentKind::info:
            return bubbleRow(392, 232);
    }
    // Reached only by a value outside the enumerators above.
    return bubbleRow(392, 232);
}

}  // namespace glimmet
