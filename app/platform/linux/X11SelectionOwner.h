#pragma once

#include <cstdint>
#include <optional>

#include "app/platform/linux/X11Connection.h"

namespace glimmet {

// Which process owns PRIMARY: the owner window's _NET_WM_PID, or its nearest ancestor's (xterm
// owns the selection through an inner window); when none states one (Java's toolkit, older X
// programs, xclip), the client the X server knows created the owner window. Whether a clipboard
// manager runs. A display connection of its own, used by one thread at a time.
class X11SelectionOwner {
  public:
    X11SelectionOwner() = default;
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    std::optional<std::int32_t> primaryOwnerPID();
    // Some client holds CLIPBOARD_MANAGER: a clipboard manager that keeps what the clipboard held.
    bool clipboardManagerRuns();

  private:
    X11Connection connection_;
};

}  // namespace glimmet
