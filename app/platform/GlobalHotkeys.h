#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace glimmet {

// System-wide hotkeys: a key code and modifier mask in the stored encoding (command 0x100,
// shift 0x200, option 0x800, control 0x1000) bound to an identifier the press reports back.
class GlobalHotkeys {
  public:
    struct Identifier {
        std::uint32_t signature = 0;
        std::uint32_t number = 0;
    };
    // Returns whether the press was handled. `pressTime` is the windowing system's time of the key
    // press in milliseconds (0: unknown); a window the press opens asks for activation with it.
    using Handler = std::function<bool(Identifier identifier, std::uint32_t pressTime)>;
    // A bound combination went down; the handler above still hears of the press when the key goes
    // up. What the hotkey opens can be readied while the key is held.
    using DownHandler = std::function<void(Identifier identifier)>;
    using Registration = std::uint64_t;

    virtual ~GlobalHotkeys() = default;

    // Installs the one handler of presses; false when it cannot be installed.
    virtual bool installHandler(Handler handler) = 0;
    virtual void removeHandler() = 0;
    // Installs the one handler of keys going down (an empty one removes it); a system that
    // reports only whole presses never calls it.
    virtual void installDownHandler(DownHandler /*handler*/) {}
    // Nothing when the combination is taken by another program or cannot be bound.
    virtual std::optional<Registration> registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                       Identifier identifier) = 0;
    virtual void unregisterHotkey(Registration registration) = 0;
};

}  // namespace glimmet
