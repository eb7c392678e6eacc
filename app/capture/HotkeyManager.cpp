#include "app/capture/HotkeyManager.h"

#include <map>

namespace glimmet {

namespace {

constexpr std::uint64_t cocoaControl = 0x40000;
constexpr std::uint64_t cocoaOption = 0x80000;
constexpr std::uint64_t cocoaShift = 0x20000;
constexpr std::uint64_t cocoaCommand = 0x100000;

constexpr std::uint32_t carbonCommand = 0x100;
constexpr std::uint32_t carbonShift = 0x200;
constexpr std::uint32_t carbonOption = 0x800;
constexpr std::uint32_t carbonControl = 0x1000;

const std::map<std::uint32_t, std::string>& namedKeys() {
    static const std::map<std::uint32_t, std::string> names = {
        {0, "A"},      {1, "S"},     {2, "D"},     {3, "F"},     {4, "H"},     {5, "G"},     {6, "Z"},
        {7, "X"},      {8, "C"},     {9, "V"},     {11, "B"},    {12, "Q"},    {13, "W"},    {14, "E"},
        {15, "R"},     {16, "Y"},    {17, "T"},    {18, "1"},    {19, "2"},    {20, "3"},    {21, "4"},
        {22, "6"},     {23, "5"},    {24, "="},    {25, "9"},    {26, "7"},    {27, "-"},    {28, "8"},
        {29, "0"},     {30, "]"},    {31, "O"},    {32, "U"},    {33, "["},    {34, "I"},    {35, "P"},
        {37, "L"},     {38, "J"},    {39, "'"},    {40, "K"},    {41, ";"},    {42, "\\"},   {43, ","},
        {44, "/"},     {45, "N"},    {46, "M"},    {47, "."},    {50, "`"},    {36, "↩"},    {48, "⇥"},
        {49, "Space"}, {51, "⌫"},    {53, "⎋"},    {71, "⌧"},    {76, "⌤"},    {115, "↖"},   {116, "⇞"},
        {117, "⌦"},    {119, "↘"},   {121, "⇟"},   {123, "←"},   {124, "→"},   {125, "↓"},   {126, "↑"},
        {65, "Num."},  {67, "Num*"}, {69, "Num+"}, {75, "Num/"}, {78, "Num-"}, {81, "Num="}, {82, "Num0"},
        {83, "Num1"},  {84, "Num2"}, {85, "Num3"}, {86, "Num4"}, {87, "Num5"}, {88, "Num6"}, {89, "Num7"},
        {91, "Num8"},  {92, "Num9"}, {122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"},
        {97, "F6"},    {98, "F7"},   {100, "F8"},  {101, "F9"},  {109, "F10"}, {103, "F11"}, {111, "F12"},
        {105, "F13"},  {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},
        {90, "F20"},
    };
    return names;
}

// The glyph names of the stored labels as a Linux keyboard calls those keys.
const std::map<std::uint32_t, std::string>& linuxKeyNames() {
    static const std::map<std::uint32_t, std::string> names = {
        {36, "Return"},  {48, "Tab"},   {51, "Backspace"}, {53, "Esc"},     {71, "Clear"},
        {76, "Enter"},   {115, "Home"}, {116, "PgUp"},     {117, "Delete"}, {119, "End"},
        {121, "PgDown"}, {123, "Left"}, {124, "Right"},    {125, "Down"},   {126, "Up"},
    };
    return names;
}

// Counts characters, not bytes: a glyph name is one character.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

HotkeyManager::HotkeyManager(GlobalHotkeys& hotkeys, Scheduler& scheduler)
    : hotkeys_(hotkeys), scheduler_(scheduler) {}

HotkeyManager::~HotkeyManager() {
    unregisterAll();
    if (handlerInstalled_) {
        hotkeys_.removeHandler();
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
    if (!handlerInstalled_) {
        if (!hotkeys_.installHandler(
                [this](GlobalHotkeys::Identifier identifier) { return handlePress(identifier); })) {
            return false;
        }
        handlerInstalled_ = true;
    }
    const auto bound = hotkeys_.registerHotkey(config.keyCode, config.modifiers,
                                               GlobalHotkeys::Identifier{signature, number});
    if (!bound) {
        return false;
    }
    registration = bound;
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

bool HotkeyManager::handlePress(GlobalHotkeys::Identifier identifier) {
    if (identifier.signature != signature) {
        return false;
    }
    std::function<void()> HotkeyManager::*callback = nullptr;
    if (identifier.number == mainHotkeyNumber) {
        callback = &HotkeyManager::onHotkeyTriggered;
    } else if (identifier.number == paletteHotkeyNumber) {
        callback = &HotkeyManager::onPaletteHotkeyTriggered;
    } else {
        return false;
    }
    scheduler_.post([this, alive = std::weak_ptr<int>(alive_), callback] {
        if (alive.lock() && this->*callback) {
            (this->*callback)();
        }
    });
    return true;
}

bool HotkeyManager::isRegisteredPress(std::uint32_t keyCode, std::uint64_t flags) const {
    const std::uint32_t modifiers = carbonModifiers(flags);
    const auto matches = [&](const std::optional<HotkeyConfig>& config) {
        return config && config->keyCode == keyCode && config->modifiers == modifiers;
    };
    return matches(currentConfig_) || matches(currentPaletteConfig_);
}

std::uint32_t HotkeyManager::carbonModifiers(std::uint64_t cocoaModifiers) {
    std::uint32_t mask = 0;
    mask |= (cocoaModifiers & cocoaControl) != 0 ? carbonControl : 0;
    mask |= (cocoaModifiers & cocoaOption) != 0 ? carbonOption : 0;
    mask |= (cocoaModifiers & cocoaShift) != 0 ? carbonShift : 0;
    mask |= (cocoaModifiers & cocoaCommand) != 0 ? carbonCommand : 0;
    return mask;
}

std::string HotkeyManager::keyName(std::uint32_t keyCode) {
    const auto& names = namedKeys();
    const auto it = names.find(keyCode);
    return it != names.end() ? it->second : "Key(" + std::to_string(keyCode) + ")";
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
    return characterCount(name) < 2 ? prefix + name : prefix + " " + name;
}

HotkeyConfig HotkeyManager::formatHotkey(std::uint32_t keyCode, std::uint64_t cocoaModifiers) {
    const std::uint64_t deviceIndependent = cocoaModifiers & ~std::uint64_t{0xFFFF};
    return HotkeyConfig{keyCode, carbonModifiers(deviceIndependent),
                        makeDisplayLabel(keyCode, deviceIndependent)};
}

std::string HotkeyManager::linuxDisplayLabel(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    std::string label;
    const auto add = [&](std::uint32_t bit, const char* name) {
        if ((carbonModifiers & bit) != 0) {
            label += name;
            label += '+';
        }
    };
    add(carbonCommand, "Ctrl");
    add(carbonOption, "Alt");
    add(carbonShift, "Shift");
    add(carbonControl, "Super");
    const auto& linuxNames = linuxKeyNames();
    const auto it = linuxNames.find(keyCode);
    return label + (it != linuxNames.end() ? it->second : keyName(keyCode));
}

}  // namespace glimmet
