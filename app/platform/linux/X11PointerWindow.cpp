#include "app/platform/linux/X11PointerWindow.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "app/platform/linux/XcbReply.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/shape.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
// clang-format on

namespace glimmet {

namespace {

int pointerWindowIgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window may go away meanwhile: its errors are no fault of ours.
class IgnoredErrors {
  public:
    IgnoredErrors() : previous_(XSetErrorHandler(pointerWindowIgnoreErrors)) {}
    ~IgnoredErrors() { XSetErrorHandler(previous_); }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

  private:
    XErrorHandler previous_;
};

// The questions about a window's shape, sent without waiting; its shape's notices are followed
// from then on.
struct ShapeQuestions {
    xcb_shape_query_extents_cookie_t extents;
    xcb_shape_get_rectangles_cookie_t input;
};

ShapeQuestions askShape(xcb_connection_t* xcb, unsigned long window) {
    const auto id = static_cast<xcb_window_t>(window);
    xcb_shape_select_input(xcb, id, 1);
    return {xcb_shape_query_extents(xcb, id), xcb_shape_get_rectangles(xcb, id, XCB_SHAPE_SK_INPUT)};
}

// What a window's input shape and bounding shape say of where it takes the pointer; waits for the
// answers to `asked`, which are taken once.
WindowStack::Shape shapeAnswer(xcb_connection_t* xcb, const ShapeQuestions& asked, int width, int height,
                               int border) {
    const XcbReply<xcb_shape_query_extents_reply_t> extents(
        xcb_shape_query_extents_reply(xcb, asked.extents, nullptr));
    const XcbReply<xcb_shape_get_rectangles_reply_t> input(
        xcb_shape_get_rectangles_reply(xcb, asked.input, nullptr));
    if (!extents || !input) {
        return WindowStack::Shape::unknown;
    }
    const int count = xcb_shape_get_rectangles_rectangles_length(input.get());
    if (count == 0) {
        return WindowStack::Shape::noInput;
    }
    const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(input.get());
    if (extents->bounding_shaped == 0 && count == 1 && rectangles[0].x == -border &&
        rectangles[0].y == -border && rectangles[0].width == width + 2 * border &&
        rectangles[0].height == height + 2 * border) {
        return WindowStack::Shape::plain;
    }
    return WindowStack::Shape::unknown;
}

}  // namespace

X11PointerWindow::X11PointerWindow(double pixelRatio) : pixelRatio_(pixelRatio > 0 ? pixelRatio : 1.0) {
    ::Display* dpy = connection_.handle();
    if (dpy == nullptr) {
        return;
    }
    int shapeError = 0;
    if (!XShapeQueryExtension(dpy, &shapeEvents_, &shapeError)) {
        shapeEvents_ = -1;
    }
    // The root's properties for the window the window manager activates.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask | PropertyChangeMask);
    activeWindowAtom_ = connection_.atom("_NET_ACTIVE_WINDOW");
    XFlush(dpy);
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readNotices(); });
}

X11PointerWindow::~X11PointerWindow() = default;

std::uint64_t X11PointerWindow::requestsSent() const {
    ::Display* dpy = connection_.handle();
    return dpy == nullptr ? 0 : XNextRequest(dpy) - 1;
}

void X11PointerWindow::readNotices() {
    ::Display* dpy = connection_.handle();
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == PropertyNotify) {
            // A property of the root changes no window's place: only an activation is looked at.
            if (event.xproperty.atom == activeWindowAtom_) {
                schedulePreparation();
            }
            continue;
        }
        ++notices_;
        apply(event);
    }
}

void X11PointerWindow::apply(const XEvent& event) {
    ::Display* dpy = connection_.handle();
    const Window root = DefaultRootWindow(dpy);
    if (shapeEvents_ >= 0 && event.type == shapeEvents_ + ShapeNotify) {
        // A shape that changed is not followed: the server is asked about that window again.
        const Window shaped = reinterpret_cast<const XShapeEvent&>(event).window;
        if (topLevel_) {
            topLevel_->reshaped(shaped, WindowStack::Shape::unknown);
        }
        for (auto& [top, children] : inside_) {
            children.reshaped(shaped, WindowStack::Shape::unknown);
        }
        return;
    }
    // The window whose children the notice is about, and the child.
    Window parent = 0;
    Window concerned = 0;
    switch (event.type) {
        case CreateNotify:
            parent = event.xcreatewindow.parent;
            concerned = event.xcreatewindow.window;
            break;
        case DestroyNotify:
            parent = event.xdestroywindow.event;
            concerned = event.xdestroywindow.window;
            break;
        case MapNotify:
            parent = event.xmap.event;
            concerned = event.xmap.window;
            break;
        case UnmapNotify:
            parent = event.xunmap.event;
            concerned = event.xunmap.window;
            break;
        case ConfigureNotify:
            parent = event.xconfigure.event;
            concerned = event.xconfigure.window;
            break;
        case GravityNotify:
            parent = event.xgravity.event;
            concerned = event.xgravity.window;
            break;
        case CirculateNotify:
            parent = event.xcirculate.event;
            concerned = event.xcirculate.window;
            break;
        case ReparentNotify:
            parent = event.xreparent.event;
            concerned = event.xreparent.window;
            break;
        default:
            return;
    }
    // A move, a resize or a change of the stacking order leaves every window's application as it
    // was. Whatever else befalls a top-level window, or the windows inside it, drops what it
    // showed: another window's coming and going (a capsule, a menu) leaves it as it was.
    if (event.type != ConfigureNotify && event.type != GravityNotify && event.type != CirculateNotify) {
        const Window top = parent == root ? concerned : parent;
        std::erase_if(known_, [top](const auto& entry) { return entry.first.first == top; });
        ++changes_;
    }
    WindowStack* stack = nullptr;
    if (parent == root) {
        stack = topLevel_ ? &*topLevel_ : nullptr;
    } else if (const auto found = inside_.find(parent); found != inside_.end()) {
        stack = &found->second;
    }
    const auto forget = [&] {
        if (parent == root) {
            topLevel_.reset();
        } else {
            inside_.erase(parent);
        }
    };
    if (event.type == DestroyNotify && parent == root) {
        inside_.erase(event.xdestroywindow.window);
    }
    if (stack == nullptr) {
        return;
    }
    bool followed = true;
    switch (event.type) {
        case CreateNotify: {
            const auto& created = event.xcreatewindow;
            WindowStack::Child child;
            child.id = created.window;
            child.x = created.x;
            child.y = created.y;
            child.width = created.width;
            child.height = created.height;
            child.border = created.border_width;
            // Its shape is asked for when a point falls on it.
            child.shape = WindowStack::Shape::unknown;
            followed = stack->created(child);
            break;
        }
        case DestroyNotify:
            followed = stack->destroyed(event.xdestroywindow.window);
            break;
        case MapNotify:
            followed = stack->shown(event.xmap.window, true);
            break;
        case UnmapNotify:
            followed = stack->shown(event.xunmap.window, false);
            break;
        case ConfigureNotify: {
            const auto& configured = event.xconfigure;
            followed = stack->configured(configured.window, configured.x, configured.y, configured.width,
                                         configured.height, configured.border_width, configured.above);
            break;
        }
        case GravityNotify:
            followed = stack->moved(event.xgravity.window, event.xgravity.x, event.xgravity.y);
            break;
        case CirculateNotify:
            followed = stack->placed(event.xcirculate.window, event.xcirculate.place == PlaceOnTop);
            break;
        case ReparentNotify:
            // A window that came in is not known in full; one that left is gone from here.
            followed = event.xreparent.parent != parent && stack->destroyed(event.xreparent.window);
            if (parent == root && event.xreparent.parent != root) {
                inside_.erase(event.xreparent.window);
            }
            break;
        default:
            break;
    }
    if (!followed) {
        forget();
    }
}

WindowStack::Shape X11PointerWindow::shapeOf(unsigned long window, int width, int height, int border) {
    if (shapeEvents_ < 0) {
        return WindowStack::Shape::plain;
    }
    xcb_connection_t* const xcb = XGetXCBConnection(connection_.handle());
    return shapeAnswer(xcb, askShape(xcb, window), width, height, border);
}

std::optional<WindowStack> X11PointerWindow::readChildren(unsigned long parent) {
    ::Display* dpy = connection_.handle();
    xcb_connection_t* const xcb = XGetXCBConnection(dpy);
    const IgnoredErrors ignored;
    // What came before the reads below is older than their answers; what comes meanwhile may be
    // either.
    XSync(dpy, False);
    readNotices();
    const auto noticesBefore = notices_;
    Window root = 0;
    Window parentOf = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, parent, &root, &parentOf, &children, &count) == 0) {
        return std::nullopt;
    }
    const std::vector<Window> ids(children, children + count);
    if (children != nullptr) {
        XFree(children);
    }
    // Every question about every child goes out before the first answer is waited for: one wait
    // for the server, where asking window by window took four each (a desktop has dozens).
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        std::optional<ShapeQuestions> shape;
    };
    std::vector<Asked> asked;
    asked.reserve(ids.size());
    for (const Window id : ids) {
        asked.push_back(Asked{xcb_get_window_attributes(xcb, static_cast<xcb_window_t>(id)),
                              xcb_get_geometry(xcb, static_cast<xcb_drawable_t>(id)),
                              shapeEvents_ >= 0 ? std::optional(askShape(xcb, id)) : std::nullopt});
    }
    std::vector<WindowStack::Child> stack;
    bool complete = true;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Every answer is taken, those after a window that went away included.
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(xcb, asked[i].attributes, nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(xcb, asked[i].geometry, nullptr));
        if (!attributes || !geometry) {
            complete = false;
            if (asked[i].shape) {
                shapeAnswer(xcb, *asked[i].shape, 0, 0, 0);
            }
            continue;
        }
        WindowStack::Child child;
        child.id = ids[i];
        child.x = geometry->x;
        child.y = geometry->y;
        child.width = geometry->width;
        child.height = geometry->height;
        child.border = geometry->border_width;
        child.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        child.shape = asked[i].shape
                          ? shapeAnswer(xcb, *asked[i].shape, child.width, child.height, child.border)
                          : WindowStack::Shape::plain;
        stack.push_back(child);
    }
    XSync(dpy, False);
    readNotices();
    if (!complete || notices_ != noticesBefore) {
        return std::nullopt;
    }
    return WindowStack(std::move(stack));
}

bool X11PointerWindow::settleShapes(WindowStack& stack, int x, int y) {
    // Each child asked about is followed by its shape's notices from then on.
    for (const WindowStack::Child* unsure = stack.unsureAt(x, y); unsure != nullptr;
         unsure = stack.unsureAt(x, y)) {
        const auto shape = shapeOf(unsure->id, unsure->width, unsure->height, unsure->border);
        stack.reshaped(unsure->id, shape);
        if (shape == WindowStack::Shape::unknown) {
            return false;
        }
    }
    return true;
}

void X11PointerWindow::completeRecord(int rootX, int rootY) {
    ::Display* dpy = connection_.handle();
    if (dpy == nullptr) {
        return;
    }
    const IgnoredErrors ignored;
    XSync(dpy, False);
    readNotices();
    if (!topLevel_) {
        topLevel_ = readChildren(DefaultRootWindow(dpy));
    }
    if (!topLevel_ || !settleShapes(*topLevel_, rootX, rootY)) {
        return;
    }
    const auto top = topLevel_->childAt(rootX, rootY);
    if (!top || *top == 0) {
        return;
    }
    if (!inside_.contains(*top)) {
        // Its children's comings and goings, from now on.
        XSelectInput(dpy, *top, SubstructureNotifyMask);
        auto children = readChildren(*top);
        if (!children || !topLevel_ || topLevel_->find(*top) == nullptr) {
            return;
        }
        inside_.insert_or_assign(*top, std::move(*children));
    }
    const auto* box = topLevel_->find(*top);
    settleShapes(inside_.at(*top), rootX - box->x - box->border, rootY - box->y - box->border);
}

std::optional<std::pair<unsigned long, unsigned long>> X11PointerWindow::recordedAt(int rootX, int rootY) {
    if (connection_.handle() == nullptr) {
        return std::nullopt;
    }
    readNotices();
    if (!topLevel_) {
        return std::nullopt;
    }
    const auto top = topLevel_->childAt(rootX, rootY);
    if (!top) {
        return std::nullopt;
    }
    if (*top == 0) {
        return std::pair(0UL, 0UL);
    }
    const auto* box = topLevel_->find(*top);
    const auto children = inside_.find(*top);
    if (box == nullptr || children == inside_.end()) {
        return std::nullopt;
    }
    // Its children are placed from the inside corner, within the border; the server does not clip
    // them to it when it looks for the pointer.
    const auto inner = children->second.childAt(rootX - box->x - box->border, rootY - box->y - box->border);
    if (!inner) {
        return std::nullopt;
    }
    return std::pair(*top, *inner);
}

void X11PointerWindow::scheduleCompletion(int rootX, int rootY) {
    if (completionScheduled_) {
        return;
    }
    completionScheduled_ = true;
    // After the capture that asked: the reads take a round trip per window.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(alive_), rootX, rootY] {
        if (alive.expired()) {
            return;
        }
        completionScheduled_ = false;
        completeRecord(rootX, rootY);
    });
}

void X11PointerWindow::schedulePreparation() {
    if (preparationScheduled_) {
        return;
    }
    preparationScheduled_ = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) {
            return;
        }
        preparationScheduled_ = false;
        prepareActive();
    });
}

void X11PointerWindow::prepareActive() {
    ::Display* dpy = connection_.handle();
    const IgnoredErrors ignored;
    const auto active = connection_.cardinals(DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (active.empty() || active.front() == 0) {
        return;
    }
    // The middle of the client, where a gesture in it will most likely end.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    Window child = 0;
    const Window client = active.front();
    if (XGetGeometry(dpy, client, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
        XTranslateCoordinates(dpy, client, root, static_cast<int>(width / 2), static_cast<int>(height / 2),
                              &x, &y, &child) == 0) {
        return;
    }
    if (const auto recorded = recordedAt(x, y); recorded && known_.contains(*recorded)) {
        return;
    }
    completeRecord(x, y);
    // Only where the record now tells the windows there: elsewhere the pointer would be asked.
    if (const auto recorded = recordedAt(x, y); recorded && !known_.contains(*recorded)) {
        identity(ScreenPoint{static_cast<double>(x) / pixelRatio_, static_cast<double>(y) / pixelRatio_});
    }
}

std::optional<std::string> X11PointerWindow::identity(std::optional<ScreenPoint> at) {
    ::Display* dpy = connection_.handle();
    if (dpy == nullptr) {
        return std::nullopt;
    }
    const IgnoredErrors ignored;
    Window top = 0;
    Window inner = 0;
    int rootX = 0;
    int rootY = 0;
    std::optional<std::pair<int, int>> point;
    std::optional<std::pair<unsigned long, unsigned long>> recorded;
    if (at) {
        point = std::pair(static_cast<int>(std::lround(at->x * pixelRatio_)),
                          static_cast<int>(std::lround(at->y * pixelRatio_)));
        std::tie(rootX, rootY) = *point;
        recorded = recordedAt(rootX, rootY);
    }
    if (recorded) {
        top = recorded->first;
        inner = recorded->second;
    } else {
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &top, &rootX, &rootY, &x, &y, &mask);
        // Which window inside it, too: a window manager's frame holds one client, but a virtual
        // root holds them all.
        if (top != 0) {
            XQueryPointer(dpy, top, &root, &inner, &rootX, &rootY, &x, &y, &mask);
        }
        // Each reply comes after every notice the server sent before it.
        readNotices();
        if (point) {
            scheduleCompletion(point->first, point->second);
        }
    }
    const auto key = std::pair(top, inner);
    if (const auto known = known_.find(key); known != known_.end()) {
        return known->second;
    }
    const auto changesBefore = changes_;
    auto found = describe(top, rootX, rootY);
    XSync(dpy, False);
    readNotices();
    // What a window that went away meanwhile gave is not kept.
    if (top != 0 && changes_ == changesBefore) {
        known_.emplace(key, found);
    }
    return found;
}

std::optional<std::string> X11PointerWindow::describe(unsigned long top, int rootX, int rootY) {
    ::Display* dpy = connection_.handle();
    // A managed window sits in the window manager's frame: its client is the first window down the
    // pointer's path that carries WM_STATE.
    const unsigned long wmState = connection_.atom("WM_STATE");
    Window client = top;
    Window current = top;
    for (int depth = 0; current != 0 && depth < 4; ++depth) {
        if (!connection_.cardinals(current, "WM_STATE", wmState, 1).empty()) {
            client = current;
            break;
        }
        Window child = 0;
        int childX = 0;
        int childY = 0;
        if (XTranslateCoordinates(dpy, DefaultRootWindow(dpy), current, rootX, rootY, &childX, &childY,
                                  &child) == 0) {
            break;
        }
        current = child;
    }
    std::optional<std::string> found;
    if (client != 0) {
        const auto pids = connection_.cardinals(client, "_NET_WM_PID", XA_CARDINAL, 1);
        const std::int64_t pid = !pids.empty() && pids.front() > 0 ? static_cast<std::int64_t>(pids.front())
                                                                   : connection_.creatorPID(client);
        found = ApplicationIdentity::identify(connection_.windowClues(client, pid));
    }
    return found;
}

}  // namespace glimmet
