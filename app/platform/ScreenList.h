#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/text/SelectionRect.h"

namespace glimmet {

// One display in global points, origin at the lower-left corner of the primary screen, y up.
struct ScreenGeometry {
    SelectionRect frame;
    SelectionRect visibleFrame;  // without panels and docks

    bool operator==(const ScreenGeometry&) const = default;
};

// The displays as the system lists them.
class ScreenList {
  public:
    virtual ~ScreenList() = default;

    virtual std::vector<ScreenGeometry> screens() const = 0;
    // The index in screens() of the main display, if there is one.
    virtual std::optional<std::size_t> mainScreenIndex() const = 0;
    // The height that turns the windowing system's top-left coordinates into ours and back.
    virtual double primaryScreenHeight() const = 0;
};

// Converts a rectangle between top-left (y down) and bottom-left (y up) coordinates; its own inverse.
inline SelectionRect flippedRect(const SelectionRect& rect, double primaryScreenHeight) {
    return {rect.x, primaryScreenHeight - rect.y - rect.height, rect.width, rect.height};
}

}  // namespace glimmet
