/*
 * Follows one X window over a private connection and records when the server reported each step of
 * it being shown. The constructor selects events on the window and on the root, then starts a
 * thread that waits on the socket, drains the queued events and files each under a mutex. The
 * measuring code calls reset() before the step it times and reads a copy through stamps()
 * afterwards. The destructor joins the thread before it closes the connection the thread reads
 * from.
 */
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

// What the X server tells a second client of one top-level window on its way to the screen, each
// stamped when a thread of its own reads it: the window manager's reparenting into its frame, the
// frame's map, the window's map, its first exposure, the keyboard focus, the window manager's
// WM_STATE and the configures it sent. Read on its own connection, so the toolkit's turns do not
// delay the stamps (the thread's own wake-up still does, on a busy machine).
class WindowEventWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // An empty slot means no such event was read since construction or the last reset().
    struct Stamps {
        std::optional<Clock::time_point> reparented;
        std::optional<Clock::time_point> frameMapped;
        std::optional<Clock::time_point> mapped;
        std::optional<Clock::time_point> exposed;
        std::optional<Clock::time_point> focused;
        std::optional<Clock::time_point> wmState;
        int configures = 0;
    };

    // If the connection fails, no thread starts and every slot stays empty.
    explicit WindowEventWatch(std::uint32_t window)
        : window_(window), connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        // Event masks are kept per client, so this selection leaves the toolkit's own on the same
        // window untouched.
        const std::uint32_t own = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE |
                                  XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &own);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // The frame is a child of the root and its id is unknown here, so its map can only be
        // learned from the root.
        const std::uint32_t children = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &children);
        // The 0 has the atom created if it does not exist yet; 8 is the length of the name.
        const auto cookie = xcb_intern_atom(connection_, 0, 8, "WM_STATE");
        if (xcb_intern_atom_reply_t* const reply = xcb_intern_atom_reply(connection_, cookie, nullptr)) {
            wmStateAtom_ = reply->atom;
            std::free(reply);
        }
        xcb_flush(connection_);
        thread_ = std::thread([this] { run(); });
    }
    ~WindowEventWatch() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        xcb_disconnect(connection_);
    }
    WindowEventWatch(const WindowEventWatch&) = delete;
    WindowEventWatch& operator=(const WindowEventWatch&) = delete;

    void reset() {
        const std::lock_guard lock(mutex_);
        stamps_ = {};
    }
    Stamps stamps() const {
        const std::lock_guard lock(mutex_);
        return stamps_;
    }

  private:
    // The first event wins: exposures read at 5 ms and 9 ms leave 5 ms.
    static void stamp(std::optional<Clock::time_point>& slot, Clock::time_point now) {
        if (!slot) {
            slot = now;
        }
    }

    void run() {
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_) {
            // The timeout bounds how long the destructor waits for stop_ to be noticed, about 50
            // ms.
            if (poll(&watched, 1, 50) <= 0) {
                continue;
            }
            // One read of the socket can queue several events inside xcb, and poll() does not
            // report those, so the queue is emptied before waiting again.
            while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_)) {
                take(*event, Clock::now());
                std::free(event);
            }
            // A broken connection would make poll() return at once every time and spin the loop.
            if (xcb_connection_has_error(connection_) != 0) {
                return;
            }
        }
    }

    void take(const xcb_generic_event_t& event, Clock::time_point now) {
        const std::lock_guard lock(mutex_);
        // The top bit marks events sent by another client: a window manager's synthetic
        // ConfigureNotify arrives as 150 and becomes 22.
        switch (event.response_type & 0x7F) {
            case XCB_REPARENT_NOTIFY: {
                const auto& reparent = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
                if (reparent.window == window_) {
                    stamp(stamps_.reparented, now);
                }
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
                // The root's selection reports other top-level windows too, and the first of them
                // to map fills frameMapped.
                stamp(map.window == window_ ? stamps_.mapped : stamps_.frameMapped, now);
                break;
            }
            // Exposure and focus are selected on the window alone, so these two cases need no
            // window check.
            case XCB_EXPOSE:
                stamp(stamps_.exposed, now);
                break;
            case XCB_FOCUS_IN:
                stamp(stamps_.focused, now);
                break;
            case XCB_PROPERTY_NOTIFY:
                if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == wmStateAtom_) {
                    stamp(stamps_.wmState, now);
                }
                break;
            case XCB_CONFIGURE_NOTIFY:
                if (reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window_) {
                    ++stamps_.configures;
                }
                break;
            default:
                break;
        }
    }

    const xcb_window_t window_;
    xcb_connection_t* const connection_;
    // Written before the thread starts and only read after that, so it needs no lock.
    xcb_atom_t wmStateAtom_ = XCB_NONE;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Stamps stamps_;
    std::thread thread_;
};
