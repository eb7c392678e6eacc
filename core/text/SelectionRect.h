#pragma once

#include <nlohmann/json_fwd.hpp>

namespace glimmet {

// A rectangle in global screen points, origin at the lower-left corner of the primary screen,
// y growing upwards.
struct SelectionRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width * 0.5; }
    double midY() const { return y + height * 0.5; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const SelectionRect&) const = default;
};

// The smallest rectangle holding both.
SelectionRect unitedRect(const SelectionRect& a, const SelectionRect& b);

bool decodeJson(const nlohmann::json& json, SelectionRect& out);
nlohmann::json encodeJson(const SelectionRect& value);

}  // namespace glimmet
