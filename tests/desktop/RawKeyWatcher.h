// Every key press the X server delivers, from any device (the program's synthetic keys come from
// the XTEST device), but the keys a test presses itself and names. Include it last: it brings Xlib,
// whose macros (Bool, Status, None) break Qt headers that follow them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <initializer_list>
#include <set>

namespace glimmet::rig {

class RawKeyWatcher {
  public:
    // `passedOver`: keys the test presses itself (a hotkey's), as key symbols.
    explicit RawKeyWatcher(std::initializer_list<KeySym> passedOver = {}) : display_(XOpenDisplay(nullptr)) {
        int event = 0;
        int error = 0;
        if (display_ == nullptr || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) {
            return;
        }
        for (const KeySym key : passedOver) {
            passedOver_.insert(XKeysymToKeycode(display_, key));
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XSync(display_, False);
    }
    ~RawKeyWatcher() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    RawKeyWatcher(const RawKeyWatcher&) = delete;
    RawKeyWatcher& operator=(const RawKeyWatcher&) = delete;

    bool isWatching() const { return display_ != nullptr && opcode_ != 0; }

    int keyPresses() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == GenericEvent && event.xcookie.extension == opcode_ &&
                XGetEventData(display_, &event.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                if (event.xcookie.evtype == XI_RawKeyPress && !passedOver_.contains(raw->detail)) {
                    ++presses_;
                }
                XFreeEventData(display_, &event.xcookie);
            }
        }
        return presses_;
    }

  private:
    Display* display_;
    int opcode_ = 0;
    int presses_ = 0;
    std::set<int> passedOver_;
};

}  // namespace glimmet::rig
