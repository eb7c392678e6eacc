/*
 * Passes one clipboard item to the desktop's clipboard manager over a private xcb connection. The
 * constructor interns the atoms and creates an unmapped window; run() takes CLIPBOARD with it,
 * asks the manager to save, then serves events until the outcome is known. Requests go to
 * answer(), which writes small content straight into the requestor's property and starts a chunked
 * transfer for large content. Each later deletion of that property brings continueTransfer() in
 * with the next chunk. window_ stays 0 when setup fails, and run() then returns false.
 */
#include "app/platform/linux/X11ClipboardHandOver.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/platform/linux/X11SelectionContent.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {

namespace {

// Names this code passes to atom() must stand here or among the item's targets; for others atom()
// returns 0.
constexpr std::array<const char*, 7> fixedAtoms = {
    "CLIPBOARD", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "TARGETS", "TIMESTAMP", "INCR", "GLIMMET_SAVE_TARGETS"};

// Counted in events handled, not bytes: of 130 queued events, flushes follow the 64th and the
// 128th, and the last two go out once the queue is empty.
constexpr int flushEvery = 64;

}  // namespace

X11ClipboardHandOver::X11ClipboardHandOver(const std::string& displayName, ClipboardItem item,
                                           std::uint32_t ownerTime)
    : item_(std::move(item)), ownerTime_(ownerTime) {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, so the destructor can disconnect in either
    // case.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    // Asked all at once: one round trip for every name.
    std::vector<std::string> names(fixedAtoms.begin(), fixedAtoms.end());
    for (std::string& name : X11SelectionContent(item_).targets()) {
        names.push_back(std::move(name));
    }
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const std::string& name : names) {
        cookies.push_back(
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        // A failed intern is kept as 0, the value atom() also gives for an unknown name.
        atoms_.emplace_back(names[i], reply ? reply->atom : 0);
    }
    transfers_ =
        X11IncrTransfers(X11IncrTransfers::chunkBytesFor(xcb_get_maximum_request_length(connection_)));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // xcb offers no indexed access to screens: display ":0.1" gives screenNumber 1, hence one
    // step. Running past the last screen leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return;
    }
    // This window owns the selection and receives the manager's reply. Selection events reach it
    // without a bit in the event mask.
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
}

X11ClipboardHandOver::~X11ClipboardHandOver() {
    // Closed without a round trip: requests the server still holds for this window go unread.
    xcb_disconnect(connection_);
}

std::uint32_t X11ClipboardHandOver::atom(const std::string& name) const {
    const auto found =
        std::find_if(atoms_.begin(), atoms_.end(), [&](const auto& entry) { return entry.first == name; });
    return found == atoms_.end() ? 0 : found->second;
}

// Interned names only, so no round trip. Zero is refused because failed interns are stored as 0
// and would otherwise match.
std::string X11ClipboardHandOver::atomName(std::uint32_t atom) const {
    const auto found =
        std::find_if(atoms_.begin(), atoms_.end(), [&](const auto& entry) { return entry.second == atom; });
    return found == atoms_.end() || atom == 0 ? std::string() : found->first;
}

bool X11ClipboardHandOver::takeSelection() {
    // At the time the program took it, so that TIMESTAMP stays true and no older request is ours.
    xcb_set_selection_owner(connection_, window_, atom("CLIPBOARD"), ownerTime_);
    // The server ignores a claim older than the selection's last change without reporting an
    // error, so only asking for the owner shows whether it worked.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom("CLIPBOARD")), nullptr));
    return owner && owner->owner == window_;
}

bool X11ClipboardHandOver::run(std::chrono::steady_clock::time_point deadline) {
    if (xcb_connection_has_error(connection_) != 0 || window_ == 0 || !takeSelection()) {
        return false;
    }
    const std::uint32_t manager = atom("CLIPBOARD_MANAGER");
    const std::uint32_t property = atom("GLIMMET_SAVE_TARGETS");
    xcb_delete_property(connection_, window_, property);
    // No list of targets: the manager asks for TARGETS and takes what it wants.
    xcb_convert_selection(connection_, window_, manager, atom("SAVE_TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    int sinceFlush = 0;
    while (xcb_connection_has_error(connection_) == 0) {
        // One event at a time, each read from the socket at most one buffer long, and the time
        // checked between them: no wait here outlasts the deadline.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            // The top bit marks events sent by another client, as a SelectionNotify from the
            // manager is: 159 (0x9f) masks to 31, XCB_SELECTION_NOTIFY.
            switch (event->response_type & 0x7f) {
                case XCB_SELECTION_REQUEST:
                    answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
                    break;
                case XCB_PROPERTY_NOTIFY:
                    continueTransfer(*reinterpret_cast<const xcb_property_notify_event_t*>(event.get()));
                    break;
                // Arrives through the structure mask set in answer(). The window is gone, so there
                // is no event mask to reset.
                case XCB_DESTROY_NOTIFY:
                    transfers_.forgetRequestor(
                        reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window);
                    break;
                case XCB_SELECTION_NOTIFY: {
                    const auto& reply = *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                    // Only the reply to SAVE_TARGETS ends the run; a property of XCB_NONE in it
                    // means the manager refused.
                    if (reply.selection == manager) {
                        return reply.property != XCB_NONE;
                    }
                    break;
                }
                // From here answer() refuses new requests, while transfers already begun go on,
                // since continueTransfer() does not look at lost_.
                case XCB_SELECTION_CLEAR:
                    // The manager took CLIPBOARD over; its last requests may still come.
                    lost_ = true;
                    break;
                default:
                    break;  // errors of requestors gone meanwhile
            }
            // Answers go out a batch at a time, also while requests keep coming.
            if (++sinceFlush == flushEvery) {
                xcb_flush(connection_);
                sinceFlush = 0;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
        }
        // Requests still in the buffer must leave before the wait, or the manager could be waiting
        // for an answer that was never sent.
        xcb_flush(connection_);
        sinceFlush = 0;
        // Rounded up: with 0.3 ms left a truncated value would be 0 and end the run early, while
        // this waits 1 ms.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal the loop checks the
        // connection, the queue and the time again.
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
    return false;
}

void X11ClipboardHandOver::answer(const xcb_selection_request_event_t& request) {
    // Obsolete clients name no property: the target is the property then.
    const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    // The refusal, sent unless a branch below stores something and names the property, so a
    // requestor is not left waiting.
    reply.property = XCB_NONE;
    // With ownerTime_ 5000, a request stamped 4990 is refused and one stamped 5000 is served;
    // XCB_CURRENT_TIME carries no time to compare and is accepted.
    const bool ours = !lost_ && request.selection == atom("CLIPBOARD") &&
                      (request.time == XCB_CURRENT_TIME || request.time >= ownerTime_);
    const X11SelectionContent content(item_);
    if (ours && request.target == atom("TARGETS")) {
        std::vector<std::uint32_t> atoms = {atom("TARGETS"), atom("TIMESTAMP")};
        for (const std::string& name : content.targets()) {
            atoms.push_back(atom(name));
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
        reply.property = property;
    } else if (ours && request.target == atom("TIMESTAMP")) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                            32, 1, &ownerTime_);
        reply.property = property;
    } else if (const auto data = ours ? content.data(atomName(request.target)) : std::nullopt) {
        // The view is used only within this call; a chunked transfer outlives it and gets its own
        // copy of the bytes.
        const std::string_view bytes = data->bytes();
        const std::uint32_t type = atom(data->type);
        if (!transfers_.needsChunks(bytes.size())) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                static_cast<std::uint32_t>(bytes.size()), bytes.data());
        } else {
            // Too large for one request: the requestor deletes the property for each next chunk;
            // its window going away ends the transfer.
            forgetIdleTransfers();
            // Before the INCR property is written, or its deletion could go unnoticed and the
            // transfer never start. After forgetIdleTransfers(), which may clear the mask of this
            // same requestor.
            watchRequestor(request.requestor,
                           XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            const auto size = static_cast<std::uint32_t>(bytes.size());
            // INCR announces the size instead of the data: for 1,000,000 bytes the property holds
            // that one 32-bit number. Its deletion asks for the first chunk.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"),
                                32, 1, &size);
            transfers_.begin(request.requestor, property, type, std::string(bytes),
                             X11IncrTransfers::Clock::now());
        }
        reply.property = property;
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&reply));
}

void X11ClipboardHandOver::continueTransfer(const xcb_property_notify_event_t& notify) {
    // Writing a chunk raises a notification too, with the state for a new value; reacting to it
    // would overwrite the chunk before it was read.
    if (notify.state != XCB_PROPERTY_DELETE) {
        return;
    }
    forgetIdleTransfers();
    const auto chunk = transfers_.next(notify.window, notify.atom, X11IncrTransfers::Clock::now());
    if (!chunk) {
        return;
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, notify.window, notify.atom, chunk->type, 8,
                        static_cast<std::uint32_t>(chunk->bytes.size()), chunk->bytes.data());
    // The mask covers the whole window, not one property, so it is cleared only once requestorDone
    // says so.
    if (chunk->requestorDone) {
        watchRequestor(notify.window, XCB_EVENT_MASK_NO_EVENT);
    }
}

// Replaces the mask this connection had on the window and leaves other clients' masks alone. If
// the window is gone, the error arrives as an event and falls to the default case in run().
void X11ClipboardHandOver::watchRequestor(std::uint32_t requestor, std::uint32_t events) {
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &events);
}

// No timer calls this: it runs when a chunked transfer begins or a property is deleted, so an idle
// transfer stays until then.
void X11ClipboardHandOver::forgetIdleTransfers() {
    for (const std::uint32_t requestor : transfers_.forgetIdle(X11IncrTransfers::Clock::now())) {
        watchRequestor(requestor, XCB_EVENT_MASK_NO_EVENT);
    }
}

}  // namespace glimmet
