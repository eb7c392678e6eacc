/*
 * Joins two rectangles and converts a rectangle to and from JSON as its corner and size.
 */
#include "core/text/SelectionRect.h"

#include <algorithm>

#include "core/support/JsonFields.h"

namespace glimmet {

SelectionRect unitedRect(const SelectionRect& a, const SelectionRect& b) {
    // Works on edges, then turns them back into a size: x 0 width 10 with x 5 width 20 gives left
    // 0, right 25, width 25. A zero-sized rectangle still counts, so a default one stretches the
    // result to the origin.
    const double left = std::min(a.x, b.x);
    const double bottom = std::min(a.y, b.y);
    return SelectionRect{left, bottom, std::max(a.maxX(), b.maxX()) - left,
                         std::max(a.maxY(), b.maxY()) - bottom};
}

bool decodeJson(const nlohmann::json& json, SelectionRect& out) {
    SelectionRect value;
    json::ObjectReader reader(json);
    reader.required("x", value.x)
        .required("y", value.y)
        .required("width", value.width)
        .required("height", value.height);
    if (!reader.ok()) {
        return false;
    }
    out = value;
    return true;
}

nlohmann::json encodeJson(const SelectionRect& value) {
    return json::ObjectWriter()
        .set("x", value.x)
        .set("y", value.y)
        .set("width", value.width)
        .set("height", value.height)
        .take();
}

}  // namespace glimmet
