// The record of the windows under a point against the server's own answer: the two pointer queries
// the check of the window under the pointer asked before every capture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/linux/X11PointerWindow.h"

// Xlib last: its macros (Bool, Status, None) break the headers before it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace glimmet {
namespace {

class Windows {
  public:
    Windows() : display_(XOpenDisplay(nullptr)) {
        if (display_ != nullptr) {
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        }
    }
    ~Windows() {
        if (display_ == nullptr) {
            return;
        }
        // The next test's connection gets this one's window numbers, and a window manager still
        // unframing one of ours would move or hide that test's window of the same number: each
        // managed window goes first, and the connection closes once its frame is gone.
        for (const ::Window window : managed_) {
            XDestroyWindow(display_, window);
        }
        XSync(display_, False);
        const QDeadlineTimer deadline(5000);
        while (anyFrameLeft() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        XCloseDisplay(display_);
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    Display* display() const { return display_; }

    // A window the window manager frames, or one it leaves alone (a screen locker's kind).
    ::Window add(int x, int y, int width, int height, bool overrideRedirect, int border = 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect ? True : False;
        const ::Window window =
            XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, border, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        std::string name = "record-probe";
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(display_, window, &hint);
        XSizeHints size{};
        size.flags = USPosition | PPosition;
        size.x = x;
        size.y = y;
        XSetWMNormalHints(display_, window, &size);
        XMapRaised(display_, window);
        // A managed window is shown once the window manager framed and showed it: each notice
        // of the tree is a moment to look.
        XWindowAttributes shown{};
        while (XGetWindowAttributes(display_, window, &shown) != 0 && shown.map_state != IsViewable) {
            XEvent event;
            XNextEvent(display_, &event);
        }
        settle();
        if (const auto placed = overrideRedirect ? std::nullopt : tree(window)) {
            managed_.push_back(window);
            // A window manager that did not reparent it leaves no frame to wait for.
            if (placed->parent != DefaultRootWindow(display_)) {
                frames_.push_back(placed->parent);
            }
        }
        return window;
    }

    void settle() { XSync(display_, True); }

    // The pointer's own answer at a point: the top-level window and its child there.
    std::pair<unsigned long, unsigned long> queried(int x, int y) {
        const ::Window root = DefaultRootWindow(display_);
        XWarpPointer(display_, 0, root, 0, 0, 0, 0, x, y);
        XSync(display_, False);
        ::Window rootReturn = 0;
        ::Window top = 0;
        ::Window inner = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display_, root, &rootReturn, &top, &rootX, &rootY, &windowX, &windowY, &mask);
        if (top != 0) {
            XQueryPointer(display_, top, &rootReturn, &inner, &rootX, &rootY, &windowX, &windowY, &mask);
        }
        return {top, inner};
    }

  private:
    struct Tree {
        ::Window parent = 0;
        std::vector<::Window> children;
    };

    std::optional<Tree> tree(::Window window) const {
        ::Window root = 0;
        Tree tree;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, window, &root, &tree.parent, &children, &count) == 0) {
            return std::nullopt;
        }
        tree.children.assign(children, children + count);
        XFree(children);
        return tree;
    }

    bool anyFrameLeft() const {
        const auto top = tree(DefaultRootWindow(display_));
        return top && std::ranges::any_of(frames_, [&](::Window frame) {
                   return std::ranges::find(top->children, frame) != top->children.end();
               });
    }

    Display* display_;
    std::vector<::Window> managed_;
    std::vector<::Window> frames_;
};

struct Comparison {
    int answered = 0;
    int unsure = 0;
    std::vector<std::string> wrong;
};

// Every point of a grid over the windows: where the record answers, the server's answer.
Comparison compare(Windows& windows, X11PointerWindow& pointer) {
    Comparison result;
    for (int y = 5; y < 760; y += 23) {
        for (int x = 5; x < 1000; x += 29) {
            pointer.completeRecord(x, y);
            const auto recorded = pointer.recordedAt(x, y);
            const auto queried = windows.queried(x, y);
            if (!recorded) {
                ++result.unsure;
                continue;
            }
            ++result.answered;
            if (*recorded != queried) {
                result.wrong.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ") recorded " +
                                       std::to_string(recorded->first) + "/" +
                                       std::to_string(recorded->second) + ", server " +
                                       std::to_string(queried.first) + "/" + std::to_string(queried.second));
            }
        }
    }
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(PointerWindowRecordDesktopTest, FindsTheWindowsThePointerQueriesFindAsTheTreeChanges) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    Windows windows;
    ASSERT_NE(windows.display(), nullptr);
    X11PointerWindow pointer;
    Display* dpy = windows.display();

    windows.add(100, 100, 300, 200, false);
    const ::Window over = windows.add(250, 150, 150, 150, true);
    const ::Window bordered = windows.add(600, 300, 120, 90, true, 7);
    // Only its left half takes the pointer.
    const ::Window halfShaped = windows.add(50, 420, 200, 120, true);
    XRectangle left{0, 0, 100, 120};
    XShapeCombineRectangles(dpy, halfShaped, ShapeInput, 0, 0, &left, 1, ShapeSet, Unsorted);
    // The pointer goes through it, as through a compositor's overlay.
    const ::Window passThrough = windows.add(150, 150, 300, 300, true);
    XShapeCombineRectangles(dpy, passThrough, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    const ::Window hidden = windows.add(700, 80, 200, 150, true);
    XUnmapWindow(dpy, hidden);
    windows.settle();

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"as made", [] {}},
        {"restacked",
         [&] {
             XLowerWindow(dpy, over);
             XRaiseWindow(dpy, bordered);
         }},
        {"moved and resized", [&] { XMoveResizeWindow(dpy, over, 500, 50, 260, 400); }},
        {"shown again", [&] { XMapRaised(dpy, hidden); }},
        {"one hidden, one gone",
         [&] {
             XUnmapWindow(dpy, bordered);
             XDestroyWindow(dpy, over);
         }},
        {"a shape set after it was met",
         [&] {
             XRectangle top{0, 0, 200, 60};
             XShapeCombineRectangles(dpy, hidden, ShapeInput, 0, 0, &top, 1, ShapeSet, Unsorted);
         }},
        {"a new window on top", [&] { windows.add(80, 80, 500, 500, true); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        windows.settle();
        const auto result = compare(windows, pointer);
        EXPECT_TRUE(result.wrong.empty()) << what << ":\n" << joined(result.wrong);
        // Where it is sure it answers: everywhere but on windows with a shape of their own.
        EXPECT_GT(result.answered, result.unsure * 4) << what;
    }
    // A window with a shape of its own is always the server's to tell.
    EXPECT_FALSE(pointer.recordedAt(60, 430)) << "a shaped window";
}

// The record gives up a read that the tree changed under (another program's window coming or going
// on a busy server) and reads again when next asked, as the next gesture asks.
void completeRecordAt(X11PointerWindow& pointer, int x, int y) {
    const QDeadlineTimer deadline(5000);
    pointer.completeRecord(x, y);
    while (!pointer.recordedAt(x, y) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        pointer.completeRecord(x, y);
    }
}

void rename(Display* display, ::Window window, const char* program) {
    std::string name(program);
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(display, window, &hint);
    XSync(display, False);
}

// What a window showed is kept over other windows' comings and goings (a capsule shown and hidden
// after each gesture), and a window shown over the gesture's point is seen at once.
TEST(PointerWindowRecordDesktopTest, KeepsAWindowsApplicationOverOtherWindowsAndSeesOneShownOverIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    Windows windows;
    ASSERT_NE(windows.display(), nullptr);
    Display* dpy = windows.display();
    X11PointerWindow pointer;
    const ::Window first = windows.add(820, 620, 150, 120, true);
    rename(dpy, first, "first-program");
    const ScreenPoint at{860, 660};
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "first-program");

    const ::Window elsewhere = windows.add(20, 20, 100, 100, true);
    XUnmapWindow(dpy, elsewhere);
    XDestroyWindow(dpy, elsewhere);
    windows.settle();
    rename(dpy, first, "renamed-program");
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "first-program") << "read again for another window's coming and going";

    // A window new to the record is the server's to tell (where the pointer is) until the record
    // has read its shape, which it does after the capture that asked.
    const ::Window locker = windows.add(800, 600, 200, 200, true);
    rename(dpy, locker, "locker-program");
    windows.queried(860, 660);
    EXPECT_EQ(pointer.identity(at), "locker-program");
    const QDeadlineTimer deadline(5000);
    while (!pointer.recordedAt(860, 660) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(pointer.recordedAt(860, 660), std::pair(locker, 0UL)) << "read after the capture";
    // Shown again over the point: seen by the record at once, the pointer elsewhere.
    XUnmapWindow(dpy, locker);
    windows.settle();
    windows.queried(10, 10);
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "first-program");
    XMapRaised(dpy, locker);
    windows.settle();
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "locker-program");
    XUnmapWindow(dpy, locker);
    windows.settle();
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "first-program");
    XUnmapWindow(dpy, first);
    XMapRaised(dpy, first);
    windows.settle();
    completeRecordAt(pointer, 860, 660);
    EXPECT_EQ(pointer.identity(at), "renamed-program") << "shown again: read again";
}

// A window the window manager activates is read before a gesture in it asks: the first gesture
// there walked the frame and read the client's properties, 6 to 10 round trips behind the release.
TEST(PointerWindowRecordDesktopTest, ReadsAnActivatedWindowBeforeAGestureInItAsks) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    Windows windows;
    ASSERT_NE(windows.display(), nullptr);
    Display* dpy = windows.display();
    X11PointerWindow pointer;
    for (const int left : {300, 600}) {
        const ::Window managed = windows.add(left, 300, 200, 150, false);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                      QStringLiteral("--sync"), QString::number(managed)});
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(dpy, managed, DefaultRootWindow(dpy), 100, 75, &x, &y, &child);
        const QDeadlineTimer deadline(5000);
        while (!pointer.recordedAt(x, y) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const auto before = pointer.requestsSent();
        EXPECT_EQ(pointer.identity(ScreenPoint{static_cast<double>(x), static_cast<double>(y)}),
                  "record-probe");
        EXPECT_EQ(pointer.requestsSent(), before) << "window at " << left;
    }
}

}  // namespace
}  // namespace glimmet
