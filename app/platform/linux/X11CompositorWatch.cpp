#include "app/platform/linux/X11CompositorWatch.h"

#include <string>

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// clang-format on

namespace glimmet {

X11CompositorWatch::X11CompositorWatch() {
    Display* const display = connection_.handle();
    if (display == nullptr) {
        return;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    selection_ = connection_.atom(name.c_str());
    int errorBase = 0;
    if (XFixesQueryExtension(display, &xfixesEventBase_, &errorBase)) {
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    // Asked after the events were selected: a change in between is not lost.
    compositing_ = ownerPresent();
    XFlush(display);
}

X11CompositorWatch::~X11CompositorWatch() {
    notifier_.reset();
}

bool X11CompositorWatch::ownerPresent() const {
    return XGetSelectionOwner(connection_.handle(), selection_) != 0;
}

void X11CompositorWatch::readEvents() {
    Display* const display = connection_.handle();
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == xfixesEventBase_ + XFixesSelectionNotify) {
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    // The owner now, not the event's: several events may have queued up.
    const bool compositing = ownerPresent();
    if (compositing != compositing_) {
        compositing_ = compositing;
        if (onChange_) {
            onChange_();
        }
    }
}

}  // namespace glimmet
