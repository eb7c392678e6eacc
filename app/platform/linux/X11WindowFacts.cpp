/*
 * Reads properties and, on request, the placement of a batch of windows over XCB. The constructor
 * connects and finds the root window; read() resolves the atoms, sends the requests for the whole
 * batch, then takes the replies in the same window order. The helpers turn a cookie into numbers,
 * a text or a name pair, and treat a missing property or one of the wrong format as no value. The
 * atom cache and the request counter are changed without a lock, so calls on one object must not
 * overlap.
 */
#include "app/platform/linux/X11WindowFacts.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/platform/linux/XcbReply.h"

namespace glimmet {

namespace {

template <typename T>
using Reply = XcbReply<T>;

// A reply, or none on an error (a window destroyed meanwhile), which is dropped.
template <typename T, typename Cookie, typename Fetch>
Reply<T> take(xcb_connection_t* connection, Cookie cookie, Fetch fetch) {
    // XCB hands the error over as allocated memory that the caller frees; it stays null on
    // success, and freeing null does nothing.
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(fetch(connection, cookie, &error));
    std::free(error);
    return reply;
}

// A property's reply; `windowGone` tells whether it failed because the window no longer exists.
Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie,
                                              bool* windowGone = nullptr) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    // Only a bad-window error counts as gone. A broken connection gives neither reply nor error,
    // so the flag is then false although the reply is empty.
    if (windowGone != nullptr) {
        *windowGone = error != nullptr && error->error_code == XCB_WINDOW;
    }
    std::free(error);
    return reply;
}

std::vector<std::uint32_t> cardinalsIn(const Reply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 32) {
        return {};
    }
    // XCB packs 32-bit items in 4 bytes each, unlike Xlib, which widens them to long. The length
    // is in bytes: 12 bytes give 3 items. A property that is not set has format 0 and was turned
    // away above.
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<std::uint32_t> cardinalsOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    return cardinalsIn(propertyReply(connection, cookie));
}

std::optional<std::string> textOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const auto reply = propertyReply(connection, cookie);
    // A property that is set but empty is reported like one that is not set.
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// WM_CLASS holds the instance and the class, each ended by a NUL; like Xlib, the class is what
// follows the first NUL, and empty for a lone name without one.
// WM_CLASS: the instance, then the class, each ended by a NUL (the last one may lack it).
std::optional<std::pair<std::string, std::string>> classOf(xcb_connection_t* connection,
                                                           xcb_get_property_cookie_t cookie) {
    const auto reply = propertyReply(connection, cookie);
    // Asked for as STRING, a property of another type answers with its real type and no value;
    // without the type check it would pass for a pair of empty names.
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) {
        return std::nullopt;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string value(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // The copy in `value` ends with a NUL of its own, so this stops there if the data has none.
    // "xterm\0XTerm\0" has 12 bytes: the length is 5 and the class starts at offset 6.
    std::size_t nameLength = std::strlen(value.c_str());
    const std::string instance(value.c_str(), nameLength);
    // No NUL in the data: for a lone "xterm", length and size are both 5. Stepping back to 4 makes
    // the class start at offset 5, the terminator, and so come out empty; offset 6 would lie
    // outside the string. Zero is handled apart because it would wrap around.
    if (nameLength == value.size()) {
        if (nameLength == 0) {
            return std::pair(std::string(), std::string());
        }
        --nameLength;
    }
    return std::pair(instance, std::string(value.c_str() + nameLength + 1));
}

}  // namespace

X11WindowFacts::X11WindowFacts() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    // xcb_connect gives an object even when it fails, so the destructor can disconnect it either
    // way. The root stays 0, and isOpen() then says false.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen that the display name selects; `rem` keeps the iterator from running
    // past the last one.
    for (; roots.rem > 0 && screen > 0; --screen) {
        xcb_screen_next(&roots);
    }
    if (roots.rem > 0) {
        root_ = roots.data->root;
    }
}

X11WindowFacts::~X11WindowFacts() {
    xcb_disconnect(connection_);
}

bool X11WindowFacts::isOpen() const {
    return xcb_connection_has_error(connection_) == 0 && root_ != 0;
}

std::uint32_t X11WindowFacts::atom(const char* name) {
    if (const auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    // The 0 lets the server create a name it does not know yet, so no atom means that the request
    // failed. Such a failure is not cached, and the next call asks again.
    const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    ++requests_;
    const auto reply = take<xcb_intern_atom_reply_t>(connection_, cookie, xcb_intern_atom_reply);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE) {
        atoms_[name] = value;
    }
    return value;
}

std::vector<std::optional<X11WindowFacts::Facts>> X11WindowFacts::read(
    const std::vector<unsigned long>& windows, bool withPlacement) {
    // Entries match `windows` by index, duplicates included, and stay empty until the window
    // proves to exist.
    std::vector<std::optional<Facts>> found(windows.size());
    if (!isOpen()) {
        return found;
    }
    // The atoms come before the batch because the first request for each name waits for its
    // answer; later reads find them in the cache.
    const std::uint32_t pid = atom("_NET_WM_PID");
    const std::uint32_t gtk = atom("_GTK_APPLICATION_ID");
    const std::uint32_t kde = atom("_KDE_NET_WM_DESKTOP_FILE");
    const std::uint32_t state = withPlacement ? atom("_NET_WM_STATE") : 0;
    const std::uint32_t type = withPlacement ? atom("_NET_WM_WINDOW_TYPE") : 0;
    const std::uint32_t opacity = withPlacement ? atom("_NET_WM_WINDOW_OPACITY") : 0;
    const std::uint32_t extents = withPlacement ? atom("_NET_FRAME_EXTENTS") : 0;
    struct Cookies {
        xcb_get_property_cookie_t pid, gtk, kde, wmClass, state, type, opacity, extents;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // Every request goes out before the first reply is waited for.
    std::vector<Cookies> cookies(windows.size());
    // Four properties per window; the placement adds four more properties, the attributes, the
    // geometry and the origin. 20 windows make 80 requests, or 220 with placement. Keep the
    // factors in step with the loop below.
    requests_ += windows.size() * (withPlacement ? 11 : 4);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto window = static_cast<xcb_window_t>(windows[i]);
        Cookies& c = cookies[i];
        if (withPlacement) {
            c.attributes = xcb_get_window_attributes(connection_, window);
        }
        // The last argument counts units of 4 bytes: 4096 reads up to 16384 bytes, 1024 up to
        // 4096. Longer values are cut there.
        c.pid = xcb_get_property(connection_, 0, window, pid, XCB_ATOM_CARDINAL, 0, 4096);
        c.gtk = xcb_get_property(connection_, 0, window, gtk, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        c.kde = xcb_get_property(connection_, 0, window, kde, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        c.wmClass = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
        if (withPlacement) {
            c.state = xcb_get_property(connection_, 0, window, state, XCB_ATOM_ATOM, 0, 4096);
            c.type = xcb_get_property(connection_, 0, window, type, XCB_ATOM_ATOM, 0, 4096);
            c.opacity = xcb_get_property(connection_, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 4096);
            c.extents = xcb_get_property(connection_, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4096);
            c.geometry = xcb_get_geometry(connection_, window);
            // The window's own 0,0 translated to the root gives its place on the screen however
            // deep it sits in frames; the geometry's position is relative to the parent.
            c.origin = xcb_translate_coordinates(connection_, window, root_, 0, 0);
        }
    }
    // Each cookie sent is redeemed, even once the window is known to be gone: XCB would otherwise
    // keep the unclaimed reply. The conditions here must therefore mirror those of the sending
    // loop.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Cookies& c = cookies[i];
        Facts facts;
        bool gone = false;
        if (withPlacement) {
            const auto attributes = take<xcb_get_window_attributes_reply_t>(connection_, c.attributes,
                                                                            xcb_get_window_attributes_reply);
            gone = !attributes;
            facts.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        // Without placement this is the one sign that the window is gone. A living window that has
        // no such property still sends a reply, just an empty one.
        bool pidWindowGone = false;
        facts.pids = cardinalsIn(propertyReply(connection_, c.pid, &pidWindowGone));
        gone = gone || pidWindowGone;
        facts.gtkApplicationID = textOf(connection_, c.gtk);
        facts.kdeDesktopFile = textOf(connection_, c.kde);
        if (auto names = classOf(connection_, c.wmClass)) {
            facts.wmInstance = std::move(names->first);
            facts.wmClass = std::move(names->second);
        }
        if (withPlacement) {
            facts.states = cardinalsOf(connection_, c.state);
            facts.types = cardinalsOf(connection_, c.type);
            facts.opacity = cardinalsOf(connection_, c.opacity);
            facts.frameExtents = cardinalsOf(connection_, c.extents);
            if (const auto geometry =
                    take<xcb_get_geometry_reply_t>(connection_, c.geometry, xcb_get_geometry_reply)) {
                facts.width = geometry->width;
                facts.height = geometry->height;
            } else {
                // The window can vanish between two requests of the batch, so an earlier success
                // does not prove that it still exists.
                gone = true;
            }
            if (const auto origin = take<xcb_translate_coordinates_reply_t>(
                    connection_, c.origin, xcb_translate_coordinates_reply)) {
                facts.rootX = origin->dst_x;
                facts.rootY = origin->dst_y;
            }
        }
        if (!gone) {
            found[i] = std::move(facts);
        }
    }
    return found;
}

}  // namespace glimmet
