/*
 * Passes events to handlers directly, inside the emit() call. A successful start stores its
 * handler, scroll events go to the scroll handler and the rest to the main one, and stop() drops
 * both and puts the two enabled flags back to their initial values.
 */
#pragma once

#include "app/platform/InputEventTap.h"

namespace glimmet {

class FakeInputEventTap final : public InputEventTap {
  public:
    bool startMain(Handler handler) override {
        // Counted before the availability check, so refused starts show up too.
        ++mainStarts;
        if (!mainAvailable) {
            return false;
        }
        main = std::move(handler);
        return true;
    }
    bool startScroll(Handler handler) override {
        if (!scrollAvailable) {
            return false;
        }
        scroll = std::move(handler);
        return true;
    }
    void setScrollEnabled(bool enabled) override { scrollEnabled = enabled; }
    void setKeysEnabled(bool enabled) override { keysEnabled = enabled; }
    void stop() override {
        main = nullptr;
        scroll = nullptr;
        scrollEnabled = false;
        keysEnabled = true;
    }

    // Delivers an event the way the system would: scrolls and keys only while enabled.
    void emit(const InputEvent& event) const {
        if (event.kind == InputEvent::Kind::scrollWheel) {
            // Scrolls start out disabled, so a test sees none until setScrollEnabled(true), even
            // after startScroll() succeeded.
            if (scroll && scrollEnabled) {
                scroll(event);
            }
        } else if (event.kind == InputEvent::Kind::keyDown && !keysEnabled) {
            return;
        } else if (main) {
            main(event);
        }
    }

    bool mainAvailable = true;
    bool scrollAvailable = true;
    bool scrollEnabled = false;
    bool keysEnabled = true;
    int mainStarts = 0;
    Handler main;
    Handler scroll;
};

}  // namespace glimmet
