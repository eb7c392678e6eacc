#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/Clipboard.h"
#include "app/platform/linux/X11IncrTransfers.h"

struct xcb_connection_t;
struct xcb_selection_request_event_t;
struct xcb_property_notify_event_t;

namespace glimmet {

// The freedesktop clipboard-manager hand-over on a connection of its own, made for it: CLIPBOARD
// moves to this connection's window (at the time the program took it), SAVE_TARGETS is asked of
// the manager, and the manager's requests for the content are answered until it replies or the
// deadline passes. Every wait is bounded by the deadline and reads at most one buffer of events
// at a time, so a client that floods the owner with requests cannot hold it; whatever was not
// answered by then is dropped unread when the connection closes, and the selection with it.
class X11ClipboardHandOver {
  public:
    // `displayName` as the program's connection was opened; `ownerTime` the time it took CLIPBOARD.
    X11ClipboardHandOver(const std::string& displayName, ClipboardItem item, std::uint32_t ownerTime);
    ~X11ClipboardHandOver();
    X11ClipboardHandOver(const X11ClipboardHandOver&) = delete;
    X11ClipboardHandOver& operator=(const X11ClipboardHandOver&) = delete;

    // True when the manager said it saved the content.
    bool run(std::chrono::steady_clock::time_point deadline);

  private:
    bool takeSelection();
    void answer(const xcb_selection_request_event_t& request);
    void continueTransfer(const xcb_property_notify_event_t& notify);
    void watchRequestor(std::uint32_t requestor, std::uint32_t events);
    void forgetIdleTransfers();
    std::uint32_t atom(const std::string& name) const;
    std::string atomName(std::uint32_t atom) const;

    ClipboardItem item_;
    std::uint32_t ownerTime_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    // Every atom the hand-over names, interned once: a request never costs a round trip.
    std::vector<std::pair<std::string, std::uint32_t>> atoms_;
    X11IncrTransfers transfers_;
    bool lost_ = false;
};

}  // namespace glimmet
