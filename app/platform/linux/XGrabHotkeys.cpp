#include "app/platform/linux/XGrabHotkeys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>
#include <vector>

#include "app/platform/linux/KeyCodeKeysyms.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace glimmet {

namespace {

// Caps Lock and NumLock must not stop a hotkey, so each combination is grabbed in all four
// lock states.
constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Xlib reports errors through one process-wide handler; a grab catches the errors of its own
// connection only.
Display* grabErrorDisplay = nullptr;
int grabErrorCode = 0;
XErrorHandler previousGrabErrorHandler = nullptr;

int catchGrabError(Display* display, XErrorEvent* error) {
    if (display == grabErrorDisplay) {
        if (grabErrorCode == 0) {
            grabErrorCode = error->error_code;
        }
        return 0;
    }
    return previousGrabErrorHandler != nullptr ? previousGrabErrorHandler(display, error) : 0;
}

}  // namespace

struct XGrabHotkeys::Connection {
    Display* display = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        notifier.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

XGrabHotkeys::XGrabHotkeys() = default;

XGrabHotkeys::~XGrabHotkeys() {
    for (const auto& [registration, grab] : grabs_) {
        ungrab(grab);
    }
}

bool XGrabHotkeys::open() {
    if (connection_) {
        return true;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        return false;
    }
    XkbSetDetectableAutoRepeat(connection->display, True, nullptr);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(connection->display), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    connection_ = std::move(connection);
    return true;
}

bool XGrabHotkeys::installHandler(Handler handler) {
    if (!open()) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void XGrabHotkeys::removeHandler() {
    handler_ = nullptr;
}

std::optional<GlobalHotkeys::Registration> XGrabHotkeys::registerHotkey(std::uint32_t keyCode,
                                                                        std::uint32_t modifiers,
                                                                        Identifier identifier) {
    if (!open()) {
        return std::nullopt;
    }
    Display* display = connection_->display;
    const auto keysym = KeyCodeKeysyms::keysymForKeyCode(keyCode);
    const KeyCode keycode = keysym ? XKeysymToKeycode(display, *keysym) : 0;
    if (keycode == 0) {
        return std::nullopt;
    }
    const Grab grab{keycode, KeyCodeKeysyms::xModifiersForKeyCode(modifiers), identifier};
    const ::Window root = DefaultRootWindow(display);

    XSync(display, False);
    grabErrorDisplay = display;
    grabErrorCode = 0;
    previousGrabErrorHandler = XSetErrorHandler(catchGrabError);
    for (const unsigned int locks : lockVariants) {
        XGrabKey(display, keycode, grab.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    XSetErrorHandler(previousGrabErrorHandler);
    grabErrorDisplay = nullptr;
    if (grabErrorCode != 0) {
        // Taken (BadAccess) or refused: none of the four variants stays.
        ungrab(grab);
        return std::nullopt;
    }
    const Registration registration = next_++;
    grabs_[registration] = grab;
    // The round trips may have read presses off the socket, where the notifier no longer sees them.
    QTimer::singleShot(0, connection_->notifier.get(), [this] { readEvents(); });
    return registration;
}

void XGrabHotkeys::ungrab(const Grab& grab) {
    if (!connection_) {
        return;
    }
    Display* display = connection_->display;
    // Ungrabbing what another program holds is harmless: the server only drops our own grabs.
    for (const unsigned int locks : lockVariants) {
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | locks,
                   DefaultRootWindow(display));
    }
    XSync(display, False);
}

void XGrabHotkeys::unregisterHotkey(Registration registration) {
    const auto it = grabs_.find(registration);
    if (it == grabs_.end()) {
        return;
    }
    const Grab grab = it->second;
    grabs_.erase(it);
    // Another registration may hold the same combination.
    for (const auto& [other, held] : grabs_) {
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) {
            return;
        }
    }
    ungrab(grab);
}

void XGrabHotkeys::readEvents() {
    while (connection_ && XPending(connection_->display) > 0) {
        XEvent event;
        XNextEvent(connection_->display, &event);
        if (event.type == KeyRelease && event.xkey.keycode == heldKeycode_) {
            heldKeycode_ = 0;
            // Reported at the release: while the key is down the grab holds the keyboard, and the
            // focused program counts itself unfocused (a GTK text view then offers no selection
            // to the accessibility bus).
            const std::vector<Identifier> released = std::exchange(pressed_, {});
            const auto time = static_cast<std::uint32_t>(pressTime_);
            for (const Identifier identifier : released) {
                if (handler_) {
                    handler_(identifier, time);
                }
            }
            continue;
        }
        if (event.type != KeyPress) {
            continue;
        }
        const unsigned int keycode = event.xkey.keycode;
        const unsigned int modifiers = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        if (keycode == heldKeycode_) {
            continue;  // auto-repeat
        }
        heldKeycode_ = keycode;
        pressTime_ = event.xkey.time;
        pressed_.clear();
        for (const auto& [registration, grab] : grabs_) {
            if (grab.keycode == keycode && grab.modifiers == modifiers) {
                pressed_.push_back(grab.identifier);
            }
        }
        for (const Identifier identifier : pressed_) {
            if (downHandler_) {
                downHandler_(identifier);
            }
        }
    }
}

}  // namespace glimmet
