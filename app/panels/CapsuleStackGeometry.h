#pragma once

#include <QRectF>
#include <QSizeF>

#include "app/models/CapsuleActionFeedbackState.h"

namespace glimmet {

// Where the bar, its arrow and the tooltip slot go inside the capsule's view: the arrow on the
// side facing the selection, the tooltip on the other, transparent margins for the shadow.
struct CapsuleStackGeometry {
    QSizeF size;     // the whole view
    QRectF bar;      // the button bar
    QRectF arrow;    // outside the bar, overlapping its edge by 1 pt
    QRectF tooltip;  // the slot: as wide as the bar, 214 pt and the widest hint (up to 560 pt)

    // `hintWidth`: the widest plate the capsule's hints need; the stack widens with the slot.
    static CapsuleStackGeometry compute(QSizeF barSize, CapsuleArrowDirection direction, double arrowOffsetX,
                                        double arrowWidth, double hintWidth = 0);
};

}  // namespace glimmet
