/*
 * Keeps a window list current on a background thread and hands out copies of it. The thread
 * selects notices on the root, the listed windows and their ancestors, reads the list, and feeds
 * each notice to the record; when the record no longer holds, it reads again until it does. It
 * then marks itself settled and sleeps in poll(). current() answers only in that settled state and
 * with nothing waiting on the socket. The record, the settled flag and the socket are shared under
 * one mutex; waits for the server are made without holding it.
 */
#include "app/platform/linux/X11WindowListWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "app/platform/linux/EwmhClients.h"
#include "app/platform/linux/X11Connection.h"
#include "app/platform/linux/X11WindowFacts.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {

namespace {

using Notice = WindowListRecord::Notice;

// Reduces an XCB event to its kind, the window it was reported on, the window it concerns and, for
// a property, the atom. The cast in each case is valid because the type code was checked first.
Notice noticeOf(const xcb_generic_event_t& event) {
    using Kind = Notice::Kind;
    const auto& e = event;
    // The top bit marks an event sent by another client. Without the mask, a synthetic
    // ConfigureNotify (22 + 128 = 150) would fall to the default case.
    switch (e.response_type & 0x7f) {
        // XCB delivers the errors of unchecked requests in the event queue, with type 0.
        case 0:
            return Notice{Kind::error, 0, 0, 0};
        case XCB_PROPERTY_NOTIFY: {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return Notice{Kind::property, p.window, p.window, p.atom};
        }
        case XCB_CREATE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_create_notify_event_t&>(e);
            return Notice{Kind::create, c.parent, c.window, 0};
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
            return Notice{Kind::destroy, d.event, d.window, 0};
        }
        case XCB_MAP_NOTIFY: {
            const auto& m = reinterpret_cast<const xcb_map_notify_event_t&>(e);
            return Notice{Kind::map, m.event, m.window, 0};
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& u = reinterpret_cast<const xcb_unmap_notify_event_t&>(e);
            return Notice{Kind::unmap, u.event, u.window, 0};
        }
        case XCB_CONFIGURE_NOTIFY: {
            // The window manager's synthetic one (a move told in root coordinates) too.
            const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            return Notice{Kind::configure, c.event, c.window, 0};
        }
        case XCB_GRAVITY_NOTIFY: {
            const auto& g = reinterpret_cast<const xcb_gravity_notify_event_t&>(e);
            return Notice{Kind::gravity, g.event, g.window, 0};
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_circulate_notify_event_t&>(e);
            return Notice{Kind::circulate, c.event, c.window, 0};
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& r = reinterpret_cast<const xcb_reparent_notify_event_t&>(e);
            return Notice{Kind::reparent, r.event, r.window, 0};
        }
        default:
            return Notice{Kind::other, 0, 0, 0};
    }
}

// The client stacking list, bottom to top; empty without one.
std::vector<unsigned long> stackingOf(xcb_connection_t* connection, xcb_window_t root,
                                      std::uint32_t stackingAtom) {
    // A window takes one 4-byte unit, so this reads at most 4096 windows.
    const auto cookie = xcb_get_property(connection, 0, root, stackingAtom, XCB_ATOM_WINDOW, 0, 4096);
    const XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(connection, cookie, nullptr));
    if (!stacking || stacking->format != 32) {
        return {};
    }
    const auto* items = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    return {items, items + xcb_get_property_value_length(stacking.get()) / 4};
}

// Asks for the notices of every window of the stacking list and of those above each up to the
// root, before the list is read: what changes after the read is told. Gives the windows watched:
// the stacking list's and the ones above them.
std::pair<std::vector<unsigned long>, std::vector<unsigned long>> watchWindows(xcb_connection_t* connection,
                                                                               xcb_window_t root,
                                                                               std::uint32_t stackingAtom) {
    const std::vector<unsigned long> clients = stackingOf(connection, root, stackingAtom);
    std::vector<unsigned long> ancestors;
    // A window gone meanwhile answers with an error, which is its own: checked requests keep it off
    // the notices (the window manager's next stacking list tells it is gone).
    std::vector<xcb_void_cookie_t> selections;
    const auto select = [&](xcb_window_t window, std::uint32_t mask) {
        selections.push_back(
            xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    };
    for (const auto client : clients) {
        // Clients also report property changes, since the list is built from their properties; for
        // the windows above them the structure is enough.
        select(static_cast<xcb_window_t>(client),
               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    // Starts with the clients so that a client that is also an ancestor is not selected again: a
    // second mask from the same connection replaces the first and would end its property notices.
    // It also makes a frame shared by two clients count once.
    std::set<unsigned long> seen(clients.begin(), clients.end());
    std::vector<unsigned long> level = clients;
    // A frame, sometimes a wrapper inside it: a few levels at most.
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        // The queries of one level go out together, so a level costs one wait. Client 10 in
        // wrapper 20 in frame 30 takes three levels: the parents found are 20, 30 and then the
        // root, which ends the climb.
        for (const auto window : level) {
            trees.push_back(xcb_query_tree(connection, static_cast<xcb_window_t>(window)));
        }
        std::vector<unsigned long> next;
        for (const auto tree : trees) {
            xcb_generic_error_t* error = nullptr;
            const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, tree, &error));
            std::free(error);
            if (!reply || reply->parent == root || reply->parent == XCB_WINDOW_NONE ||
                !seen.insert(reply->parent).second) {
                continue;
            }
            select(reply->parent, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            ancestors.push_back(reply->parent);
            next.push_back(reply->parent);
        }
        level = std::move(next);
    }
    // Waits until the server has handled the selections. The list is read on other connections,
    // and the server keeps no order between connections, so without this a change could fall
    // between the read and the selection unnoticed.
    for (const auto selection : selections) {
        std::free(xcb_request_check(connection, selection));
    }
    return {clients, ancestors};
}

}  // namespace

X11WindowListWatch::X11WindowListWatch(double devicePixelRatio)
    : devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without the eventfd the thread could not be woken to end, so none is started, and current()
    // gives nothing.
    if (wake_ >= 0) {
        thread_ = std::thread([this] { run(); });
    }
}

X11WindowListWatch::~X11WindowListWatch() {
    // The flag must be set before the wake-up, because the thread checks it right after poll()
    // returns. The eventfd is not read back, so a wake-up written before the thread reaches poll()
    // is not lost.
    stopping_ = true;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    // Closed after the join, as the thread polls this descriptor until it ends.
    if (wake_ >= 0) {
        close(wake_);
    }
}

std::optional<std::optional<std::vector<WindowDescription>>> X11WindowListWatch::current() {
    const std::lock_guard lock(lock_);
    if (!settled_ || !record_ || !record_->holds() || socket_ < 0) {
        return std::nullopt;
    }
    // Settled, the thread takes nothing off the socket before it takes the lock: whatever came
    // since it last looked is still there.
    pollfd waiting{socket_, POLLIN, 0};
    // Does not wait. Besides a waiting notice, a closed socket or a failed poll also gives a
    // nonzero result and sends the caller to the server.
    if (poll(&waiting, 1, 0) != 0) {
        return std::nullopt;
    }
    // The outer optional says whether the record can answer, the inner one is the answer, which
    // may itself be none.
    return std::optional<std::optional<std::vector<WindowDescription>>>(std::in_place, record_->list());
}

void X11WindowListWatch::run() {
    int screen = 0;
    const XcbConnection events(xcb_connect(nullptr, &screen));
    if (xcb_connection_has_error(events.get()) != 0) {
        return;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(events.get()));
    for (; roots.rem > 0 && screen > 0; --screen) {
        xcb_screen_next(&roots);
    }
    if (roots.rem == 0) {
        return;
    }
    const xcb_window_t root = roots.data->root;
    // The reads a caller would make, on connections of this thread's own.
    const X11Connection display;
    X11WindowFacts facts;
    if (!display.isOpen() || !facts.isOpen()) {
        return;
    }
    const std::uint32_t stacking = facts.atom("_NET_CLIENT_LIST_STACKING");
    // These are the properties that X11WindowFacts::read() asks for; one added there belongs here
    // too, so that the record learns of it.
    std::set<unsigned long> windowProperties{XCB_ATOM_WM_CLASS};
    for (const char* name :
         {"_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS",
          "_NET_WM_PID", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        windowProperties.insert(facts.atom(name));
    }
    // The root reports changes of the stacking list as property notices, and the creation,
    // mapping, moving and destruction of its direct children through the substructure mask.
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(events.get(), root, XCB_CW_EVENT_MASK, &rootMask);
    {
        // Callers may already be in current(), so the record and the socket appear together under
        // the lock.
        const std::lock_guard lock(lock_);
        record_.emplace(root, stacking, std::move(windowProperties));
        socket_ = xcb_get_file_descriptor(events.get());
    }
    // Follows every notice delivered so far; false when the connection broke.
    const auto follow = [&] {
        while (true) {
            const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(events.get()));
            if (!event) {
                // No event means either an empty queue or a broken connection, and the error state
                // tells them apart.
                return xcb_connection_has_error(events.get()) == 0;
            }
            const std::lock_guard lock(lock_);
            record_->follow(noticeOf(*event));
        }
    };
    while (!stopping_) {
        // Read again until a read outlives the notices that came while it ran; a new stacking list
        // alone costs one request, the stacking list itself.
        while (!stopping_) {
            bool confirm = false;
            {
                const std::lock_guard lock(lock_);
                if (record_->holds()) {
                    break;
                }
                confirm = record_->awaitsStacking();
            }
            if (confirm) {
                // The wait for the server comes before the lock, so a caller of current() is not
                // held up by a busy server; the full read below does the same.
                const auto now = stackingOf(events.get(), root, stacking);
                const std::lock_guard lock(lock_);
                record_->confirmStacking(now);
            } else {
                const auto [clients, ancestors] = watchWindows(events.get(), root, stacking);
                auto list = EwmhClients::windowList(display, facts, devicePixelRatio_);
                const std::lock_guard lock(lock_);
                record_->keep(std::move(list), clients, ancestors);
            }
            // Replies read on this connection can pull notices into XCB's own queue, where a poll
            // of the socket does not see them. Emptying the queue here is what lets current() rely
            // on the socket, and it lets notices that came during the read count against it.
            if (!follow()) {
                stopping_ = true;
            }
        }
        if (stopping_) {
            break;
        }
        {
            const std::lock_guard lock(lock_);
            settled_ = true;
        }
        // Sleeps without a limit until a notice or the destructor's wake-up. An interrupted poll
        // goes on as if woken: follow() finds nothing, and the loop comes back here.
        std::array<pollfd, 2> waits{pollfd{socket_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        {
            // Cleared before follow() takes anything off the socket. Otherwise a caller could find
            // the socket empty while a notice was read but not yet applied, and get an outdated
            // list.
            const std::lock_guard lock(lock_);
            settled_ = false;
        }
        if (stopping_ || !follow()) {
            break;
        }
    }
    // Runs before `events` is destroyed and its descriptor closed, so current() cannot poll a
    // number that may by then belong to another file.
    const std::lock_guard lock(lock_);
    settled_ = false;
    socket_ = -1;
}

}  // namespace glimmet
