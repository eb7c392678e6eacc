// The frame repaint against the X server and its window manager: the compositor is asked to draw
// around a shown window again only after it heard of the frame's new size, and only when there is
// a compositor.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/linux/X11FrameRepaint.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {
namespace {

using Clock = std::chrono::steady_clock;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(const Area& other) const {
        return x <= other.x && y <= other.y && x + width >= other.x + other.width &&
               y + height >= other.y + other.height;
    }
};

// Hears on the root window what a compositor hears: the top-level windows' notices and the root's
// exposures, in the order the server sends them.
class RootListener {
  public:
    RootListener() : connection_(xcb_connect(nullptr, &screen_)) {
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
        for (int skip = screen_; skip > 0 && roots.rem > 0; --skip) {
            xcb_screen_next(&roots);
        }
        root_ = roots.data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
        sync();
    }

    xcb_connection_t* connection() const { return connection_.get(); }

    // Owns the compositing manager's selection, as a running compositor does.
    void actAsCompositor() {
        const xcb_window_t owner = xcb_generate_id(connection());
        xcb_create_window(connection(), XCB_COPY_FROM_PARENT, owner, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
        const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection(),
            xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr));
        ASSERT_TRUE(atom);
        xcb_set_selection_owner(connection(), owner, atom->atom, XCB_CURRENT_TIME);
        sync();
    }

    // A window of `width` by `height` that the window manager framed and mapped; its frame.
    // `fixedSize`: its size hints allow no other size.
    std::pair<xcb_window_t, xcb_window_t> showManagedWindow(std::uint16_t width, std::uint16_t height,
                                                            bool fixedSize = false) {
        const xcb_window_t window = xcb_generate_id(connection());
        xcb_create_window(connection(), XCB_COPY_FROM_PARENT, window, root_, 200, 150, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (fixedSize) {
            // WM_NORMAL_HINTS with PMinSize and PMaxSize: flags, four unused, then the sizes.
            std::array<std::uint32_t, 18> hints{};
            hints[0] = 16 | 32;
            hints[5] = hints[7] = width;
            hints[6] = hints[8] = height;
            xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
        }
        xcb_map_window(connection(), window);
        xcb_flush(connection());
        xcb_window_t frame = XCB_NONE;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (auto event = next(deadline)) {
            const auto type = (*event)->response_type & 0x7f;
            if (type == XCB_REPARENT_NOTIFY) {
                const auto& notice = *reinterpret_cast<const xcb_reparent_notify_event_t*>(event->get());
                if (notice.window == window) {
                    frame = notice.parent;
                }
            } else if (type == XCB_MAP_NOTIFY && frame != XCB_NONE &&
                       reinterpret_cast<const xcb_map_notify_event_t*>(event->get())->window == frame) {
                return {window, frame};
            }
        }
        ADD_FAILURE() << "the window manager showed no frame";
        return {window, XCB_NONE};
    }

    Area geometryOf(xcb_window_t window) const {
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr));
        return geometry ? Area{geometry->x, geometry->y, geometry->width, geometry->height} : Area{};
    }

    // The next notice before the deadline.
    std::optional<XcbReply<xcb_generic_event_t>> next(Clock::time_point deadline) const {
        while (true) {
            if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
                return event;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection()) != 0) {
                return std::nullopt;
            }
            pollfd descriptor{xcb_get_file_descriptor(connection()), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    void sync() const {
        std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    }

  private:
    XcbConnection connection_;
    int screen_ = 0;
    xcb_window_t root_ = XCB_NONE;
};

bool isSentExposure(const xcb_generic_event_t& event) {
    return event.response_type == (XCB_EXPOSE | 0x80);
}

TEST(FrameRepaintDesktopTest, TheCompositorIsAskedToDrawAroundTheFrameOnlyAfterItsNewSize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    RootListener listener;
    ASSERT_NO_FATAL_FAILURE(listener.actAsCompositor());
    const auto [window, frame] = listener.showManagedWindow(300, 200);
    ASSERT_NE(frame, XCB_NONE);
    const Area shown = listener.geometryOf(frame);

    X11FrameRepaint repaint;
    repaint.resizeAfterMap(window, 300, 200);

    // The frame's sizes as the window manager gives them, and the exposure among them.
    bool resized = false;
    bool restored = false;
    std::optional<Area> exposed;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!exposed || !restored) {
        const auto event = listener.next(deadline);
        ASSERT_TRUE(event) << (exposed ? "the frame never got its size back" : "no exposure of the root");
        const xcb_generic_event_t& notice = **event;
        if ((notice.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(notice);
            if (configure.window == frame) {
                const bool asShown = configure.width == shown.width && configure.height == shown.height;
                restored = restored || (resized && asShown);
                resized = resized || !asShown;
            }
        } else if (isSentExposure(notice)) {
            const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(notice);
            EXPECT_TRUE(resized) << "exposed before the frame's new size";
            exposed = Area{expose.x, expose.y, expose.width, expose.height};
        }
    }
    // Around the frame by more than xcompmgr's shadow reaches (15 pixels up and left, 21 right and
    // down at its defaults).
    EXPECT_TRUE(exposed->contains(Area{shown.x - 24, shown.y - 24, shown.width + 48, shown.height + 48}))
        << exposed->x << "," << exposed->y << " " << exposed->width << "x" << exposed->height;
    // And the window is as big as it was, once the window manager has given it that size again
    // (the frame first, then the window).
    const auto settled = Clock::now() + std::chrono::seconds(10);
    while (listener.geometryOf(window).width != 300 && Clock::now() < settled) {
        listener.next(Clock::now() + std::chrono::milliseconds(20));
    }
    EXPECT_EQ(listener.geometryOf(window).width, 300);
    EXPECT_EQ(listener.geometryOf(window).height, 200);
}

// A frame the window manager keeps at its size sends no notice of a new one: its area is exposed
// as it is once the wait runs out, and the wait is the repaint's own thread's, never the caller's.
TEST(FrameRepaintDesktopTest, AFrameThatKeepsItsSizeIsExposedAfterTheWaitWithoutHoldingTheCaller) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    RootListener listener;
    ASSERT_NO_FATAL_FAILURE(listener.actAsCompositor());
    const auto [window, frame] = listener.showManagedWindow(260, 140, true);
    ASSERT_NE(frame, XCB_NONE);
    const Area shown = listener.geometryOf(frame);

    X11FrameRepaint repaint;
    repaint.resizeAfterMap(window, 260, 140);
    // Back at once: everything the server sent up to now holds no exposure, which comes only after
    // the thread's wait of 300 ms.
    listener.sync();
    while (auto event = listener.next(Clock::now())) {
        EXPECT_FALSE(isSentExposure(**event)) << "exposed before the wait ran out";
    }

    std::optional<Area> exposed;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!exposed) {
        const auto event = listener.next(deadline);
        ASSERT_TRUE(event) << "no exposure of the root";
        if (isSentExposure(**event)) {
            const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(**event);
            exposed = Area{expose.x, expose.y, expose.width, expose.height};
        }
    }
    EXPECT_TRUE(exposed->contains(Area{shown.x - 24, shown.y - 24, shown.width + 48, shown.height + 48}))
        << exposed->x << "," << exposed->y << " " << exposed->width << "x" << exposed->height;
    EXPECT_EQ(listener.geometryOf(frame).width, shown.width) << "the window manager kept its size";
}

TEST(FrameRepaintDesktopTest, WithoutACompositorTheWindowIsResizedAndNothingIsExposed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    RootListener listener;
    const auto [window, frame] = listener.showManagedWindow(240, 120);
    ASSERT_NE(frame, XCB_NONE);
    const Area shown = listener.geometryOf(frame);

    X11FrameRepaint repaint;
    repaint.resizeAfterMap(window, 240, 120);

    // Narrower, then as it was; then a while for an exposure that would follow.
    int sizes = 0;
    bool exposed = false;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (auto event = listener.next(deadline)) {
        const xcb_generic_event_t& notice = **event;
        if ((notice.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(notice);
            if (configure.window == frame && (configure.width == shown.width) == (sizes == 1)) {
                ++sizes;
                if (sizes == 2) {
                    deadline = Clock::now() + std::chrono::milliseconds(500);
                }
            }
        }
        exposed = exposed || isSentExposure(notice);
    }
    EXPECT_EQ(sizes, 2) << "narrower and back";
    EXPECT_FALSE(exposed);
}

}  // namespace
}  // namespace glimmet
