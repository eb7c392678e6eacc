// The window list the workspace keeps from the X notices against a read of the server, as openbox
// moves, raises, hides and closes real windows; and no request at all while nothing changes.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/linux/EwmhClients.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/X11Connection.h"
#include "app/platform/linux/X11WindowFacts.h"

// Xlib last: its macros (Bool, Status, None) break the headers before it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace glimmet {
namespace {

using List = std::optional<std::vector<WindowDescription>>;

// Windows the window manager frames, made and changed as a program would ask for it.
class ManagedWindows {
  public:
    // The Xlib calls of this class go over its own connection, apart from those of the workspace
    // under test and of the comparison reads.
    Display* display() const { return connection_.handle(); }

    ::Window add(const char* program, int x, int y, int width, int height) {
        // The size is that of the client area; the window manager may add a frame, so the test
        // compares later bounds with measured ones and not with these numbers.
        const ::Window window =
            XCreateSimpleWindow(display(), DefaultRootWindow(display()), x, y, width, height, 0, 0, 0);
        // XClassHint takes non-const pointers, so the name is copied into a string of its own.
        // XSetClassHint has stored it on the server side by the time the copy goes away.
        std::string name(program);
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(display(), window, &hint);
        XSizeHints size{};
        // Marks the position as chosen by the user and the program, so the window manager keeps it
        // instead of placing the window itself.
        size.flags = USPosition | PPosition;
        size.x = x;
        size.y = y;
        XSetWMNormalHints(display(), window, &size);
        // Xlib reads properties of format 32 as an array of long, even where long has 64 bits, so
        // the value must not be an int.
        const long pid = getpid();
        XChangeProperty(display(), window, XInternAtom(display(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(display(), window);
        // Waits until the server has handled the requests. The window manager acts on them later,
        // which is why the test still needs awaitServer.
        XSync(display(), False);
        return window;
    }

    // A request to the window manager about `window`, as a pager sends it.
    void ask(::Window window, const char* message, std::vector<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display(), message, False);
        event.xclient.format = 32;
        // A client message of format 32 carries five longs; further values are dropped and unset
        // ones stay zero.
        for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
            event.xclient.data.l[i] = data[i];
        }
        // Sent to the root window with the substructure masks, because that is where the window
        // manager listens for such requests.
        XSendEvent(display(), DefaultRootWindow(display()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display(), False);
    }

    Atom atom(const char* name) const { return XInternAtom(display(), name, False); }

  private:
    const X11Connection connection_;
};

// Null stands both for a list that could not be read and for a window that is not in it, so a
// check for absence must test the list as well. The pointer leads into `list` and is valid only as
// long as that list.
const WindowDescription* find(const List& list, ::Window window) {
    if (!list) {
        return nullptr;
    }
    for (const auto& description : *list) {
        if (description.number == static_cast<std::int64_t>(window)) {
            return &description;
        }
    }
    return nullptr;
}

// Text for failure messages. Layer and alpha show as -1 when the window has none, and a list that
// could not be read gives an empty text.
std::string describe(const List& list) {
    std::string text;
    for (const auto& window : list.value_or(std::vector<WindowDescription>{})) {
        text += std::to_string(window.number) + " " + window.ownerName + " layer " +
                std::to_string(window.layer.value_or(-1)) + " alpha " +
                std::to_string(window.alpha.value_or(-1));
        if (window.bounds) {
            text += " at " + std::to_string(window.bounds->x) + "," + std::to_string(window.bounds->y) + " " +
                    std::to_string(window.bounds->width) + "x" + std::to_string(window.bounds->height);
        }
        text += "\n";
    }
    return text;
}

// Waits for the window manager to be done: the server's list shows what `done` looks for and
// stays the same for a while.
List awaitServer(const std::function<List()>& fresh, const std::function<bool(const List&)>& done) {
    // When ten seconds pass first, the last list read is returned all the same, so the caller has
    // to test the condition again.
    const QDeadlineTimer deadline(10000);
    List last;
    int same = 0;
    while (!deadline.hasExpired()) {
        List now = fresh();
        // Counts reads in a row that meet the condition and equal the one before. With reads A, B,
        // B, B, B, where only B meets it, the count goes 0, 0, 1, 2, 3 and the wait ends at the
        // fifth; any difference starts it again at 0.
        same = done(now) && now == last ? same + 1 : 0;
        last = std::move(now);
        if (same >= 3) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return last;
}

// Waits until the workspace answers from its record: the list it gave without sending a request.
std::optional<List> awaitRecord(EwmhWorkspace& workspace) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const auto before = workspace.requestsSent();
        List list = workspace.windowList();
        // An unchanged request count across the call shows that the list came from the record and
        // not from the server.
        if (workspace.requestsSent() == before) {
            return list;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(WindowListRecordDesktopTest, AnswersAsTheServerDoesAsWindowsChangeAndAsksNothingMeanwhile) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through tests/desktop/run-under-xvfb";
    ManagedWindows windows;
    ASSERT_NE(windows.display(), nullptr);
    Display* dpy = windows.display();
    // The comparison reads use a connection and a facts object of their own, so they do not go
    // through the workspace whose requests are counted.
    const X11Connection freshDisplay;
    X11WindowFacts freshFacts;
    const auto fresh = [&] { return EwmhClients::windowList(freshDisplay, freshFacts, 1.0); };
    // Created before the test's windows, so it has to learn of them while it is running.
    EwmhWorkspace workspace;
    ASSERT_TRUE(workspace.isConnected());

    const ::Window first = windows.add("record-first", 100, 100, 300, 200);
    const ::Window second = windows.add("record-second", 250, 180, 320, 240);
    ::Window third = 0;
    const auto bounds = [](const List& list, ::Window window) {
        const auto* found = find(list, window);
        return found != nullptr ? found->bounds : std::nullopt;
    };
    // Place in the list, 0 being the topmost window, found as the distance of the element from the
    // start of the data. A missing window gives an empty optional, which never equals a number.
    const auto position = [&](const List& list, ::Window window) -> std::optional<std::size_t> {
        if (!list || find(list, window) == nullptr) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(find(list, window) - list->data());
    };
    // Measured once the window manager has placed both windows, as the starting point for the
    // later move and resize checks.
    const std::optional<AtSpiRect> firstAtStart = bounds(
        awaitServer(fresh, [&](const List& list) { return find(list, first) && find(list, second); }), first);
    ASSERT_TRUE(firstAtStart);

    // A step of the sequence: `make` causes the change and `done` tells from the server's list
    // that it has happened.
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const List&)> done;
    };
    // The order matters, as each step builds on the state left by the ones before: the third
    // window lands at place 1 because the second was kept above and shown again earlier.
    const std::vector<Change> changes = {
        {"as made", [] {}, [&](const List& list) { return position(list, second) == 0U; }},
        {"moved", [&] { XMoveWindow(dpy, first, 500, 400); },
         [&](const List& list) {
             // The request moves y from 100 to 400. Asking for a rise of more than 200 leaves room
             // for the frame.
             return bounds(list, first) && bounds(list, first)->y > firstAtStart->y + 200;
         }},
        {"resized", [&] { XResizeWindow(dpy, first, 200, 150); },
         [&](const List& list) {
             // The width goes from 300 to 200; a drop of more than 50 is enough to tell, whatever
             // the frame adds.
             return bounds(list, first) && bounds(list, first)->width < firstAtStart->width - 50;
         }},
        {"raised",
         [&] {
             // The leading 2 says that a pager asks.
             windows.ask(first, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
         },
         [&](const List& list) { return position(list, first) == 0U; }},
        {"kept above",
         [&] {
             // The 1 asks to add the state, the atom names it, the 0 means no second state, and
             // the 2 again says that a pager asks.
             windows.ask(second, "_NET_WM_STATE",
                         {1, static_cast<long>(windows.atom("_NET_WM_STATE_ABOVE")), 0, 2});
         },
         [&](const List& list) { return find(list, second) && find(list, second)->layer == 3; }},
        {"made see-through",
         [&] {
             // About half of 0xffffffff, the value for fully opaque.
             const long half = 0x7fffffff;
             XChangeProperty(dpy, first, windows.atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*>(&half), 1);
             XSync(dpy, False);
         },
         [&](const List& list) { return find(list, first) && find(list, first)->alpha; }},
        {"renamed",
         [&] {
             std::string name("record-renamed");
             XClassHint hint{name.data(), name.data()};
             XSetClassHint(dpy, first, &hint);
             XSync(dpy, False);
         },
         [&](const List& list) {
             // The owner name is expected to follow the window's class hint, which was the only
             // thing changed.
             return find(list, first) && find(list, first)->ownerName == "record-renamed";
         }},
        {"hidden",
         [&] {
             // The check for this step also requires a list, since a failed read would otherwise
             // pass for a hidden window.
             XIconifyWindow(dpy, second, DefaultScreen(dpy));
             XSync(dpy, False);
         },
         [&](const List& list) { return list && find(list, second) == nullptr; }},
        {"shown again",
         [&] {
             windows.ask(second, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
         },
         [&](const List& list) { return find(list, second) != nullptr; }},
        {"a new window", [&] { third = windows.add("record-third", 40, 500, 200, 120); },
         // Under the one kept above.
         [&](const List& list) { return third != 0 && position(list, third) == 1U; }},
        {"closed",
         [&] {
             // Uses the number stored by the step before; `third` is captured by reference, so the
             // value set there is seen here.
             XDestroyWindow(dpy, third);
             XSync(dpy, False);
         },
         [&](const List& list) { return list && find(list, third) == nullptr; }},
    };
    for (const auto& change : changes) {
        change.make();
        XSync(dpy, False);
        const List server = awaitServer(fresh, change.done);
        // Stops at the first change that did not happen, since the later steps depend on it.
        ASSERT_TRUE(change.done(server)) << change.what << ": the window manager did not do it\n"
                                         << describe(server);
        // The read that asked nothing: a later one may ask again, as the window manager's last
        // notices of a change can come after the server already shows it.
        const std::optional<List> kept = awaitRecord(workspace);
        ASSERT_TRUE(kept) << change.what << ": the record never held again";
        // Read again after the record has answered, so both lists describe the time after the last
        // notices and not the moment the server first showed the change.
        const List server2 = fresh();
        EXPECT_EQ(*kept, server2) << change.what << "\nkept:\n"
                                  << describe(*kept) << "server:\n"
                                  << describe(server2);
    }

    // Nothing changes: not one request, however often it is asked.
    const auto before = workspace.requestsSent();
    // Each round also compares with a fresh read, so a record that asks nothing but has gone stale
    // would fail too.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(workspace.windowList(), fresh());
    }
    EXPECT_EQ(workspace.requestsSent(), before);
}

}  // namespace
}  // namespace glimmet
