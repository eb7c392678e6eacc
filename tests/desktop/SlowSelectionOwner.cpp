// A program that takes an X selection and hands its text out in INCR chunks as slowly as asked,
// for the desktop tests of reads that must stay bounded: each chunk on time for a per-chunk wait,
// the whole far beyond any sensible limit. It shows a window of its own (so it can be the program
// in front) and is not on the accessibility bus.
//   glimmet-slow-owner [--selection=PRIMARY|CLIPBOARD] [--chunk-ms=150] [--bytes=200]
//                      [--announce=N]   (the size the INCR start names; the bytes by default)
// Prints "ready" once it owns the selection, then serves until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Returns what follows "=" in the first argument that is exactly the name, then "=". For
// "--bytes=40" the length is 7, argv[i][7] is "=", and "40" comes back; "--bytesize=1" or a bare
// "--bytes" is passed over. Reading argv[i][length] stays in bounds, as a match of that many
// characters leaves at least the terminator there.
std::string option(int argc, char** argv, const char* name, const char* fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            return argv[i] + length + 1;
        }
    }
    return fallback;
}

// The one transfer being served. At most one flag is set: waitingForDelete while a piece lies in
// the property, chunkDue while the pause before the next one runs. With both clear nothing is
// under way.
struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    // Counts the bytes handed out so far, and so also picks the next letter.
    std::size_t sent = 0;
    bool waitingForDelete = false;
    bool chunkDue = false;
    Clock::time_point nextChunkAt{};
};

}  // namespace

int main(int argc, char** argv) {
    const std::string selectionName = option(argc, argv, "--selection", "PRIMARY");
    const long chunkMs = std::strtol(option(argc, argv, "--chunk-ms", "150").c_str(), nullptr, 10);
    const std::size_t bytes = std::strtoul(option(argc, argv, "--bytes", "200").c_str(), nullptr, 10);
    const long announce =
        std::strtol(option(argc, argv, "--announce", std::to_string(bytes).c_str()).c_str(), nullptr, 10);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("glimmet-slow-owner: no X display\n", stderr);
        return 1;
    }
    const Atom selection = XInternAtom(display, selectionName.c_str(), False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);

    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 500, 400, 300, 120, 0, 0, 0xffffff);
    XStoreName(display, window, "Glimmet slow owner");
    XClassHint hint;
    std::string className = "glimmet-slow-owner";
    hint.res_name = className.data();
    hint.res_class = className.data();
    XSetClassHint(display, window, &hint);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the pid, the
    // target list and the announced size are all kept as long.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // Selected before the append below, whose PropertyNotify brings the timestamp. The property
    // changes above this line send this program no event.
    XSelectInput(display, window, PropertyChangeMask);
    XMapWindow(display, window);

    // A real timestamp for the ownership: the server's, from a property change.
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    Time now = CurrentTime;
    // The append adds no bytes, yet the server still reports it. Events of other kinds met on the
    // way are dropped.
    while (true) {
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window) {
            now = event.xproperty.time;
            break;
        }
    }
    XSetSelectionOwner(display, selection, window, now);
    XSync(display, False);
    // Setting the owner returns no result, and the server ignores a request with an outdated time,
    // so only asking back shows whether it worked.
    if (XGetSelectionOwner(display, selection) != window) {
        std::fputs("glimmet-slow-owner: could not take the selection\n", stderr);
        return 1;
    }
    // Printed after the ownership is confirmed and flushed at once, since a piped stdout would
    // hold the line in its buffer.
    std::puts("ready");
    std::fflush(stdout);

    Transfer transfer;
    while (true) {
        // Empties Xlib's own queue before the poll below: events already read from the connection
        // no longer make the descriptor readable, so the poll could sleep on them.
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                // No property means refusal. This stands for every target but TARGETS and
                // UTF8_STRING.
                reply.property = 0;
                // A requestor of the older kind names no property; the convention is then to use
                // the target's atom as the property.
                const Atom property = request.property != 0 ? request.property : request.target;
                if (request.target == targets) {
                    const long list[] = {static_cast<long>(targets), static_cast<long>(utf8)};
                    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list), 2);
                    reply.property = property;
                } else if (request.target == utf8) {
                    // Asks for the deletions on the requestor's window before the INCR property is
                    // written, or a quick requestor could delete it unseen and the transfer would
                    // never move on.
                    XSelectInput(display, request.requestor, PropertyChangeMask);
                    XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&announce), 1);
                    // Starts out waiting: deleting the INCR property is what sets off the first
                    // pause. A new request replaces a transfer still running, whose requestor gets
                    // no further pieces.
                    transfer = Transfer{request.requestor, property, 0, true, false, Clock::time_point{}};
                    reply.property = property;
                }
                // Sent after the property is written, because the requestor reads it as soon as
                // this event arrives.
                XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display);
            } else if (event.type == PropertyNotify && event.xproperty.window == transfer.requestor &&
                       event.xproperty.atom == transfer.property && event.xproperty.state == PropertyDelete &&
                       transfer.waitingForDelete) {
                // The requestor took the last piece: the next one comes after the pause.
                transfer.waitingForDelete = false;
                transfer.chunkDue = true;
                transfer.nextChunkAt = Clock::now() + std::chrono::milliseconds(chunkMs);
            } else if (event.type == SelectionClear) {
                // Another program took the selection, which also ends the serving, even in the
                // middle of a transfer.
                return 0;
            }
        }
        // With no piece due, the poll waits for X events without a limit.
        int wait = -1;
        if (transfer.chunkDue) {
            // Rounded up so a piece is never early: 0.4 ms left becomes 1 and waits, where cutting
            // it off would give 0 and send now.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(transfer.nextChunkAt - Clock::now()).count();
            if (left <= 0) {
                // One byte a piece, then an empty piece, which is how INCR marks the end. With 200
                // bytes and 150 ms there are 201 pauses, so the whole takes at least 30.15
                // seconds.
                const std::size_t size = transfer.sent < bytes ? 1 : 0;
                const char letter = static_cast<char>('a' + transfer.sent % 26);
                XChangeProperty(display, transfer.requestor, transfer.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&letter), static_cast<int>(size));
                XFlush(display);
                transfer.sent += size;
                transfer.chunkDue = false;
                // Nothing follows the empty piece, so its deletion is not waited for and the
                // transfer rests until the next request.
                transfer.waitingForDelete = size > 0;
                // Looks at the X queue again before sleeping.
                continue;
            }
            wait = static_cast<int>(left);
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        // The result is not needed: after input or a timeout alike, the loop checks both the queue
        // and the clock.
        poll(&descriptor, 1, wait);
    }
}
