#include "app/platform/linux/XInputEventTap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <map>
#include <set>

#include "app/platform/linux/CarbonKeysyms.h"
#include "app/platform/linux/ClickCounter.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace glimmet {

namespace {

double devicePixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}

// Ctrl plays Command, Alt Option, Super Control.
std::uint64_t modifierFlagOf(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L:
        case XK_Shift_R:
            return InputEvent::shiftFlag;
        case XK_Control_L:
        case XK_Control_R:
            return InputEvent::commandFlag;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return InputEvent::optionFlag;
        case XK_Super_L:
        case XK_Super_R:
            return InputEvent::controlFlag;
        default:
            return 0;
    }
}

ClickCounter makeClickCounter() {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return ClickCounter(hints != nullptr ? hints->mouseDoubleClickInterval() : 400,
                        hints != nullptr ? hints->mouseDoubleClickDistance() : 5);
}

}  // namespace

struct XInputEventTap::Connection {
    Display* display = nullptr;
    int xiOpcode = 0;
    std::set<int> xtestKeyboards;
    // Modifier keys down, by key code, from the same stream as the buttons and keys: the pointer's
    // state is read later and may already show a modifier released or pressed since.
    std::map<int, std::uint64_t> heldModifiers;
    std::unique_ptr<QSocketNotifier> notifier;
    ClickCounter clicks = makeClickCounter();

    ~Connection() {
        notifier.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

XInputEventTap::XInputEventTap(std::shared_ptr<SyntheticKeyLedger> ledger) : ledger_(std::move(ledger)) {}

XInputEventTap::~XInputEventTap() {
    stop();
}

bool XInputEventTap::startMain(Handler handler) {
    stop();
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        return false;
    }
    Display* display = connection->display;
    int event = 0;
    int error = 0;
    // From 2.1 on the server sends raw events also while another client holds a grab (every
    // button press grabs the pointer for the window under it).
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &connection->xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) {
        return false;
    }
    // xdotool types through the same device, so the device alone does not make a key ours.
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            if (devices[i].use == XISlaveKeyboard &&
                std::string_view(devices[i].name).find("XTEST") != std::string_view::npos) {
                connection->xtestKeyboards.insert(devices[i].deviceid);
            }
        }
        XIFreeDeviceInfo(devices);
    }
    XFlush(display);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    connection_ = std::move(connection);
    main_ = std::move(handler);
    return true;
}

bool XInputEventTap::startScroll(Handler handler) {
    if (!connection_) {
        return false;
    }
    // Wheel turns arrive as buttons 4 to 7 on the same connection.
    scroll_ = std::move(handler);
    return true;
}

void XInputEventTap::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
}

void XInputEventTap::stop() {
    connection_.reset();
    main_ = nullptr;
    scroll_ = nullptr;
    scrollEnabled_ = false;
}

ScreenPoint XInputEventTap::pointerLocation() const {
    Display* display = connection_->display;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int state = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &state);
    const double ratio = devicePixelRatio();
    return ScreenPoint{rootX / ratio, rootY / ratio};
}

void XInputEventTap::readEvents() {
    // A handler may stop the tap, or restart it on a new connection.
    while (connection_ && XPending(connection_->display) > 0) {
        Display* display = connection_->display;
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != connection_->xiOpcode ||
            !XGetEventData(display, cookie)) {
            continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const int type = cookie->evtype;
        const int detail = raw->detail;
        const int source = raw->sourceid;
        const auto time = static_cast<std::int64_t>(raw->time);
        XFreeEventData(display, cookie);

        InputEvent input;
        for (const auto& [keycode, flag] : connection_->heldModifiers) {
            input.flags |= flag;
        }
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(detail), 0, 0);
            if (type == XI_RawKeyRelease) {
                connection_->heldModifiers.erase(detail);
                continue;
            }
            if (const std::uint64_t flag = modifierFlagOf(keysym); flag != 0) {
                connection_->heldModifiers[detail] = flag;
            }
            input.kind = InputEvent::Kind::keyDown;
            input.location = pointerLocation();
            input.keyCode =
                CarbonKeysyms::keyCodeForKeysym(static_cast<std::uint32_t>(keysym)).value_or(0xFFFF);
            input.isOwnSynthetic =
                connection_->xtestKeyboards.count(source) != 0 &&
                ledger_->consume(static_cast<std::uint32_t>(detail), SyntheticKeyLedger::Clock::now());
        } else if (type == XI_RawButtonPress && detail >= 4 && detail <= 7) {
            if (!scroll_ || !scrollEnabled_) {
                continue;
            }
            input.kind = InputEvent::Kind::scrollWheel;
            input.location = pointerLocation();
            const std::int64_t step = (detail == 4 || detail == 6) ? 1 : -1;
            (detail <= 5 ? input.lineDelta1 : input.lineDelta2) = step;
            scroll_(input);
            continue;
        } else if (type == XI_RawButtonPress && detail == 1) {
            input.kind = InputEvent::Kind::leftMouseDown;
            input.location = pointerLocation();
            input.clickState = connection_->clicks.press(time, input.location.x, input.location.y);
        } else if (type == XI_RawButtonRelease && detail == 1) {
            input.kind = InputEvent::Kind::leftMouseUp;
            input.location = pointerLocation();
        } else if (type == XI_RawButtonPress && detail == 3) {
            connection_->clicks.reset();
            input.kind = InputEvent::Kind::rightMouseDown;
            input.location = pointerLocation();
        } else {
            if (type == XI_RawButtonPress) {
                connection_->clicks.reset();  // another button ends a click sequence
            }
            continue;
        }
        if (main_) {
            main_(input);
        }
    }
}

}  // namespace glimmet
