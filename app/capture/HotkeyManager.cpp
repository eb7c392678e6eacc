/*
 * Binds two global hotkeys, a main one and a palette one, and forwards their presses to the
 * owner's callbacks. Both share one registration path and one press handler, which is installed on
 * the first registration and tells them apart by number. Callbacks are posted to the scheduler and
 * check that the manager still exists. The stored configs mirror what is really bound, so
 * isRegisteredPress can recognise a key event as a hotkey. The rest converts modifier masks and
 * builds labels.
 */
#include "app/capture/HotkeyManager.h"

#include <map>

#include "core/config/HotkeyKeyNames.h"

namespace glimmet {

namespace {

// The same four modifiers in two encodings: key events and display labels use this set,
// registrations the one below. The two must not be mixed; carbonModifiers converts.
constexpr std::uint64_t cocoaControl = 0x40000;
constexpr std::uint64_t cocoaOption = 0x80000;
constexpr std::uint64_t cocoaShift = 0x20000;
constexpr std::uint64_t cocoaCommand = 0x100000;

constexpr std::uint32_t carbonCommand = 0x100;
constexpr std::uint32_t carbonShift = 0x200;
constexpr std::uint32_t carbonOption = 0x800;
constexpr std::uint32_t carbonControl = 0x1000;

// Counts characters, not bytes: a glyph name is one character.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of
        // "⌘" count as one.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

HotkeyManager::HotkeyManager(GlobalHotkeys& hotkeys, Scheduler& scheduler)
    : hotkeys_(hotkeys), scheduler_(scheduler) {}

// Both handlers capture `this`, so they are taken away here; the down handler is replaced by an
// empty function.
HotkeyManager::~HotkeyManager() {
    unregisterAll();
    if (handlerInstalled_) {
        hotkeys_.removeHandler();
        hotkeys_.installDownHandler({});
    }
}

bool HotkeyManager::register_(const HotkeyConfig& config) {
    return registerInto(hotKeyRef_, currentConfig_, config, mainHotkeyNumber);
}

bool HotkeyManager::registerPalette(const HotkeyConfig& config) {
    return registerInto(paletteHotKeyRef_, currentPaletteConfig_, config, paletteHotkeyNumber);
}

bool HotkeyManager::registerInto(std::optional<GlobalHotkeys::Registration>& registration,
                                 std::optional<HotkeyConfig>& current, const HotkeyConfig& config,
                                 std::uint32_t number) {
    // A failure below leaves this hotkey unbound, never the old binding under a new config.
    if (registration) {
        hotkeys_.unregisterHotkey(*registration);
        registration.reset();
    }
    current.reset();
    // Installed once and kept even if the binding below fails, so the next attempt goes straight
    // to registerHotkey.
    if (!handlerInstalled_) {
        if (!hotkeys_.installHandler([this](GlobalHotkeys::Identifier identifier, std::uint32_t pressTime) {
                return handlePress(identifier, pressTime);
            })) {
            return false;
        }
        handlerInstalled_ = true;
        hotkeys_.installDownHandler([this](GlobalHotkeys::Identifier identifier) { handleDown(identifier); });
    }
    const auto bound = hotkeys_.registerHotkey(config.keyCode, config.modifiers,
                                               GlobalHotkeys::Identifier{signature, number});
    if (!bound) {
        return false;
    }
    registration = bound;
    // Stored only after the binding succeeded, so isRegisteredPress never matches a hotkey that is
    // not bound.
    current = config;
    return true;
}

void HotkeyManager::unregister() {
    if (hotKeyRef_) {
        hotkeys_.unregisterHotkey(*hotKeyRef_);
        hotKeyRef_.reset();
    }
    currentConfig_.reset();
}

void HotkeyManager::unregisterPalette() {
    if (paletteHotKeyRef_) {
        hotkeys_.unregisterHotkey(*paletteHotKeyRef_);
        paletteHotKeyRef_.reset();
    }
    currentPaletteConfig_.reset();
}

void HotkeyManager::unregisterAll() {
    unregister();
    unregisterPalette();
}

// The result says whether the press was one of ours, not whether a callback ran: it is true even
// when no callback is set.
bool HotkeyManager::handlePress(GlobalHotkeys::Identifier identifier, std::uint32_t pressTime) {
    if (identifier.signature != signature) {
        return false;
    }
    const bool palette = identifier.number == paletteHotkeyNumber;
    if (identifier.number != mainHotkeyNumber && !palette) {
        return false;
    }
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), palette, pressTime] {
        if (!alive.lock()) {
            return;
        }
        if (palette) {
            if (onPaletteHotkeyTriggered) {
                onPaletteHotkeyTriggered(pressTime);
            }
        } else if (onHotkeyTriggered) {
            onHotkeyTriggered();
        }
    });
    return true;
}

// Only the palette hotkey reports its key going down; the main one is ignored here.
void HotkeyManager::handleDown(GlobalHotkeys::Identifier identifier) {
    if (identifier.signature != signature || identifier.number != paletteHotkeyNumber) {
        return;
    }
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock() && onPaletteHotkeyDown) {
            onPaletteHotkeyDown();
        }
    });
}

// The four modifiers must match exactly, so an extra Shift makes it another key. Other flag bits
// are dropped by the conversion and do not matter.
bool HotkeyManager::isRegisteredPress(std::uint32_t keyCode, std::uint64_t flags) const {
    const std::uint32_t modifiers = carbonModifiers(flags);
    const auto matches = [&](const std::optional<HotkeyConfig>& config) {
        return config && config->keyCode == keyCode && config->modifiers == modifiers;
    };
    return matches(currentConfig_) || matches(currentPaletteConfig_);
}

// Control and Shift, 0x60000, become 0x1200; bits outside the four masks are lost.
std::uint32_t HotkeyManager::carbonModifiers(std::uint64_t cocoaModifiers) {
    std::uint32_t mask = 0;
    mask |= (cocoaModifiers & cocoaControl) != 0 ? carbonControl : 0;
    mask |= (cocoaModifiers & cocoaOption) != 0 ? carbonOption : 0;
    mask |= (cocoaModifiers & cocoaShift) != 0 ? carbonShift : 0;
    mask |= (cocoaModifiers & cocoaCommand) != 0 ? carbonCommand : 0;
    return mask;
}

std::string HotkeyManager::keyName(std::uint32_t keyCode) {
    return hotkeyKeyName(keyCode);
}

std::string HotkeyManager::makeDisplayLabel(std::uint32_t keyCode, std::uint64_t cocoaModifiers) {
    std::string prefix;
    prefix += (cocoaModifiers & cocoaControl) != 0 ? "⌃" : "";
    prefix += (cocoaModifiers & cocoaOption) != 0 ? "⌥" : "";
    prefix += (cocoaModifiers & cocoaShift) != 0 ? "⇧" : "";
    prefix += (cocoaModifiers & cocoaCommand) != 0 ? "⌘" : "";
    const std::string name = keyName(keyCode);
    if (prefix.empty()) {
        return name;
    }
    // A one-character name joins the glyphs directly, a longer one after a space: "⌃⇧K" but "⌃⇧
    // Space".
    return characterCount(name) < 2 ? prefix + name : prefix + " " + name;
}

HotkeyConfig HotkeyManager::formatHotkey(std::uint32_t keyCode, std::uint64_t cocoaModifiers) {
    // Clears the low 16 bits, the device-dependent part of the flags: 0x60102 becomes 0x60000. All
    // four modifier masks lie above them.
    const std::uint64_t deviceIndependent = cocoaModifiers & ~std::uint64_t{0xFFFF};
    return HotkeyConfig{keyCode, carbonModifiers(deviceIndependent),
                        makeDisplayLabel(keyCode, deviceIndependent)};
}

// Takes the modifiers in the registration's encoding, unlike makeDisplayLabel, which takes event
// flags.
std::string HotkeyManager::linuxDisplayLabel(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    return hotkeyLinuxLabel(keyCode, carbonModifiers);
}

}  // namespace glimmet
