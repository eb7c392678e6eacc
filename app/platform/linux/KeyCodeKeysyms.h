#pragma once

#include <cstdint>
#include <optional>

namespace glimmet::KeyCodeKeysyms {

// The one table between the virtual key codes that settings store (a US keyboard's
// positions) and X11 keysyms. Letters map from either case.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode);
std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym);

// X11 modifier state bits (Shift, Control, Mod1 = Alt, Mod4 = Super) as the stored modifiers
// (Ctrl is Command, Alt is Option, Super is Control) and as input-event flags.
std::uint32_t xModifiersForKeyCode(std::uint32_t carbonModifiers);
std::uint64_t inputFlagsForXState(unsigned int state);

// The keysyms that are the physical keys of those modifiers, in the order Ctrl, Alt, Shift,
// Super (left-hand keys).
constexpr std::uint32_t controlKeysym = 0xffe3;  // Control_L
constexpr std::uint32_t altKeysym = 0xffe9;      // Alt_L
constexpr std::uint32_t shiftKeysym = 0xffe1;    // Shift_L
constexpr std::uint32_t superKeysym = 0xffeb;    // Super_L

}  // namespace glimmet::KeyCodeKeysyms
