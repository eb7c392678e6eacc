#pragma once

#include "app/platform/FloatingWindowSupport.h"

namespace glimmet {

// Sets the EWMH hints of an unmapped window: _NET_WM_DESKTOP "all" and the sticky, skip-taskbar
// and skip-pager states. Does nothing without an X display.
class X11FloatingWindowSupport final : public FloatingWindowSupport {
  public:
    X11FloatingWindowSupport();
    ~X11FloatingWindowSupport() override;

    void prepareFloatingWindow(std::uint64_t nativeWindowId) override;
    // A _NET_ACTIVE_WINDOW request as an application's own (source 1) with the user time.
    void activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) override;
    // Two size-only configure requests: the window manager keeps the window where it is.
    void resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) override;

  private:
    void* display_ = nullptr;
};

}  // namespace glimmet
