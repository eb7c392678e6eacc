/*
 * Types keystrokes through XTEST: modifiers down, the key down and up, modifiers up in reverse.
 * The connection is opened by the first call that needs it and then kept. The two public post
 * methods share one path and differ only in whether presses are noted in the ledger, from which
 * the input listener tells them from others.
 */
#include "app/platform/linux/XTestKeyboardPoster.h"

#include <vector>

#include "app/platform/linux/KeyCodeKeysyms.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace glimmet {

struct XTestKeyboardPoster::Connection {
    Display* display = nullptr;

    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

XTestKeyboardPoster::XTestKeyboardPoster(std::shared_ptr<SyntheticKeyLedger> ledger)
    : ledger_(std::move(ledger)) {}

XTestKeyboardPoster::~XTestKeyboardPoster() = default;

bool XTestKeyboardPoster::open() {
    if (connection_) {
        return true;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
        return false;
    }
    // Stored only once XTEST is known to be there, so after a failure the next call tries again.
    connection_ = std::move(connection);
    return true;
}

bool XTestKeyboardPoster::postKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) {
    return post(keyCode, modifiers, true);
}

bool XTestKeyboardPoster::postUnmarkedKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) {
    return post(keyCode, modifiers, false);
}

bool XTestKeyboardPoster::post(std::uint32_t keyCode, std::uint32_t modifiers, bool marked) {
    if (!open()) {
        return false;
    }
    Display* display = connection_->display;
    const auto keycodeOf = [display](std::uint32_t keysym) -> unsigned int {
        return XKeysymToKeycode(display, keysym);
    };
    const auto keysym = KeyCodeKeysyms::keysymForKeyCode(keyCode);
    // Zero stands both for a key code without a keysym and for a keysym no key produces.
    const unsigned int key = keysym ? keycodeOf(*keysym) : 0;
    if (key == 0) {
        return false;
    }
    std::vector<unsigned int> held;
    // This is the order of pressing: modifiers 0x300 press Control, then Shift, and release Shift,
    // then Control.
    const std::pair<std::uint32_t, std::uint32_t> modifierKeys[] = {
        {0x100, KeyCodeKeysyms::controlKeysym},
        {0x800, KeyCodeKeysyms::altKeysym},
        {0x200, KeyCodeKeysyms::shiftKeysym},
        {0x1000, KeyCodeKeysyms::superKeysym},
    };
    for (const auto& [bit, modifierKeysym] : modifierKeys) {
        if ((modifiers & bit) != 0) {
            const unsigned int code = keycodeOf(modifierKeysym);
            if (code == 0) {
                // All codes are looked up before anything is sent, so a failure cannot leave a
                // modifier pressed.
                return false;
            }
            held.push_back(code);
        }
    }
    const auto now = SyntheticKeyLedger::Clock::now();
    for (const unsigned int code : held) {
        if (marked) {
            // Noted before the event goes out, as the listener looks it up on arrival. Modifiers
            // are noted too, since the listener reports their presses as keys.
            ledger_->record(code, now);
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    if (marked) {
        ledger_->record(key, now);
    }
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    // Sends the buffered events and waits until the server has processed them.
    XSync(display, False);
    return true;
}

// False also means that the state could not be read.
bool XTestKeyboardPoster::modifiersHeld() {
    if (!open()) {
        return false;
    }
    Display* display = connection_->display;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return false;
    }
    bool held = false;
    // Shift, Control, Mod1 (Alt) and Mod4 (Super); Lock and NumLock are states, not held keys.
    for (const int index : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex}) {
        for (int k = 0; k < map->max_keypermod && !held; ++k) {
            // Each modifier has a row of max_keypermod key codes, with 0 for an empty slot. In
            // `keys` each code has one bit: code 50 is bit 2 of byte 6.
            const KeyCode code = map->modifiermap[index * map->max_keypermod + k];
            held = code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
        }
    }
    XFreeModifiermap(map);
    return held;
}

}  // namespace glimmet
