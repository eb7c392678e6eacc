#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

// One global hotkey: a Carbon-style virtual key code and modifier mask
// (command 256, shift 512, option 2048, control 4096).
struct HotkeyConfig {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string displayLabel;

    // ⌥ Space, the manual trigger.
    static HotkeyConfig defaultOptionSpace() { return {49, 2048, "⌥ Space"}; }
    // ⌥⌘C, the command palette.
    static HotkeyConfig defaultPaletteHotkey() { return {8, 256 | 2048, "⌥⌘C"}; }

    bool operator==(const HotkeyConfig&) const = default;
};

// Strict: every key required.
bool decodeJson(const nlohmann::json& j, HotkeyConfig& out);
nlohmann::json encodeJson(const HotkeyConfig& value);

}  // namespace glimmet
