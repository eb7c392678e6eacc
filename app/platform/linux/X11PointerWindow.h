#pragma once

#include <optional>
#include <string>

#include "app/platform/linux/X11Connection.h"

namespace glimmet {

// Which application shows the topmost window under the pointer, override-redirect windows (screen
// lockers, some prompts) included, which the window manager neither lists nor activates. A display
// connection of its own; main thread.
class X11PointerWindow {
  public:
    X11PointerWindow() = default;
    X11PointerWindow(const X11PointerWindow&) = delete;
    X11PointerWindow& operator=(const X11PointerWindow&) = delete;

    // The identity (see ApplicationIdentity) of that window's application; none when it states none.
    std::optional<std::string> identity();

  private:
    X11Connection connection_;
};

}  // namespace glimmet
