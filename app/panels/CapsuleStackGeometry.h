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
    QRectF tooltip;  // the slot, at least as wide as the bar and 214 pt

    static CapsuleStackGeometry compute(QSizeF barSize, CapsuleArrowDirection direction, double arrowOffsetX,
                                        double arrowWidth);
};

}  // namespace glimmet
