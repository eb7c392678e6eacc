#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/platform/InputEventTap.h"
#include "app/platform/linux/WindowStack.h"
#include "app/platform/linux/X11Connection.h"

class QSocketNotifier;
// Xlib's event, named without its header.
union _XEvent;

namespace glimmet {

// Which application shows the topmost window under the pointer, override-redirect windows (screen
// lockers, some prompts) included, which the window manager neither lists nor activates. A display
// connection of its own; main thread.
// Asked right after every release, before the selection is read, so it asks the server nothing it
// need not: what a top-level window shows is kept until that window, or one inside it, is
// created, mapped, unmapped, reparented or destroyed; which windows are under a gesture's point
// comes from the record the notices keep of the top-level windows and of the children of those met
// (their stacking, boxes, shapes), where it is sure. Elsewhere, and without a point, the server is
// asked where the pointer is, and the record reads what it lacked after the capture. A window the
// window manager activates is read at once, before a gesture in it asks.
class X11PointerWindow {
  public:
    // `pixelRatio`: device pixels per point of the positions given.
    explicit X11PointerWindow(double pixelRatio = 1.0);
    ~X11PointerWindow();
    X11PointerWindow(const X11PointerWindow&) = delete;
    X11PointerWindow& operator=(const X11PointerWindow&) = delete;

    // The identity (see ApplicationIdentity) of that window's application; none when it states
    // none. `at`: where the gesture that asks ended (top-left origin, in points); without one, the
    // pointer's position now.
    std::optional<std::string> identity(std::optional<ScreenPoint> at = std::nullopt);

    // The top-level window at a point of the root and its child there (0: none), as the record
    // tells them; none where it cannot tell. The server's pointer finds the same two.
    std::optional<std::pair<unsigned long, unsigned long>> recordedAt(int rootX, int rootY);
    // Reads what the record lacks for a point (the top-level windows, the children of the one
    // there) now instead of after the next identity that needed it.
    void completeRecord(int rootX, int rootY);
    // Requests sent to the server so far, for tests.
    std::uint64_t requestsSent() const;

  private:
    // Reads the root's notices and forgets what they make stale.
    void readNotices();
    void apply(const ::_XEvent& event);
    // Walks down from `top` to the client under the pointer and reads what it states.
    std::optional<std::string> describe(unsigned long top, int rootX, int rootY);
    // The children of `parent` as the server has them now; none when a notice came meanwhile.
    std::optional<WindowStack> readChildren(unsigned long parent);
    WindowStack::Shape shapeOf(unsigned long window, int width, int height, int border);
    // Asks the shapes the record lacks at a point; false when one is not a plain box.
    bool settleShapes(WindowStack& stack, int x, int y);
    void scheduleCompletion(int rootX, int rootY);
    // What the window the window manager just activated shows and the record of what is inside
    // it, read before a gesture in it asks (the first gesture in a window paid 6 to 10 round trips).
    void schedulePreparation();
    void prepareActive();

    X11Connection connection_;
    double pixelRatio_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // By the top-level window under the pointer and its child there.
    std::map<std::pair<unsigned long, unsigned long>, std::optional<std::string>> known_;
    std::uint64_t changes_ = 0;
    // Every notice read, whatever it told.
    std::uint64_t notices_ = 0;
    int shapeEvents_ = -1;
    std::optional<WindowStack> topLevel_;
    // The children of the top-level windows met, by the top-level window.
    std::map<unsigned long, WindowStack> inside_;
    bool completionScheduled_ = false;
    bool preparationScheduled_ = false;
    unsigned long activeWindowAtom_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
