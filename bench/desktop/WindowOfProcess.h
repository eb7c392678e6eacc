#pragma once

// Last in any file that includes this: Xlib's macros (Bool, Status) break the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Whether `window`, or one of its descendants up to `depth` levels down (a window manager's frame
// wraps the client), carries the process's _NET_WM_PID.
inline bool windowBelongsToProcess(Display* display, Atom netWmPid, ::Window window, long pid, int depth) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool ours = false;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        ours = count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        XFree(data);
    }
    if (ours || depth == 0) {
        return ours;
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount) == 0) {
        return false;
    }
    for (unsigned int i = 0; i < childCount && !ours; ++i) {
        ours = windowBelongsToProcess(display, netWmPid, children[i], pid, depth - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return ours;
}
