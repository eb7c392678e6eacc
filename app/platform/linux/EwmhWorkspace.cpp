/*
 * Uses an X11 window manager's root properties to tell which application and window are in front,
 * to list and activate windows, and to report changes of the active application. Direct questions
 * go over display_ and facts_ under lock_. Observing has a connection of its own: its socket wakes
 * drainActivationEvents, which reads the new front application, keeps it for frontmostApplication
 * and calls the handler when the process differs. That kept answer is used only on ownerThread_;
 * other threads ask the server.
 */
#include "app/platform/linux/EwmhWorkspace.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/linux/EwmhClients.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <signal.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace glimmet {

namespace {

// XSetErrorHandler is process-wide, so each use below puts the previous handler back once XSync
// has brought in the errors of its own requests.
int ewmhIgnoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

// Whether an event already read from the connection tells of a change of `active` on the root;
// the events stay queued.
bool activationQueued(::Display* dpy, Atom active) {
    struct Looked {
        Atom active;
        bool found;
    } looked{active, false};
    XEvent unused{};
    // XCheckIfEvent shows the predicate the queued events and removes only one it accepts. It
    // accepts none, so the whole queue is searched and nothing is lost to the later drain.
    XCheckIfEvent(
        dpy, &unused,
        [](::Display*, XEvent* event, XPointer argument) -> Bool {
            auto* seen = reinterpret_cast<Looked*>(argument);
            seen->found =
                seen->found || (event->type == PropertyNotify && event->xproperty.atom == seen->active);
            return False;
        },
        reinterpret_cast<XPointer>(&looked));
    return looked.found;
}

}  // namespace

// A ratio of zero or less becomes 1, since frames are divided by it. The watch is made only with a
// server to talk to; without one windowList takes its direct path.
EwmhWorkspace::EwmhWorkspace(double devicePixelRatio)
    : devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    if (isConnected()) {
        watch_ = std::make_unique<X11WindowListWatch>(devicePixelRatio_);
    }
}

// Members are destroyed from last to first, so the notifier goes before the connection whose
// socket it watches.
struct EwmhWorkspace::Observer {
    X11Connection display;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(std::optional<RunningApplication>)> handler;
    std::optional<std::int32_t> lastPID;
    // The frontmost application as of the last change read: a gesture's capture asks for it right
    // after the release, when the server is busiest with the program under the pointer.
    std::optional<RunningApplication> front;
    unsigned long activeWindowAtom = 0;
};

EwmhWorkspace::~EwmhWorkspace() = default;

bool EwmhWorkspace::isConnected() const {
    return display_.isOpen();
}

std::int32_t EwmhWorkspace::selfPID() const {
    return static_cast<std::int32_t>(getpid());
}

// Signal 0 delivers nothing and only tests the pid. A process of another user fails with EPERM,
// which still means it exists; zero and negative numbers would address process groups, so they are
// refused first.
bool EwmhWorkspace::processExists(std::int32_t pid) {
    if (pid <= 0) {
        return false;
    }
    return kill(pid, 0) == 0 || errno != ESRCH;
}

std::uint64_t EwmhWorkspace::activeWindow() {
    const std::lock_guard lock(lock_);
    if (!isConnected()) {
        return 0;
    }
    const auto values =
        display_.cardinals(DefaultRootWindow(display_.handle()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return values.empty() ? 0 : values.front();
}

std::optional<RunningApplication> EwmhWorkspace::frontmostApplication() {
    // The thread is compared first, so another thread does not look at observer_ here.
    if (std::this_thread::get_id() == ownerThread_ && observer_) {
        // What waits on the watching connection is looked at without a round trip. The window
        // manager rewrites other properties of the root at the very release a gesture's capture
        // follows (its stacking list on every raise): only a change of the active window makes the
        // kept one old.
        ::Display* dpy = observer_->display.handle();
        if (XPending(dpy) == 0) {
            return observer_->front;
        }
        // What XPending took off the socket no longer wakes the notifier: handled on the next turn.
        QMetaObject::invokeMethod(
            observer_->notifier.get(), [this] { drainActivationEvents(); }, Qt::QueuedConnection);
        // With a change still queued, front is out of date until the drain runs, so the server is
        // asked now.
        if (!activationQueued(dpy, observer_->activeWindowAtom)) {
            return observer_->front;
        }
    }
    return readFrontmostApplication();
}

std::optional<RunningApplication> EwmhWorkspace::readFrontmostApplication() {
    // activeWindow locks for itself, so it runs before the lock is taken here. The window can
    // close in between, which the check for missing facts and the error handler allow for.
    const auto active = activeWindow();
    const std::lock_guard lock(lock_);
    if (active == 0 || !isConnected()) {
        return std::nullopt;
    }
    const auto facts = facts_.read({active}, false);
    if (!facts.front()) {
        return std::nullopt;
    }
    const auto previous = XSetErrorHandler(ewmhIgnoreErrors);
    const auto client = EwmhClients::describe(display_, active, *facts.front());
    XSync(display_.handle(), False);
    XSetErrorHandler(previous);
    if (client.pid <= 0) {
        return std::nullopt;
    }
    return EwmhClients::application(client);
}

// Windows are tried first because they carry an identity and a class; a process that owns none
// still gets an answer from /proc, with its pid and name alone. Nothing is returned only when
// /proc has no such process either.
std::optional<RunningApplication> EwmhWorkspace::runningApplication(std::int32_t pid) {
    {
        const std::lock_guard lock(lock_);
        if (isConnected()) {
            const auto previous = XSetErrorHandler(ewmhIgnoreErrors);
            const auto clients =
                display_.cardinals(DefaultRootWindow(display_.handle()), "_NET_CLIENT_LIST", XA_WINDOW);
            std::optional<RunningApplication> found;
            const auto facts = facts_.read(clients, false);
            for (std::size_t i = 0; i < clients.size(); ++i) {
                if (!facts[i]) {
                    continue;
                }
                const auto client = EwmhClients::describe(display_, clients[i], *facts[i]);
                if (client.pid == pid) {
                    found = EwmhClients::application(client);
                    break;
                }
            }
            XSync(display_.handle(), False);
            XSetErrorHandler(previous);
            if (found) {
                return found;
            }
        }
    }
    if (!std::filesystem::exists("/proc/" + std::to_string(pid))) {
        return std::nullopt;
    }
    RunningApplication app;
    app.pid = pid;
    if (auto name = EwmhClients::processName(pid); !name.empty()) {
        app.localizedName = name;
    }
    return app;
}

std::optional<std::vector<WindowDescription>> EwmhWorkspace::windowList() {
    // The watch's kept list saves asking the server; when it has none, the list is read afresh
    // under the lock.
    if (watch_) {
        if (auto kept = watch_->current()) {
            return std::move(*kept);
        }
    }
    const std::lock_guard lock(lock_);
    return EwmhClients::windowList(display_, facts_, devicePixelRatio_);
}

std::uint64_t EwmhWorkspace::requestsSent() {
    const std::lock_guard lock(lock_);
    // XNextRequest is the number the next request will get, so one less is the count sent: 42
    // means 41.
    return isConnected() ? XNextRequest(display_.handle()) - 1 + facts_.requestsSent() : 0;
}

bool EwmhWorkspace::activate(std::int32_t pid, std::chrono::milliseconds timeout) {
    Window target = 0;
    {
        const std::lock_guard lock(lock_);
        if (!isConnected() || pid <= 0) {
            return false;
        }
        ::Display* dpy = display_.handle();
        const auto stacking =
            display_.cardinals(DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        const auto previous = XSetErrorHandler(ewmhIgnoreErrors);
        // Walked from the end, the top of the stack, so of several windows of one process the
        // front one is chosen.
        for (auto it = stacking.rbegin(); it != stacking.rend() && target == 0; ++it) {
            const auto pids = display_.cardinals(*it, "_NET_WM_PID", XA_CARDINAL);
            if (!pids.empty() && static_cast<std::int32_t>(pids.front()) == pid) {
                target = *it;
            }
        }
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
    return target != 0 && activateWindow(static_cast<std::int64_t>(target), timeout);
}

bool EwmhWorkspace::activateWindow(std::int64_t number, std::chrono::milliseconds timeout) {
    const Window target = static_cast<Window>(number);
    {
        const std::lock_guard lock(lock_);
        if (!isConnected() || number <= 0) {
            return false;
        }
        ::Display* dpy = display_.handle();
        const Window root = DefaultRootWindow(dpy);
        // Only a window the window manager manages: a stale number is not sent anything.
        const auto clients = display_.cardinals(root, "_NET_CLIENT_LIST", XA_WINDOW);
        if (std::find(clients.begin(), clients.end(), target) == clients.end()) {
            return false;
        }
        const auto previous = XSetErrorHandler(ewmhIgnoreErrors);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = display_.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // asked for on the user's behalf, as a pager would
        event.xclient.data.l[1] = CurrentTime;
        // The message goes to the root with the redirect and notify masks, which is how it reaches
        // the window manager. XSync sends it before the wait below begins.
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Success is the property naming the target, not the sending, as the window manager may be
        // slow or decline. The look comes before the deadline check: a timeout of 0 still gets one
        // look, and 25 ms gets about four, at 0, 10, 20 and 30.
        if (activeWindow() == target) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::int64_t> EwmhWorkspace::frontmostWindow() {
    const auto active = activeWindow();
    return active == 0 ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(active));
}

void EwmhWorkspace::observeActivation(std::function<void(std::optional<RunningApplication>)> handler) {
    observer_.reset();
    if (!handler) {
        return;
    }
    auto observer = std::make_unique<Observer>();
    if (!observer->display.isOpen()) {
        return;
    }
    XSelectInput(observer->display.handle(), DefaultRootWindow(observer->display.handle()),
                 PropertyChangeMask);
    observer->activeWindowAtom = observer->display.atom("_NET_ACTIVE_WINDOW");
    // Sent out before the front application is read on the other connection, so a change that
    // falls in between still arrives as an event.
    XFlush(observer->display.handle());
    observer->handler = std::move(handler);
    observer->front = readFrontmostApplication();
    observer->lastPID = observer->front ? std::optional<std::int32_t>(observer->front->pid) : std::nullopt;
    observer->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(observer->display.handle()),
                                                           QSocketNotifier::Read);
    QObject::connect(observer->notifier.get(), &QSocketNotifier::activated,
                     [this] { drainActivationEvents(); });
    observer_ = std::move(observer);
}

void EwmhWorkspace::drainActivationEvents() {
    if (!observer_) {
        return;
    }
    ::Display* dpy = observer_->display.handle();
    const Atom active = observer_->activeWindowAtom;
    bool changed = false;
    // Read until empty, so several changes in one burst cost one question, and no event stays
    // behind in Xlib's queue, where the notifier would not see it.
    while (XPending(dpy) > 0) {
        XEvent event{};
        XNextEvent(dpy, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == active) {
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    const auto front = readFrontmostApplication();
    observer_->front = front;
    const auto pid = front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
    // front was renewed above even for the same pid, but the handler hears only of another
    // process: from one window of 120 to another of 120 is silent, while 120 to 300, or to none,
    // is told.
    if (pid == observer_->lastPID) {
        return;
    }
    observer_->lastPID = pid;
    observer_->handler(front);
}

}  // namespace glimmet
