#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/linux/X11FrameRepaint.h"
#include "app/platform/linux/X11SharedMemoryPictures.h"

namespace glimmet {

// Sets the EWMH hints of an unmapped window: _NET_WM_DESKTOP "all" and the sticky, skip-taskbar
// and skip-pager states, and learns whether the window's pixels take a picture as they are (32
// bits a pixel, 8 bits a channel, in this machine's byte order). Does nothing without an X
// display.
class X11FloatingWindowSupport final : public FloatingWindowSupport {
  public:
    X11FloatingWindowSupport();
    ~X11FloatingWindowSupport() override;

    void prepareFloatingWindow(std::uint64_t nativeWindowId) override;
    // A _NET_ACTIVE_WINDOW request as an application's own (source 1) with the user time; a window
    // no window manager manages (override-redirect) is given the input focus with that time, once
    // it is mapped.
    void activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) override;
    bool hasInputFocus(std::uint64_t nativeWindowId) override;
    // _GTK_FRAME_EXTENTS, as a window drawing its own shadow says it: compositors leave such a
    // window's shadow to it (picom's shipped rules exclude it by that property).
    void setOwnShadowMargins(std::uint64_t nativeWindowId, const WindowShadowMargins& margins) override;
    // Two size-only configure requests, sent at once on the toolkit's connection; then, on a
    // thread of its own, a running compositor is asked to draw the frame's surroundings again
    // once the frame's size changed.
    void resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) override;
    // The picture (through shared memory where the server can take it) as the window's background
    // pixmap for its map request, and no background (as the toolkit made the window) right after
    // it; all on the toolkit's connection, whose map comes in between. An override-redirect
    // window is mapped by that request itself, so the server paints the picture in before it tells
    // anyone of the exposure. A window the window manager maps keeps the picture as its background
    // until released: the manager maps it on its own turn, and the server paints the picture in
    // then, however late the toolkit gets to draw.
    void mapWithFirstFrame(std::uint64_t nativeWindowId, const WindowPicture& picture,
                           const std::function<void()>& map) override;
    void releaseFirstFrame(std::uint64_t nativeWindowId) override;

  private:
    // A picture made a window's background for as long as it lives.
    class Background;
    struct PictureTarget {
        // 0: the window's pixels take no picture as they are.
        std::uint8_t depth = 0;
        bool managed = true;
    };

    void* display_ = nullptr;
    unsigned long frameExtentsAtom_ = 0;
    unsigned long desktopAtom_ = 0;
    unsigned long stateAtom_ = 0;
    std::array<unsigned long, 3> floatingStates_{};
    // What each prepared window's pixels take, and whether the window manager maps it.
    std::map<std::uint64_t, PictureTarget> pictureTargets_;
    // The pictures kept as managed windows' backgrounds until their owners release them.
    std::map<std::uint64_t, std::unique_ptr<Background>> keptBackgrounds_;
    // Asked for at the first window's preparation, on the toolkit's connection.
    std::optional<X11SharedMemoryPictures> sharedPictures_;
    X11FrameRepaint frameRepaint_;
};

}  // namespace glimmet
