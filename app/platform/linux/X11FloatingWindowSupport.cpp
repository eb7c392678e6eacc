#include "app/platform/linux/X11FloatingWindowSupport.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <vector>

#include "app/platform/linux/ToolkitXcbConnection.h"
#include "app/platform/linux/X11SharedMemoryPictures.h"
#include "app/platform/linux/XcbReply.h"

// Last: Xlib's macros (Bool, Status) break the Qt headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glimmet {

namespace {

// How long activating a window waits for the server's time when no user time came with the request.
constexpr std::chrono::milliseconds serverTimeWait{100};

// The depth of a window whose pixels are 32-bit premultiplied ARGB (or RGB) in this machine's byte
// order, as a picture's are; 0 for any other window.
std::uint8_t pictureDepth(Display* display, const XWindowAttributes& attributes) {
    if ((attributes.depth != 24 && attributes.depth != 32) || attributes.visual == nullptr) {
        return 0;
    }
    const Visual& visual = *attributes.visual;
    if (visual.c_class != TrueColor || visual.red_mask != 0xFF0000 || visual.green_mask != 0xFF00 ||
        visual.blue_mask != 0xFF) {
        return 0;
    }
    const bool sameOrder =
        (ImageByteOrder(display) == LSBFirst) == (std::endian::native == std::endian::little);
    int count = 0;
    XPixmapFormatValues* const formats = XListPixmapFormats(display, &count);
    bool fourBytes = false;
    for (int i = 0; i < count; ++i) {
        fourBytes = fourBytes || (formats[i].depth == attributes.depth && formats[i].bits_per_pixel == 32);
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return sameOrder && fourBytes ? static_cast<std::uint8_t>(attributes.depth) : 0;
}

}  // namespace

// A picture put into a pixmap of the server and made the window's background for as long as this
// lives; then the window has no background again (the toolkit's choice: exposures are left as
// they are until it draws) and the pixmap is freed. Each request travels behind the one before
// it on the one connection: nothing waits for the server.
class X11FloatingWindowSupport::Background {
  public:
    Background(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth,
               const WindowPicture& picture, X11SharedMemoryPictures* shared)
        : connection_(connection), window_(window), pixmap_(xcb_generate_id(connection)) {
        const auto width = static_cast<std::uint16_t>(picture.width);
        const auto height = static_cast<std::uint16_t>(picture.height);
        xcb_create_pixmap(connection_, depth, pixmap_, window_, width, height);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap_, 0, nullptr);
        if (shared == nullptr || !shared->put(pixmap_, gc, depth, picture)) {
            putThroughSocket(gc, depth, picture);
        }
        xcb_free_gc(connection_, gc);
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, &pixmap_);
    }
    ~Background() {
        const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, &none);
        xcb_free_pixmap(connection_, pixmap_);
        xcb_flush(connection_);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

  private:
    void putThroughSocket(xcb_gcontext_t gc, std::uint8_t depth, const WindowPicture& picture) {
        const auto width = static_cast<std::uint16_t>(picture.width);
        // Rows in as few requests as the server takes; a picture with a gap after each row goes
        // a row at a time.
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
        const std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
        const std::size_t header = sizeof(xcb_put_image_request_t);
        const std::size_t room = limit > header ? limit - header : 0;
        const int rowsPerRequest =
            picture.stride == picture.width ? std::max(1, static_cast<int>(room / rowBytes)) : 1;
        for (int row = 0; row < picture.height; row += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, picture.height - row);
            const std::uint32_t* const first =
                picture.pixels + static_cast<std::ptrdiff_t>(row) * picture.stride;
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc, width,
                          static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(row), 0, depth,
                          static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                          reinterpret_cast<const std::uint8_t*>(first));
        }
    }

    xcb_connection_t* const connection_;
    const xcb_window_t window_;
    const xcb_pixmap_t pixmap_;
};

X11FloatingWindowSupport::X11FloatingWindowSupport() : display_(XOpenDisplay(nullptr)) {}

X11FloatingWindowSupport::~X11FloatingWindowSupport() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

void X11FloatingWindowSupport::prepareFloatingWindow(std::uint64_t nativeWindowId) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0) {
        return;
    }
    const ::Window window = static_cast<::Window>(nativeWindowId);
    const long allDesktops = 0xFFFFFFFF;
    if (desktopAtom_ == 0) {
        desktopAtom_ = XInternAtom(display, "_NET_WM_DESKTOP", False);
        stateAtom_ = XInternAtom(display, "_NET_WM_STATE", False);
        floatingStates_ = {XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    }
    // Again before a later map, after the window manager dropped them with the window's
    // withdrawal: written on the toolkit's connection, ahead of its map there, so nothing waits
    // for the server (two round trips on a busy machine's slowest path, the palette's hotkey).
    // The toolkit merges its own states into the property when it maps the window.
    if (xcb_connection_t* const toolkit = toolkitXcbConnection();
        toolkit != nullptr && pictureTargets_.contains(nativeWindowId)) {
        const auto xcbWindow = static_cast<xcb_window_t>(nativeWindowId);
        const std::uint32_t desktop = 0xFFFFFFFF;
        xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, xcbWindow, static_cast<xcb_atom_t>(desktopAtom_),
                            XCB_ATOM_CARDINAL, 32, 1, &desktop);
        std::array<xcb_atom_t, 3> states{};
        std::ranges::transform(floatingStates_, states.begin(),
                               [](unsigned long atom) { return static_cast<xcb_atom_t>(atom); });
        xcb_change_property(toolkit, XCB_PROP_MODE_REPLACE, xcbWindow, static_cast<xcb_atom_t>(stateAtom_),
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states.size()), states.data());
        return;
    }
    XChangeProperty(display, window, desktopAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    // Merged with what is there: the toolkit keeps its own states (above) in the same property,
    // and merges ours when it maps the window.
    const Atom stateAtom = stateAtom_;
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const auto* const atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    for (const Atom atom : floatingStates_) {
        if (std::ranges::find(states, atom) == states.end()) {
            states.push_back(atom);
        }
    }
    XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    if (!pictureTargets_.contains(nativeWindowId)) {
        XWindowAttributes attributes{};
        pictureTargets_.emplace(nativeWindowId, XGetWindowAttributes(display, window, &attributes) == 0
                                                    ? PictureTarget{}
                                                    : PictureTarget{pictureDepth(display, attributes),
                                                                    attributes.override_redirect == 0});
    }
    if (!sharedPictures_) {
        sharedPictures_.emplace(toolkitXcbConnection());
    }
    // Done before the toolkit, on its own connection, reads the property to map the window.
    XSync(display, False);
}

void X11FloatingWindowSupport::mapWithFirstFrame(std::uint64_t nativeWindowId, const WindowPicture& picture,
                                                 const std::function<void()>& map) {
    releaseFirstFrame(nativeWindowId);
    const auto target = pictureTargets_.find(nativeWindowId);
    // The toolkit's own connection: its map of the window is ordered after what is sent here.
    xcb_connection_t* const connection = toolkitXcbConnection();
    if (target == pictureTargets_.end() || target->second.depth == 0 || connection == nullptr ||
        picture.pixels == nullptr || picture.width < 1 || picture.height < 1 ||
        picture.stride < picture.width) {
        map();
        return;
    }
    const xcb_window_t window = static_cast<xcb_window_t>(nativeWindowId);
    auto background = std::make_unique<Background>(connection, window, target->second.depth, picture,
                                                   sharedPictures_ ? &*sharedPictures_ : nullptr);
    if (target->second.managed) {
        // The toolkit's map asks the window manager, which maps the window when it gets to it.
        xcb_flush(connection);
        map();
        // The map request goes out now, not at the toolkit's next turn.
        xcb_flush(connection);
        keptBackgrounds_.emplace(nativeWindowId, std::move(background));
        return;
    }
    // Mapped here, before the toolkit's show, which waits for a property read from the server
    // before its own map request (a server turn and a wake-up of this thread on a busy machine)
    // and does its widget work first. Its map request is then one for a mapped window: nothing.
    xcb_map_window(connection, window);
    xcb_flush(connection);
    map();
}

void X11FloatingWindowSupport::releaseFirstFrame(std::uint64_t nativeWindowId) {
    keptBackgrounds_.erase(nativeWindowId);
}

namespace {

// The server's time now: a property append of no bytes on the window comes back with it.
// The server's time, from an empty append to a property of the window. The answer is waited for
// within a bound, on the main thread: a window gone meanwhile never answers, and then the request
// goes without a time.
Time x11ServerTime(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    const Atom stamp = XInternAtom(display, "_GLIMMET_TIMESTAMP", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + serverTimeWait;
    XEvent event{};
    bool answered = false;
    // Only the stamp's own change: others of the window may wait from an earlier call, with an
    // older time, which the server would refuse for a focus change.
    const auto stampChanged = [&] {
        while (XCheckWindowEvent(display, window, PropertyChangeMask, &event) == True) {
            if (event.xproperty.atom == stamp) {
                return true;
            }
        }
        return false;
    };
    while (!(answered = stampChanged())) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left.count()));
    }
    XSelectInput(display, window, attributes.your_event_mask);
    return answered ? event.xproperty.time : CurrentTime;
}

}  // namespace

void X11FloatingWindowSupport::activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0) {
        return;
    }
    const ::Window window = static_cast<::Window>(nativeWindowId);
    const Time time = userTime != 0 ? userTime : x11ServerTime(display, window);
    const auto target = pictureTargets_.find(nativeWindowId);
    if (xcb_connection_t* const toolkit = toolkitXcbConnection();
        toolkit != nullptr && target != pictureTargets_.end() && !target->second.managed) {
        // No window manager hands the keyboard to a window it does not manage: the window takes it,
        // with the time of the input that asked (a focus change older than the last one is refused
        // by the server). On the toolkit's connection, behind its map: the window is viewable.
        xcb_set_input_focus(toolkit, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(nativeWindowId),
                            static_cast<xcb_timestamp_t>(time));
        xcb_flush(toolkit);
        return;
    }
    const Atom userTimeAtom = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const long userTimeValue = static_cast<long>(time);
    XChangeProperty(display, window, userTimeAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTimeValue), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // an application's own request
    event.xclient.data.l[1] = static_cast<long>(time);
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

bool X11FloatingWindowSupport::hasInputFocus(std::uint64_t nativeWindowId) {
    xcb_connection_t* const toolkit = toolkitXcbConnection();
    if (toolkit == nullptr || nativeWindowId == 0) {
        return false;
    }
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    return reply && reply->focus == static_cast<xcb_window_t>(nativeWindowId);
}

void X11FloatingWindowSupport::setOwnShadowMargins(std::uint64_t nativeWindowId,
                                                   const WindowShadowMargins& margins) {
    auto* const display = static_cast<Display*>(display_);
    if (display == nullptr || nativeWindowId == 0) {
        return;
    }
    if (frameExtentsAtom_ == 0) {
        frameExtentsAtom_ = XInternAtom(display, "_GTK_FRAME_EXTENTS", False);
    }
    const std::array<long, 4> extents{margins.left, margins.right, margins.top, margins.bottom};
    XChangeProperty(display, static_cast<::Window>(nativeWindowId), frameExtentsAtom_, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents.data()),
                    static_cast<int>(extents.size()));
    XFlush(display);
}

void X11FloatingWindowSupport::resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) {
    frameRepaint_.resizeAfterMap(static_cast<std::uint32_t>(nativeWindowId), width, height);
}

}  // namespace glimmet
