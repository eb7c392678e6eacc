#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/linux/X11Connection.h"

class QSocketNotifier;

namespace glimmet {

// Which application shows the topmost window under the pointer, override-redirect windows (screen
// lockers, some prompts) included, which the window manager neither lists nor activates. A display
// connection of its own; main thread.
// Asked right after every release, before the selection is read: what a top-level window shows is
// kept until a window is created, mapped, unmapped, reparented or destroyed at the top of the
// tree, so a gesture in a window met before costs two round trips (which windows are under the
// pointer) instead of a walk down the tree and its properties.
class X11PointerWindow {
  public:
    X11PointerWindow();
    ~X11PointerWindow();
    X11PointerWindow(const X11PointerWindow&) = delete;
    X11PointerWindow& operator=(const X11PointerWindow&) = delete;

    // The identity (see ApplicationIdentity) of that window's application; none when it states none.
    std::optional<std::string> identity();

  private:
    // Reads the root's notices and forgets what they make stale.
    void readNotices();
    // Walks down from `top` to the client under the pointer and reads what it states.
    std::optional<std::string> describe(unsigned long top, int rootX, int rootY);

    X11Connection connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // By the top-level window under the pointer and its child there.
    std::map<std::pair<unsigned long, unsigned long>, std::optional<std::string>> known_;
    std::uint64_t changes_ = 0;
};

}  // namespace glimmet
