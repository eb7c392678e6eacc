#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "app/platform/InputEventTap.h"

namespace glimmet {

// The primary screen's height, read once and kept until the screens change; any thread may ask.
// Converts between top-left (input, window list) and bottom-left (panels, selection rectangles)
// screen coordinates.
class ScreenHeightCache {
  public:
    static constexpr double fallbackHeight = 900;

    // `read` answers the current height, or nothing when no screen can be asked.
    explicit ScreenHeightCache(std::function<std::optional<double>()> read) : read_(std::move(read)) {}

    double height();
    // Called when the screen configuration changed.
    void invalidate();

    // (x, y) from the top-left origin becomes (x, height - y).
    ScreenPoint toBottomLeft(ScreenPoint point) { return ScreenPoint{point.x, height() - point.y}; }

  private:
    std::function<std::optional<double>()> read_;
    std::mutex lock_;
    std::optional<double> cachedHeight_;
};

}  // namespace glimmet
