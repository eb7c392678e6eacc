#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace glimmet {

// What xcb hands back (a reply, an event) is the caller's to free.
struct XcbFree {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection of one's own, closed with its holder.
struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

}  // namespace glimmet
