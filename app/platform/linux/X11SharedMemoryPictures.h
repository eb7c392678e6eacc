#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/platform/FloatingWindowSupport.h"

namespace glimmet {

// Puts pictures into the X server's drawables through memory shared with it (MIT-SHM 1.2, the
// memory handed over as a file descriptor) where the server runs on this machine. A picture sent
// through the socket fills it, and the sender waits until the server has read all of it: on a busy
// machine, milliseconds of the main thread before a window can be mapped. The memory is kept from
// one put to the next; it is written again only once the server has answered a request sent after
// the put that read it, and otherwise (or to hold a larger picture) new memory takes its place.
class X11SharedMemoryPictures {
  public:
    // Asks the server once whether it takes such memory from this connection (two round trips).
    explicit X11SharedMemoryPictures(xcb_connection_t* connection);
    ~X11SharedMemoryPictures();
    X11SharedMemoryPictures(const X11SharedMemoryPictures&) = delete;
    X11SharedMemoryPictures& operator=(const X11SharedMemoryPictures&) = delete;

    // Queues the picture's put into `drawable` at 0,0 with `gc`, at `depth`, in the Z format;
    // false, with nothing sent, where shared memory is not available or none could be had.
    bool put(xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth, const WindowPicture& picture);

  private:
    struct Memory {
        xcb_shm_seg_t segment = 0;
        void* mapped = nullptr;
        std::size_t bytes = 0;
        // The request sent after the last put that read the memory, until its answer is taken.
        std::optional<unsigned int> readUntil;
    };

    // Whether the memory may be written: no put that reads it is left for the server.
    bool isFree(Memory& memory) const;
    // The memory held, let go of here and by the server after what it has been sent so far.
    void release(Memory& memory) const;

    xcb_connection_t* const connection_;
    bool available_ = false;
    std::optional<Memory> memory_;
};

}  // namespace glimmet
