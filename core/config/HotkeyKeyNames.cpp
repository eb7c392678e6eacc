/*
 * Turns stored key codes and modifier masks into text. One table holds the stored labels' names, a
 * second overrides the glyphs among them with words for Linux, and a code in neither table still
 * gets a readable fallback.
 */
#include "core/config/HotkeyKeyNames.h"

#include <map>

namespace glimmet {
namespace {

// Built once, on the first call, and then shared, so the returned reference stays valid between
// calls.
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

}  // namespace

std::string hotkeyKeyName(std::uint32_t keyCode) {
    const auto& names = namedKeys();
    const auto it = names.find(keyCode);
    // Code 40 gives "K"; code 10 is not in the table and gives "Key(10)".
    return it != names.end() ? it->second : "Key(" + std::to_string(keyCode) + ")";
}

// The order of the add calls fixes the order in the label, and bits other than these four are
// ignored. For key 49 with mask 2304 (0x900), bits 0x100 and 0x800 are set, so the result is
// "Ctrl+Alt+Space".
std::string hotkeyLinuxLabel(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    std::string label;
    const auto add = [&](std::uint32_t bit, const char* name) {
        if ((carbonModifiers & bit) != 0) {
            label += name;
            label += '+';
        }
    };
    add(0x100, "Ctrl");
    add(0x800, "Alt");
    add(0x200, "Shift");
    add(0x1000, "Super");
    const auto& linuxNames = linuxKeyNames();
    const auto it = linuxNames.find(keyCode);
    // The Linux table is asked first, because the general one would answer with a glyph: 36
    // becomes "Return" here, not "↩". Keys without a glyph, such as 49, fall through to
    // hotkeyKeyName.
    return label + (it != linuxNames.end() ? it->second : hotkeyKeyName(keyCode));
}

}  // namespace glimmet
