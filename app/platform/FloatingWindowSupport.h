#pragma once

#include <cstdint>

namespace glimmet {

// What the windowing system needs to hear about a floating panel before it is first shown: on
// every desktop, out of the task bar and the pager.
class FloatingWindowSupport {
  public:
    virtual ~FloatingWindowSupport() = default;

    // `nativeWindowId` is the window's id in the windowing system (an X11 window).
    virtual void prepareFloatingWindow(std::uint64_t nativeWindowId) = 0;
};

}  // namespace glimmet
