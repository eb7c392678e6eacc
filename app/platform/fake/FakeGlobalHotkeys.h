/*
 * Keeps hotkey bindings in a map and lets a test play the user: press and keyDown look up the
 * bindings of a combination and call the installed handler with their identifiers. Without a
 * handler they do nothing, and press reports false.
 */
#pragma once

#include <map>
#include <set>
#include <utility>

#include "app/platform/GlobalHotkeys.h"

namespace glimmet {

class FakeGlobalHotkeys final : public GlobalHotkeys {
  public:
    struct Bound {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        Identifier identifier;
    };

    bool installHandler(Handler h) override {
        // Failed attempts count too, and a refused install leaves an earlier handler in place.
        ++handlerInstalls;
        if (!handlerInstallable) {
            return false;
        }
        handler = std::move(h);
        return true;
    }
    void removeHandler() override { handler = nullptr; }
    void installDownHandler(DownHandler h) override { downHandler = std::move(h); }
    std::optional<Registration> registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               Identifier identifier) override {
        // Only combinations in taken are refused; one already in bound can be registered again and
        // gets a second registration.
        if (taken.count({keyCode, modifiers}) != 0) {
            return std::nullopt;
        }
        // Numbers count up and are not given back by unregisterHotkey, so an old registration does
        // not come to mean a newer binding.
        const Registration r = next++;
        bound[r] = Bound{keyCode, modifiers, identifier};
        return r;
    }
    void unregisterHotkey(Registration registration) override { bound.erase(registration); }

    // The user presses a combination at `time`: the handler hears every binding of it.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t time = 0) const {
        bool handled = false;
        for (const auto& [r, b] : bound) {
            if (b.keyCode == keyCode && b.modifiers == modifiers && handler) {
                // The handler call stands left of the ||, so it runs for later bindings even after
                // one has returned true.
                handled = handler(b.identifier, time) || handled;
            }
        }
        return handled;
    }

    // The user puts a combination's key down: the down handler hears every binding of it.
    void keyDown(std::uint32_t keyCode, std::uint32_t modifiers) const {
        for (const auto& [r, b] : bound) {
            if (b.keyCode == keyCode && b.modifiers == modifiers && downHandler) {
                downHandler(b.identifier);
            }
        }
    }

    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    bool handlerInstallable = true;
    int handlerInstalls = 0;
    Handler handler;
    DownHandler downHandler;
    std::map<Registration, Bound> bound;
    Registration next = 1;
};

}  // namespace glimmet
