#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

// One global hotkey: a stored virtual key code and modifier mask
// (command 256, shift 512, option 2048, control 4096).
struct HotkeyConfig {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string displayLabel;

    // ⌥ Space: the trigger of older settings files, kept as they stored it. On Linux it is the
    // window menu's key (openbox, Xfce, GNOME, Cinnamon, MATE) or the launcher's (KDE).
    static HotkeyConfig defaultOptionSpace() { return {49, 2048, "⌥ Space"}; }
    // ⌥⌘ Space (Ctrl+Alt+Space), the manual trigger of a fresh install: no default binding of
    // GNOME, KDE Plasma, Xfce, Cinnamon, MATE, openbox or i3 takes it.
    static HotkeyConfig defaultTriggerHotkey() { return {49, 256 | 2048, "⌥⌘ Space"}; }
    // ⌥⌘C, the command palette.
    static HotkeyConfig defaultPaletteHotkey() { return {8, 256 | 2048, "⌥⌘C"}; }

    bool operator==(const HotkeyConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, HotkeyConfig& out);
nlohmann::json encodeJson(const HotkeyConfig& value);

}  // namespace glimmet
