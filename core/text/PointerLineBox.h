#pragma once

#include <algorithm>

#include "core/text/SelectionRect.h"

namespace glimmet {

// Where the selected line lies when the program under the pointer gives no selection rectangle
// (xterm and other terminals): the pointer is somewhere inside a line of `lineHeight` points, at
// its top as well as at its bottom, so the line lies within one line height above and below it.
// Panels placed outside this box never cover the selected line. Bottom-left coordinates, y up.
struct PointerLineBox {
    static constexpr double lineHeight = 18;

    // The box of a click (or of the pointer itself) at (x, y): 2 points wide.
    static constexpr SelectionRect around(double x, double y) {
        return SelectionRect{x - 1, y - lineHeight, 2, 2 * lineHeight};
    }

    // The box of a drag between two heights: from a line below the lower point to a line above
    // the upper one, `width` wide from `left`.
    static constexpr SelectionRect spanning(double left, double width, double y1, double y2) {
        const double low = std::min(y1, y2);
        const double high = std::max(y1, y2);
        return SelectionRect{left, low - lineHeight, width, high - low + 2 * lineHeight};
    }
};

}  // namespace glimmet
