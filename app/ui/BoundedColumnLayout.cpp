/*
 * Limits the width before the box layout measures its height, by the parent widget's maximum
 * width; without a parent widget the width passes unchanged.
 */
#include "app/ui/BoundedColumnLayout.h"

#include <QWidget>
#include <algorithm>

namespace glimmet {

int BoundedColumnLayout::heightForWidth(int width) const {
    if (const QWidget* owner = parentWidget()) {
        const QMargins margins = contentsMargins();
        width = std::min(width, owner->maximumWidth() - margins.left() - margins.right());
    }
    return QVBoxLayout::heightForWidth(width);
}

}  // namespace glimmet
