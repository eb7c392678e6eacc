#pragma once

#include <cstdint>
#include <string>

#include "core/config/HotkeyConfig.h"

namespace glimmet {

// The stored label's name of a Carbon virtual key code ("K", "Space", "⌫", "F5"), or "Key(<code>)".
std::string hotkeyKeyName(std::uint32_t keyCode);

// What a person on Linux reads for a hotkey: modifiers in the order Ctrl, Alt, Shift, Super
// (Command, Option, Shift, Control), then the key ("Alt+Space", "Ctrl+Alt+C").
std::string hotkeyLinuxLabel(std::uint32_t keyCode, std::uint32_t carbonModifiers);
inline std::string hotkeyLinuxLabel(const HotkeyConfig& hotkey) {
    return hotkeyLinuxLabel(hotkey.keyCode, hotkey.modifiers);
}

}  // namespace glimmet
