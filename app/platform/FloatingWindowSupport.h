#pragma once

#include <cstdint>
#include <functional>

namespace glimmet {

// A window's picture in the windowing system's pixels: premultiplied ARGB, one 32-bit value
// (0xAARRGGBB) a pixel, rows `stride` values apart.
struct WindowPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint32_t* pixels = nullptr;
};

// The bands along a window's edges that hold nothing but the shadow it draws itself, in the
// windowing system's pixels.
struct WindowShadowMargins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const WindowShadowMargins&) const = default;
};

// What the windowing system needs to hear about a floating panel before it is first shown: on
// every desktop, out of the task bar and the pager; and, for the one panel that takes the
// keyboard, a request to activate it.
class FloatingWindowSupport {
  public:
    virtual ~FloatingWindowSupport() = default;

    // `nativeWindowId` is the window's id in the windowing system (an X11 window).
    virtual void prepareFloatingWindow(std::uint64_t nativeWindowId) = 0;
    // Gives the window the keyboard on the user's behalf: asks the window manager to activate it,
    // or sets the input focus on a mapped window no window manager manages. `userTime` is the time
    // of the input event that asked for it (0: the server's time now), so focus-stealing
    // prevention lets it through and an older request does not take the focus back.
    virtual void activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) = 0;
    // Whether the window has the keyboard focus now (a round trip to the display). A key grab
    // (a global hotkey held down) takes the keyboard from a window without moving the focus.
    virtual bool hasInputFocus(std::uint64_t /*nativeWindowId*/) { return false; }
    // Says where the window draws its own shadow, so that a compositor casting shadows of its own
    // casts none for it: one it cast by the window's rectangle would show through the see-through
    // margins as a grey box and lie as a hard edge around them. Nothing where no compositor
    // casts shadows.
    virtual void setOwnShadowMargins(std::uint64_t /*nativeWindowId*/,
                                     const WindowShadowMargins& /*margins*/) {}
    // Has the window manager make the shown window one pixel narrower and back, where it stays. A
    // compositor that drew a shadow from what it knew of the window before the map drops it at a
    // change of size, which it reads after the map in every case; a property change it hears of
    // only once it has handled the map, which on a busy machine comes late. A shadow it drew
    // meanwhile stays on the screen around the window until it draws there again, so it is asked
    // to once the size has changed. `width` and `height`
    // are the window's size in the windowing system's pixels, as its owner made it: the window is
    // not asked for it, which would wait behind the work the map gave the display.
    virtual void resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) = 0;
    // Maps a prepared, unmapped window by calling `map` (the toolkit's own map of it) with `picture`
    // as its first frame: the display puts the picture into the window as the map exposes it,
    // before the window's owner hears of the exposure and draws the same. The picture is the
    // window's at the map only: what is exposed later (a resize, the next showing) is the owner's
    // to draw. The picture is of the window's size; a display that cannot take it maps the window
    // as `map` alone does. One that can maps a window no manager maps before it calls `map`, so
    // the window's place and size must be the native window's already. A window the window
    // manager maps on its own turn keeps the picture until `releaseFirstFrame`, which its owner
    // calls once the window was exposed or hidden again.
    virtual void mapWithFirstFrame(std::uint64_t nativeWindowId, const WindowPicture& picture,
                                   const std::function<void()>& map) = 0;
    // The picture the last map of the window kept (if any) goes: later exposures are the owner's.
    virtual void releaseFirstFrame(std::uint64_t nativeWindowId) = 0;
};

}  // namespace glimmet
