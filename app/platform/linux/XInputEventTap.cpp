/*
 * Turns what the X server reports about buttons and keys into InputEvents on Qt's event loop. Two
 * socket notifiers, one per X connection, call readButtons and readEvents, which drain what has
 * arrived and pass it to the main or the scroll handler. Buttons come from the server's record, or
 * from raw XInput2 events without it, and both ways meet in handleButton. Raw key events also keep
 * the table of held modifiers, so their order matters. startMain has to succeed before
 * startScroll, as both handlers are fed from the connection it opens. A handler may stop the tap
 * from inside its call, so the reading loops check connection_ again before each event.
 */
#include "app/platform/linux/XInputEventTap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <map>
#include <set>
#include <vector>

#include "app/platform/linux/ClickCounter.h"
#include "app/platform/linux/KeyCodeKeysyms.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace glimmet {

namespace {

// X gives positions in device pixels; dividing by this ratio turns them into Qt's units: at a
// ratio of 2, x = 300 becomes 150. The fallback of 1.0 keeps the divisor above zero when there is
// no screen.
double devicePixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}

// Ctrl plays Command, Alt Option, Super Control.
std::uint64_t modifierFlagOf(KeySym keysym) {
    // Left and right keys share a flag, and Meta counts as Alt. Zero means "not a modifier", which
    // readEvents relies on to leave ordinary keys out of the held table.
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

// The same from the core modifier state a pointer event carries.
std::uint64_t modifierFlagsOfState(unsigned int state) {
    // Caps Lock and the other modifier bits are passed over. A state of 0x5, Shift and Control,
    // gives shiftFlag | commandFlag.
    std::uint64_t flags = 0;
    if ((state & ShiftMask) != 0) {
        flags |= InputEvent::shiftFlag;
    }
    if ((state & ControlMask) != 0) {
        flags |= InputEvent::commandFlag;
    }
    if ((state & Mod1Mask) != 0) {
        flags |= InputEvent::optionFlag;
    }
    if ((state & Mod4Mask) != 0) {
        flags |= InputEvent::controlFlag;
    }
    return flags;
}

ClickCounter makeClickCounter() {
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Without style hints a double click is two presses within 400 ms and a distance of 5.
    return ClickCounter(hints != nullptr ? hints->mouseDoubleClickInterval() : 400,
                        hints != nullptr ? hints->mouseDoubleClickDistance() : 5);
}

// A button as the server processed it: where the pointer was then, not when it is read here (a
// drag moves on at once, and a busy machine reads late).
struct ButtonEvent {
    bool press = false;
    int button = 0;
    ScreenPoint location;
    std::optional<std::uint64_t> flags;
    std::uint32_t serverTime = 0;
    std::chrono::steady_clock::time_point seenAt;
};

// The server's own record of the core button events, on a connection of its own: each with the
// pointer's position and the modifiers at that moment. Absent where the server has no RECORD.
struct ButtonRecord {
    // Two connections are needed: `data` is given over to the record's stream, so creating,
    // disabling and freeing the context goes through `control`.
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    std::vector<ButtonEvent> received;

    static std::unique_ptr<ButtonRecord> open() {
        auto record = std::make_unique<ButtonRecord>();
        record->control = XOpenDisplay(nullptr);
        record->data = XOpenDisplay(nullptr);
        int major = 0;
        int minor = 0;
        // From here on each early return leaves the cleanup to the destructor, which copes with a
        // half-opened record: null displays are not closed and a zero context is not freed.
        if (record->control == nullptr || record->data == nullptr ||
            !XRecordQueryVersion(record->control, &major, &minor)) {
            return nullptr;
        }
        XRecordRange* range = XRecordAllocRange();
        if (range == nullptr) {
            return nullptr;
        }
        // ButtonPress and ButtonRelease are neighbouring event codes, so this range covers exactly
        // the two.
        range->device_events.first = ButtonPress;
        range->device_events.last = ButtonRelease;
        XRecordClientSpec clients = XRecordAllClients;
        record->context = XRecordCreateContext(record->control, 0, &clients, 1, &range, 1);
        XFree(range);
        if (record->context == 0) {
            return nullptr;
        }
        // The data connection only carries the record from now on.
        XSync(record->control, False);
        // The sync above makes the context exist on the server before the second connection names
        // it. The callback keeps a raw pointer to the record, which stays valid when the
        // unique_ptr is moved, as the object itself does not move.
        if (!XRecordEnableContextAsync(record->data, record->context, &ButtonRecord::intercepted,
                                       reinterpret_cast<XPointer>(record.get()))) {
            return nullptr;
        }
        XFlush(record->data);
        return record;
    }

    ~ButtonRecord() {
        if (context != 0) {
            // The context is ended through the control connection, and the sync waits until the
            // server has done so; only then is the data connection closed.
            XRecordDisableContext(control, context);
            XRecordFreeContext(control, context);
            XSync(control, False);
        }
        if (data != nullptr) {
            XCloseDisplay(data);
        }
        if (control != nullptr) {
            XCloseDisplay(control);
        }
    }

    // What arrived on the data connection, in the server's order.
    std::vector<ButtonEvent> take() {
        // Runs intercepted() for the replies that have arrived, without waiting for more. The
        // exchange leaves `received` empty, so each event is handed out once.
        XRecordProcessReplies(data);
        return std::exchange(received, {});
    }

  private:
    static void intercepted(XPointer closure, XRecordInterceptData* intercept) {
        auto* self = reinterpret_cast<ButtonRecord*>(closure);
        // data_len counts units of 4 bytes, so a full 32-byte event needs at least 8. Notices that
        // the record starts or ends have another category and carry no event.
        if (intercept->category == XRecordFromServer && intercept->data_len * 4 >= sizeof(xEvent)) {
            const auto* event = reinterpret_cast<const xEvent*>(intercept->data);
            // The top bit only marks events sent by a client: 0x84 & 0x7F is 4, ButtonPress.
            const int type = event->u.u.type & 0x7F;
            if (type == ButtonPress || type == ButtonRelease) {
                const auto& pointer = event->u.keyButtonPointer;
                const double ratio = devicePixelRatio();
                self->received.push_back(
                    ButtonEvent{type == ButtonPress, event->u.u.detail,
                                ScreenPoint{pointer.rootX / ratio, pointer.rootY / ratio},
                                modifierFlagsOfState(pointer.state), static_cast<std::uint32_t>(pointer.time),
                                std::chrono::steady_clock::now()});
            }
        }
        // The callback owns the data, so it is freed for ignored intercepts too, and only after
        // the event's fields have been copied.
        XRecordFreeData(intercept);
    }
};

}  // namespace

// What lives from one start to the next stop. Dropping it as a whole also forgets held modifiers
// and a click sequence under way.
struct XInputEventTap::Connection {
    Display* display = nullptr;
    int xiOpcode = 0;
    // Device ids, gathered once in startMain and compared with the source of each key press.
    std::set<int> xtestKeyboards;
    // Modifier keys down, by key code, from the same stream as the keys: the pointer's state is
    // read later and may already show a modifier released or pressed since.
    std::map<int, std::uint64_t> heldModifiers;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<ButtonRecord> buttons;
    std::unique_ptr<QSocketNotifier> buttonNotifier;
    ClickCounter clicks = makeClickCounter();

    ~Connection() {
        // Each notifier goes before the connection whose descriptor it watches, so none is left
        // watching a closed one.
        buttonNotifier.reset();
        buttons.reset();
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
    // Ends a running tap even if the new start fails. It also sets keysEnabled_ back to true, so
    // setKeysEnabled(false) takes effect only when called after the start.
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
    // XIQueryVersion overwrites major and minor with what the server agrees to; an answer of 2.0
    // is refused here.
    if (!XQueryExtension(display, "XInputExtension", &connection->xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        return false;
    }
    // A null record is no failure. It has to be settled before selectRawEvents, which asks for raw
    // buttons only when there is none.
    connection->buttons = ButtonRecord::open();
    if (!selectRawEvents(*connection, keysEnabled_)) {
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
    // The notifier tells of bytes on the socket, not of events Xlib has already queued, which is
    // why readEvents goes on until XPending reports none.
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    if (connection->buttons) {
        connection->buttonNotifier = std::make_unique<QSocketNotifier>(
            ConnectionNumber(connection->buttons->data), QSocketNotifier::Read);
        QObject::connect(connection->buttonNotifier.get(), &QSocketNotifier::activated,
                         [this] { readButtons(); });
    }
    // Stored only when everything has succeeded, so a failed start leaves the tap stopped. The
    // notifiers fire from the event loop, after these members are set.
    connection_ = std::move(connection);
    main_ = std::move(handler);
    return true;
}

bool XInputEventTap::startScroll(Handler handler) {
    // Setting the handler is not enough for wheel events: they are dropped until
    // setScrollEnabled(true), and stop() turns that off again.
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

void XInputEventTap::setKeysEnabled(bool enabled) {
    if (keysEnabled_ == enabled) {
        return;
    }
    keysEnabled_ = enabled;
    if (connection_) {
        // A modifier released while keys went unseen would stay held.
        connection_->heldModifiers.clear();
        // A new selection replaces the earlier one for these devices, so the whole mask is built
        // again and raw buttons, where used, stay selected.
        selectRawEvents(*connection_, enabled);
        XFlush(connection_->display);
    }
}

bool XInputEventTap::selectRawEvents(Connection& connection, bool keys) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (!connection.buttons) {
        // Without the server's record, raw buttons with the pointer's position read on arrival.
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    if (keys) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    // Raw events are selected on the root window. With the record at work and keys off the mask is
    // empty, and this connection then reports nothing.
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    return XISelectEvents(connection.display, DefaultRootWindow(connection.display), &mask, 1) == Success;
}

void XInputEventTap::stop() {
    connection_.reset();
    main_ = nullptr;
    scroll_ = nullptr;
    scrollEnabled_ = false;
    keysEnabled_ = true;
}

ScreenPoint XInputEventTap::pointerLocation() const {
    // Needs an open connection; callers check connection_ first.
    Display* display = connection_->display;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int state = 0;
    // A round trip to the server that gives the position now, which may differ from where the
    // pointer was at the event.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &state);
    const double ratio = devicePixelRatio();
    return ScreenPoint{rootX / ratio, rootY / ratio};
}

void XInputEventTap::readButtons() {
    if (!connection_ || !connection_->buttons) {
        return;
    }
    // Taken out first: a handler may stop the tap, which closes the record's connection.
    for (const auto& button : connection_->buttons->take()) {
        // Buttons still in the taken list are dropped once a handler has stopped the tap.
        if (!connection_) {
            return;
        }
        handleButton(button.press, button.button, button.location, button.flags, button.serverTime,
                     button.seenAt);
    }
}

void XInputEventTap::handleButton(bool press, int button, ScreenPoint location,
                                  std::optional<std::uint64_t> flags, std::uint32_t serverTime,
                                  std::chrono::steady_clock::time_point seenAt) {
    InputEvent input;
    input.seenAt = seenAt;
    input.serverTime = serverTime;
    input.location = location;
    // Recorded buttons bring their own modifiers, even while keys are off. The fallback depends on
    // heldModifiers, which stays empty while keys are off.
    if (flags) {
        input.flags = *flags;
    } else {
        for (const auto& [keycode, flag] : connection_->heldModifiers) {
            input.flags |= flag;
        }
    }
    // One wheel step is a press and a release; only the press counts. The release falls through to
    // the last branch and is ignored.
    if (press && button >= 4 && button <= 7) {
        if (!scroll_ || !scrollEnabled_) {
            return;
        }
        input.kind = InputEvent::Kind::scrollWheel;
        // Button 4 gives lineDelta1 = 1 and button 5 gives -1; buttons 6 and 7 do the same for
        // lineDelta2.
        const std::int64_t step = (button == 4 || button == 6) ? 1 : -1;
        (button <= 5 ? input.lineDelta1 : input.lineDelta2) = step;
        scroll_(input);
        return;
    }
    if (press && button == 1) {
        input.kind = InputEvent::Kind::leftMouseDown;
        // Measured by the server's time, so reading late does not stretch the gap between two
        // clicks.
        input.clickState = connection_->clicks.press(serverTime, location.x, location.y);
    } else if (!press && button == 1) {
        input.kind = InputEvent::Kind::leftMouseUp;
    } else if (press && button == 3) {
        connection_->clicks.reset();
        input.kind = InputEvent::Kind::rightMouseDown;
    } else {
        // Releases of other buttons also end up here and leave the click sequence alone.
        if (press) {
            connection_->clicks.reset();  // another button ends a click sequence
        }
        return;
    }
    if (main_) {
        main_(input);
    }
}

void XInputEventTap::readEvents() {
    // A handler may stop the tap, or restart it on a new connection.
    while (connection_ && XPending(connection_->display) > 0) {
        // Fetched anew on each pass, as a handler may have replaced the connection.
        Display* display = connection_->display;
        XEvent event;
        XNextEvent(display, &event);
        const auto seenAt = std::chrono::steady_clock::now();
        XGenericEventCookie* cookie = &event.xcookie;
        // The order matters: the event data is fetched only for XInput2 events, and once fetched
        // it has to be freed.
        if (cookie->type != GenericEvent || cookie->extension != connection_->xiOpcode ||
            !XGetEventData(display, cookie)) {
            continue;
        }
        // `raw` points into the cookie's data, so the fields are copied out before that is freed,
        // and before a handler can close the display.
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const int type = cookie->evtype;
        const int detail = raw->detail;
        const int source = raw->sourceid;
        const auto time = static_cast<std::uint32_t>(raw->time);
        XFreeEventData(display, cookie);

        if (type == XI_RawButtonPress || type == XI_RawButtonRelease) {
            handleButton(type == XI_RawButtonPress, detail, pointerLocation(), std::nullopt, time, seenAt);
            continue;
        }
        if (type != XI_RawKeyPress && type != XI_RawKeyRelease) {
            continue;
        }
        // Group 0, level 0: the key's unshifted symbol in the first layout, so "a" and Shift+"a"
        // give the same key code.
        const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(detail), 0, 0);
        if (type == XI_RawKeyRelease) {
            // Held keys are kept by key code, so letting go of the left Shift while the right one
            // is down keeps shiftFlag. Releases are not passed to the handler.
            connection_->heldModifiers.erase(detail);
            continue;
        }
        InputEvent input;
        input.seenAt = seenAt;
        input.serverTime = time;
        // Collected before this key is added: pressing Shift alone reports no shiftFlag, and the
        // next key does.
        for (const auto& [keycode, flag] : connection_->heldModifiers) {
            input.flags |= flag;
        }
        if (const std::uint64_t flag = modifierFlagOf(keysym); flag != 0) {
            connection_->heldModifiers[detail] = flag;
        }
        input.kind = InputEvent::Kind::keyDown;
        input.location = pointerLocation();
        // A key without a counterpart is still reported, as 0xFFFF.
        input.keyCode = KeyCodeKeysyms::keyCodeForKeysym(static_cast<std::uint32_t>(keysym)).value_or(0xFFFF);
        // The ledger is asked only for presses from an XTEST device, so the same key on a real
        // keyboard does not use up an entry.
        input.isOwnSynthetic =
            connection_->xtestKeyboards.count(source) != 0 &&
            ledger_->consume(static_cast<std::uint32_t>(detail), SyntheticKeyLedger::Clock::now());
        if (main_) {
            main_(input);
        }
    }
}

}  // namespace glimmet
