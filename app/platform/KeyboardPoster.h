#pragma once

#include <cstdint>

namespace glimmet {

// Posts keystrokes into whatever window has the keyboard focus, marked so that the program's
// own input listener knows them as its own.
class KeyboardPoster {
  public:
    virtual ~KeyboardPoster() = default;

    // A key-down and key-up of a stored key code with the stored modifiers (command 0x100,
    // shift 0x200, option 0x800, control 0x1000) held around it. False when nothing was posted.
    virtual bool postKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) = 0;
    // The same without the mark: the input listener takes it as the user's own key.
    virtual bool postUnmarkedKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) = 0;
    // Whether the user still holds a modifier key, which would change what a posted key means.
    virtual bool modifiersHeld() = 0;
};

}  // namespace glimmet
