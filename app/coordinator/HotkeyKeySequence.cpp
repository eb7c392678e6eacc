/*
 * Turns a stored hotkey, a key code plus a bit mask of modifiers, into a Qt key sequence for use
 * as a window shortcut. The code is looked up first in a table of ordinary keys and then in one of
 * keypad keys, and a hit in the second also marks the result as a keypad key. The modifier bits
 * are then translated one by one and joined with the key. A code in neither table gives an empty
 * sequence, whatever its modifiers.
 */
#include "app/coordinator/HotkeyKeySequence.h"

#include <map>

namespace glimmet {
namespace {

// The Qt key of each stored (US ANSI) key code.
const std::map<std::uint32_t, int>& qtKeys() {
    // Built on the first call and shared afterwards. Each call returns the same map, which is what
    // lets the lookup below compare an iterator from one call with the end() of another.
    static const std::map<std::uint32_t, int> keys = {
        {0, Qt::Key_A},          {1, Qt::Key_S},           {2, Qt::Key_D},
        {3, Qt::Key_F},          {4, Qt::Key_H},           {5, Qt::Key_G},
        {6, Qt::Key_Z},          {7, Qt::Key_X},           {8, Qt::Key_C},
        {9, Qt::Key_V},          {11, Qt::Key_B},          {12, Qt::Key_Q},
        {13, Qt::Key_W},         {14, Qt::Key_E},          {15, Qt::Key_R},
        {16, Qt::Key_Y},         {17, Qt::Key_T},          {18, Qt::Key_1},
        {19, Qt::Key_2},         {20, Qt::Key_3},          {21, Qt::Key_4},
        {22, Qt::Key_6},         {23, Qt::Key_5},          {24, Qt::Key_Equal},
        {25, Qt::Key_9},         {26, Qt::Key_7},          {27, Qt::Key_Minus},
        {28, Qt::Key_8},         {29, Qt::Key_0},          {30, Qt::Key_BracketRight},
        {31, Qt::Key_O},         {32, Qt::Key_U},          {33, Qt::Key_BracketLeft},
        {34, Qt::Key_I},         {35, Qt::Key_P},          {37, Qt::Key_L},
        {38, Qt::Key_J},         {39, Qt::Key_Apostrophe}, {40, Qt::Key_K},
        {41, Qt::Key_Semicolon}, {42, Qt::Key_Backslash},  {43, Qt::Key_Comma},
        {44, Qt::Key_Slash},     {45, Qt::Key_N},          {46, Qt::Key_M},
        {47, Qt::Key_Period},    {50, Qt::Key_QuoteLeft},  {36, Qt::Key_Return},
        {48, Qt::Key_Tab},       {49, Qt::Key_Space},      {51, Qt::Key_Backspace},
        {53, Qt::Key_Escape},    {71, Qt::Key_Clear},      {76, Qt::Key_Enter},
        {115, Qt::Key_Home},     {116, Qt::Key_PageUp},    {117, Qt::Key_Delete},
        {119, Qt::Key_End},      {121, Qt::Key_PageDown},  {123, Qt::Key_Left},
        {124, Qt::Key_Right},    {125, Qt::Key_Down},      {126, Qt::Key_Up},
        {122, Qt::Key_F1},       {120, Qt::Key_F2},        {99, Qt::Key_F3},
        {118, Qt::Key_F4},       {96, Qt::Key_F5},         {97, Qt::Key_F6},
        {98, Qt::Key_F7},        {100, Qt::Key_F8},        {101, Qt::Key_F9},
        {109, Qt::Key_F10},      {103, Qt::Key_F11},       {111, Qt::Key_F12},
        {105, Qt::Key_F13},      {107, Qt::Key_F14},       {113, Qt::Key_F15},
        {106, Qt::Key_F16},      {64, Qt::Key_F17},        {79, Qt::Key_F18},
        {80, Qt::Key_F19},       {90, Qt::Key_F20},
    };
    return keys;
}

// The keypad keys, which Qt tells apart by a modifier.
const std::map<std::uint32_t, int>& keypadKeys() {
    // No code here may also stand in the table above: that one is searched first, so the keypad
    // entry would never be reached.
    static const std::map<std::uint32_t, int> keys = {
        {65, Qt::Key_Period}, {67, Qt::Key_Asterisk}, {69, Qt::Key_Plus}, {75, Qt::Key_Slash},
        {78, Qt::Key_Minus},  {81, Qt::Key_Equal},    {82, Qt::Key_0},    {83, Qt::Key_1},
        {84, Qt::Key_2},      {85, Qt::Key_3},        {86, Qt::Key_4},    {87, Qt::Key_5},
        {88, Qt::Key_6},      {89, Qt::Key_7},        {91, Qt::Key_8},    {92, Qt::Key_9},
    };
    return keys;
}

}  // namespace

QKeySequence hotkeyKeySequence(const HotkeyConfig& hotkey) {
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    if (const auto plain = qtKeys().find(hotkey.keyCode); plain != qtKeys().end()) {
        key = plain->second;
    } else if (const auto keypad = keypadKeys().find(hotkey.keyCode); keypad != keypadKeys().end()) {
        key = keypad->second;
        // Keeps keypad keys distinct from their twins: codes 18 and 83 both give Key_1, but only
        // 83 carries this modifier.
        modifiers |= Qt::KeypadModifier;
    } else {
        return {};
    }
    const std::uint32_t stored = hotkey.modifiers;
    // setFlag changes just the named flag, so a keypad modifier set above survives. Bits of the
    // mask not tested here are ignored. For example, key code 8 with modifiers 0x300 has 0x100 and
    // 0x200 set and becomes Ctrl+Shift+C.
    modifiers.setFlag(Qt::ControlModifier, (stored & 0x100) != 0);
    modifiers.setFlag(Qt::AltModifier, (stored & 0x800) != 0);
    modifiers.setFlag(Qt::ShiftModifier, (stored & 0x200) != 0);
    modifiers.setFlag(Qt::MetaModifier, (stored & 0x1000) != 0);
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

}  // namespace glimmet
