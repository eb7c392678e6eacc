#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace glimmet {

// Which process owns PRIMARY: the owner window's _NET_WM_PID, or its nearest ancestor's (xterm
// owns the selection through an inner window). A display connection of its own; main thread.
class X11SelectionOwner {
  public:
    X11SelectionOwner();
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    std::optional<std::int32_t> primaryOwnerPID();

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace glimmet
