#include "app/platform/linux/X11FrameRepaint.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "app/platform/linux/ToolkitXcbConnection.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {

namespace {

// How far around the frame the compositor draws again: beyond xcompmgr's shadow at its default
// radius and offsets (12, -15, -15) and at the larger ones people give it.
constexpr int repaintMargin = 64;
// A frame the window manager resized before this looked sends no notice; after this wait its area
// is exposed as it is.
constexpr auto frameChangeWait = std::chrono::milliseconds(300);
// How often the wait looks whether the object is going.
constexpr int stopCheckMs = 50;

struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The top-level window `window` is in (a child of the root): the window manager's frame, or the
// window itself. None when the window is gone.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_window_t current = window;
    // A frame within a frame within a few more at most.
    for (int depth = 0; depth < 16; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return std::nullopt;
}

// The atom of the selection a compositing manager owns, _NET_WM_CM_S<screen>; none when the server
// cannot say.
xcb_atom_t compositorSelection(xcb_connection_t* connection, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return atom ? atom->atom : XCB_NONE;
}

bool compositorRuns(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

// Waits for the frame's size to change from `before`: its place and largest size then, or as it
// was when the wait ran out; none when it was unmapped or destroyed first, or this object goes.
std::optional<FrameRect> waitForNewSize(xcb_connection_t* connection, xcb_window_t frame,
                                        const xcb_get_geometry_reply_t& before,
                                        const std::atomic<bool>& stopping) {
    const auto deadline = std::chrono::steady_clock::now() + frameChangeWait;
    while (xcb_connection_has_error(connection) == 0) {
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            switch (event->response_type & 0x7f) {
                case XCB_CONFIGURE_NOTIFY: {
                    const auto& notice = *reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    if (notice.window == frame &&
                        (notice.width != before.width || notice.height != before.height)) {
                        return FrameRect{notice.x, notice.y, std::max(notice.width, before.width),
                                         std::max(notice.height, before.height)};
                    }
                    break;
                }
                case XCB_UNMAP_NOTIFY:
                case XCB_DESTROY_NOTIFY:
                    // Both name the window heard of in the same place.
                    if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get())->window == frame) {
                        return std::nullopt;
                    }
                    break;
                default:
                    break;
            }
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (stopping) {
            return std::nullopt;
        }
        if (left.count() <= 0) {
            return FrameRect{before.x, before.y, before.width, before.height};
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(std::min<std::int64_t>(left.count(), stopCheckMs)));
    }
    return std::nullopt;
}

// An exposure of the root window's `area`, as the server would send it: a compositor draws the
// area again; nothing else on the root listens for it.
void exposeRoot(xcb_connection_t* connection, xcb_window_t root, const FrameRect& area) {
    const auto clamp = [](int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0x7fff)); };
    const int left = std::max(0, area.x - repaintMargin);
    const int top = std::max(0, area.y - repaintMargin);
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = root;
    expose.x = clamp(left);
    expose.y = clamp(top);
    expose.width = clamp(area.x + area.width + repaintMargin - left);
    expose.height = clamp(area.y + area.height + repaintMargin - top);
    expose.count = 0;
    // The server takes every sent event as 32 bytes.
    std::array<char, 32> event{};
    std::memcpy(event.data(), &expose, sizeof expose);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_EXPOSURE, event.data());
}

void sendNarrowerAndBack(xcb_connection_t* connection, xcb_window_t window, int width, int height) {
    const std::uint16_t size = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    const std::array<std::uint32_t, 2> narrower{static_cast<std::uint32_t>(width - 1),
                                                static_cast<std::uint32_t>(height)};
    const std::array<std::uint32_t, 2> restored{static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection, window, size, narrower.data());
    xcb_configure_window(connection, window, size, restored.data());
    xcb_flush(connection);
}

}  // namespace

X11FrameRepaint::X11FrameRepaint() : queue_("frame repaint") {}

X11FrameRepaint::~X11FrameRepaint() {
    stopping_ = true;
}

void X11FrameRepaint::resizeAfterMap(std::uint32_t window, int width, int height) {
    if (window == 0 || width <= 1 || height < 1) {
        return;
    }
    // Sent now, on the toolkit's connection: a size its owner gives the window later goes after
    // these and stays. Without one, nothing else sizes the window and the thread sends them.
    xcb_connection_t* const toolkit = toolkitXcbConnection();
    if (toolkit != nullptr) {
        sendNarrowerAndBack(toolkit, window, width, height);
    }
    queue_.async([this, window, width, height, sent = toolkit != nullptr] {
        if (!connect()) {
            return;
        }
        if (!sent) {
            sendNarrowerAndBack(connection_.get(), window, width, height);
        }
        exposeAroundFrame(window);
    });
}

bool X11FrameRepaint::connect() {
    if (!connection_ && !connectionFailed_) {
        connection_.reset(xcb_connect(nullptr, &screen_));
        connectionFailed_ = xcb_connection_has_error(connection_.get()) != 0;
        if (connectionFailed_) {
            connection_.reset();
        }
    }
    return connection_ != nullptr;
}

void X11FrameRepaint::exposeAroundFrame(std::uint32_t window) {
    xcb_connection_t* const connection = connection_.get();
    if (compositorSelection_ == XCB_NONE) {
        compositorSelection_ = compositorSelection(connection, screen_);
    }
    if (compositorRuns(connection, compositorSelection_)) {
        if (const auto frame = topLevelOf(connection, window)) {
            // Heard of from here on: the frame's geometry is read after the notices are asked for.
            const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection, *frame, XCB_CW_EVENT_MASK, &structure);
            const XcbReply<xcb_get_geometry_reply_t> now(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *frame), nullptr));
            const auto area = now ? waitForNewSize(connection, *frame, *now, stopping_) : std::nullopt;
            const std::uint32_t nothing = 0;
            xcb_change_window_attributes(connection, *frame, XCB_CW_EVENT_MASK, &nothing);
            // The compositor heard of the new size before it hears this.
            if (area) {
                exposeRoot(connection, now->root, *area);
            }
        }
    }
    xcb_flush(connection);
    // What came meanwhile (errors for a window that went) is of no use.
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
    }
}

}  // namespace glimmet
