#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/GlobalHotkeys.h"
#include "app/platform/Scheduler.h"
#include "core/config/HotkeyConfig.h"

namespace glimmet {

// The program's two system-wide hotkeys (the manual trigger and the command palette), and the
// conversions from a recorded key to a stored HotkeyConfig and its labels. Main thread only.
class HotkeyManager {
  public:
    // 'GLMT', first character in the most significant byte; also signs the synthetic keys.
    static constexpr std::uint32_t signature = (std::uint32_t{'G'} << 24) | (std::uint32_t{'L'} << 16) |
                                               (std::uint32_t{'M'} << 8) | std::uint32_t{'T'};
    static constexpr std::uint32_t mainHotkeyNumber = 1;
    static constexpr std::uint32_t paletteHotkeyNumber = 2;

    HotkeyManager(GlobalHotkeys& hotkeys, Scheduler& scheduler);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    std::function<void()> onHotkeyTriggered;
    // With the windowing system's time of the press (0: unknown), for the palette's activation.
    std::function<void(std::uint32_t pressTime)> onPaletteHotkeyTriggered;
    // The palette hotkey's key went down; its release triggers it.
    std::function<void()> onPaletteHotkeyDown;

    // True when the hotkey is bound; a refusal leaves that hotkey unbound and its config empty.
    bool register_(const HotkeyConfig& config);
    bool registerPalette(const HotkeyConfig& config);
    void unregister();
    void unregisterPalette();
    // Both; the press handler stays installed.
    void unregisterAll();

    const std::optional<HotkeyConfig>& currentConfig() const { return currentConfig_; }
    const std::optional<HotkeyConfig>& currentPaletteConfig() const { return currentPaletteConfig_; }

    // Whether a key-down with these input flags is the press of a bound hotkey.
    bool isRegisteredPress(std::uint32_t keyCode, std::uint64_t flags) const;

    // The stored config of a recorded key: modifier bits use Control 0x40000, Option 0x80000,
    // Shift 0x20000, Command 0x100000; the low 16 bits are device-dependent and ignored.
    static HotkeyConfig formatHotkey(std::uint32_t keyCode, std::uint64_t cocoaModifiers);
    static std::uint32_t carbonModifiers(std::uint64_t cocoaModifiers);
    static std::string keyName(std::uint32_t keyCode);
    // The stored label, in the glyphs "⌃⌥⇧⌘".
    static std::string makeDisplayLabel(std::uint32_t keyCode, std::uint64_t cocoaModifiers);
    // What a person on Linux reads: "Ctrl+Alt+C" for ⌥⌘C (Command is Ctrl, Option Alt, Control
    // Super), modifiers in the order Ctrl, Alt, Shift, Super.
    static std::string linuxDisplayLabel(std::uint32_t keyCode, std::uint32_t carbonModifiers);

  private:
    bool registerInto(std::optional<GlobalHotkeys::Registration>& registration,
                      std::optional<HotkeyConfig>& current, const HotkeyConfig& config, std::uint32_t number);
    bool handlePress(GlobalHotkeys::Identifier identifier, std::uint32_t pressTime);
    void handleDown(GlobalHotkeys::Identifier identifier);

    GlobalHotkeys& hotkeys_;
    Scheduler& scheduler_;
    bool handlerInstalled_ = false;
    std::optional<GlobalHotkeys::Registration> hotKeyRef_;
    std::optional<GlobalHotkeys::Registration> paletteHotKeyRef_;
    std::optional<HotkeyConfig> currentConfig_;
    std::optional<HotkeyConfig> currentPaletteConfig_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
