#pragma once

#include <atomic>
#include <cstdint>

#include "app/platform/SerialQueue.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {

// After a floating window's map, has the window manager make the window a pixel narrower and back,
// and tells a running compositor to draw again what lies around the window's frame (the window
// manager's, or the window itself when it has none).
//
// xcompmgr judges a new frame's shadow before it has read the frame's map, from a mode it never
// set, and keeps a rectangular shadow around a see-through window until the window's size
// changes. On a busy machine it may draw that shadow once before the change; after the change it
// draws only where the window is, so the drawn shadow would stay on the screen around it. The
// frame's new size is waited for (on a thread of this object's own) before the compositor is
// asked, so the compositor has dropped the shadow when it draws again.
class X11FrameRepaint {
  public:
    X11FrameRepaint();
    ~X11FrameRepaint();
    X11FrameRepaint(const X11FrameRepaint&) = delete;
    X11FrameRepaint& operator=(const X11FrameRepaint&) = delete;

    // `window` is shown; `width` and `height` are its size as its owner made it. The two sizes are
    // asked for at once, on the toolkit's connection where there is one; the rest runs on the
    // thread.
    void resizeAfterMap(std::uint32_t window, int width, int height);

  private:
    // The thread's own connection, made by its first job; false where none can be made.
    bool connect();
    void exposeAroundFrame(std::uint32_t window);

    // The thread's alone.
    XcbConnection connection_;
    int screen_ = 0;
    bool connectionFailed_ = false;
    // The compositing manager's selection, interned by the thread's first job.
    std::uint32_t compositorSelection_ = 0;
    // Set as this goes: a wait in progress ends.
    std::atomic<bool> stopping_ = false;
    // Last: its thread stops before the connection closes.
    ThreadSerialQueue queue_;
};

}  // namespace glimmet
