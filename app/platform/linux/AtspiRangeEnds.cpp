/*
 * Works out a text range's box from the boxes of its first and last characters, widened to the
 * element's box when the range covers several lines.
 */
#include "app/platform/linux/AtspiRangeEnds.h"

#include <algorithm>

namespace glimmet {

namespace {

std::optional<AtSpiRect> rangeEndsPlaced(const std::optional<AtSpiRect>& box) {
    // Zero width is accepted, as a character may take up no room across; a missing box stays
    // missing.
    if (!box || box->height <= 0 || box->width < 0) {
        return std::nullopt;
    }
    return box;
}

AtSpiRect rangeEndsUnion(const AtSpiRect& a, const AtSpiRect& b) {
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return AtSpiRect{left, top, right - left, bottom - top};
}

}  // namespace

bool AtspiRangeEnds::measuresEachCharacter(const QString& toolkitName) {
    return toolkitName == QStringLiteral("gtk") || toolkitName == QStringLiteral("GAIL");
}

std::optional<AtSpiRect> AtspiRangeEnds::box(const std::optional<AtSpiRect>& first,
                                             const std::optional<AtSpiRect>& last,
                                             const std::optional<AtSpiRect>& element) {
    const auto start = rangeEndsPlaced(first);
    const auto end = rangeEndsPlaced(last);
    if (!start || !end) {
        return start ? start : end;
    }
    auto both = rangeEndsUnion(*start, *end);
    // Boxes share a line only if their heights overlap; touching is not enough. With y 0 and 20,
    // both 20 high, 20 < 20 fails, so x 10 to 58 in an element from 0 to 200 becomes 0 to 200.
    const bool oneLine = end->y < start->y + start->height && start->y < end->y + end->height;
    if (!oneLine && element && element->width > 0) {
        const double left = std::min(both.x, element->x);
        const double right = std::max(both.x + both.width, element->x + element->width);
        both.x = left;
        both.width = right - left;
    }
    return both;
}

}  // namespace glimmet
