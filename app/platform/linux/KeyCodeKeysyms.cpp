/*
 * Translates keys and modifiers between the stored, Mac-style codes and X11. Two constant tables
 * carry the key data: table() serves both directions, shiftedTable() only the way from keysym to
 * code. The modifier functions need no table and test one bit at a time. Both parts follow the
 * same pairing, in which Ctrl stands for Command, so a change to the modifier rows of the table
 * has to be matched in the two mask functions. Unknown keys give no value, and unknown modifier
 * bits are dropped.
 */
#include "app/platform/linux/KeyCodeKeysyms.h"

#include <X11/keysym.h>

#include <map>
#include <utility>
#include <vector>

#include "app/platform/InputEventTap.h"

namespace glimmet::KeyCodeKeysyms {

namespace {

// Stored key code → keysym; the first keysym of a code is the one keys are posted and grabbed with.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& table() {
    // Row order matters where a code appears more than once. Code 58 is sent as Alt_L and not
    // Meta_L, and code 65 as KP_Decimal and not KP_Delete, because those rows come first. Add
    // further keysyms for a code below its main one.
    static const std::vector<std::pair<std::uint32_t, std::uint32_t>> entries = {
        {0, XK_a},
        {1, XK_s},
        {2, XK_d},
        {3, XK_f},
        {4, XK_h},
        {5, XK_g},
        {6, XK_z},
        {7, XK_x},
        {8, XK_c},
        {9, XK_v},
        {11, XK_b},
        {12, XK_q},
        {13, XK_w},
        {14, XK_e},
        {15, XK_r},
        {16, XK_y},
        {17, XK_t},
        {18, XK_1},
        {19, XK_2},
        {20, XK_3},
        {21, XK_4},
        {22, XK_6},
        {23, XK_5},
        {24, XK_equal},
        {25, XK_9},
        {26, XK_7},
        {27, XK_minus},
        {28, XK_8},
        {29, XK_0},
        {30, XK_bracketright},
        {31, XK_o},
        {32, XK_u},
        {33, XK_bracketleft},
        {34, XK_i},
        {35, XK_p},
        {37, XK_l},
        {38, XK_j},
        {39, XK_apostrophe},
        {40, XK_k},
        {41, XK_semicolon},
        {42, XK_backslash},
        {43, XK_comma},
        {44, XK_slash},
        {45, XK_n},
        {46, XK_m},
        {47, XK_period},
        {50, XK_grave},
        {36, XK_Return},
        {48, XK_Tab},
        {49, XK_space},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {71, XK_Clear},
        {76, XK_KP_Enter},
        {114, XK_Insert},
        {115, XK_Home},
        {116, XK_Prior},
        {117, XK_Delete},
        {119, XK_End},
        {121, XK_Next},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
        {65, XK_KP_Decimal},
        {67, XK_KP_Multiply},
        {69, XK_KP_Add},
        {75, XK_KP_Divide},
        {78, XK_KP_Subtract},
        {81, XK_KP_Equal},
        {82, XK_KP_0},
        {83, XK_KP_1},
        {84, XK_KP_2},
        {85, XK_KP_3},
        {86, XK_KP_4},
        {87, XK_KP_5},
        {88, XK_KP_6},
        {89, XK_KP_7},
        {91, XK_KP_8},
        {92, XK_KP_9},
        {122, XK_F1},
        {120, XK_F2},
        {99, XK_F3},
        {118, XK_F4},
        {96, XK_F5},
        {97, XK_F6},
        {98, XK_F7},
        {100, XK_F8},
        {101, XK_F9},
        {109, XK_F10},
        {103, XK_F11},
        {111, XK_F12},
        {105, XK_F13},
        {107, XK_F14},
        {113, XK_F15},
        {106, XK_F16},
        {64, XK_F17},
        {79, XK_F18},
        {80, XK_F19},
        {90, XK_F20},
        // Modifier keys: Ctrl plays Command, Alt Option, Super Control.
        {55, XK_Control_L},
        {54, XK_Control_R},
        {56, XK_Shift_L},
        {60, XK_Shift_R},
        {57, XK_Caps_Lock},
        {58, XK_Alt_L},
        {58, XK_Meta_L},
        {61, XK_Alt_R},
        {61, XK_ISO_Level3_Shift},
        {61, XK_Meta_R},
        {59, XK_Super_L},
        {62, XK_Super_R},
        // The keypad without NumLock.
        {65, XK_KP_Delete},
        {82, XK_KP_Insert},
        {83, XK_KP_End},
        {84, XK_KP_Down},
        {85, XK_KP_Next},
        {86, XK_KP_Left},
        {87, XK_KP_Begin},
        {88, XK_KP_Right},
        {89, XK_KP_Home},
        {91, XK_KP_Up},
        {92, XK_KP_Prior},
    };
    return entries;
}

// What the same keys give with Shift on a US layout: a hotkey pressed as Shift+1 reports
// "exclam", yet is stored by its key's position. Only read back, never posted or grabbed.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& shiftedTable() {
    // Kept apart from table() so that keysymForKeyCode() cannot return one of these. ISO_Left_Tab
    // is what X reports for Shift+Tab, so it leads back to the Tab key's code, 48.
    static const std::vector<std::pair<std::uint32_t, std::uint32_t>> entries = {
        {18, XK_exclam},     {19, XK_at},           {20, XK_numbersign}, {21, XK_dollar},
        {23, XK_percent},    {22, XK_asciicircum},  {26, XK_ampersand},  {28, XK_asterisk},
        {25, XK_parenleft},  {29, XK_parenright},   {27, XK_underscore}, {24, XK_plus},
        {33, XK_braceleft},  {30, XK_braceright},   {42, XK_bar},        {41, XK_colon},
        {39, XK_quotedbl},   {43, XK_less},         {47, XK_greater},    {44, XK_question},
        {50, XK_asciitilde}, {48, XK_ISO_Left_Tab},
    };
    return entries;
}

}  // namespace

// Scans from the top and stops at the first row with the code, which is what makes the row order
// count. A code without a row, such as 10, gives none.
std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode) {
    for (const auto& [code, keysym] : table()) {
        if (code == keyCode) {
            return keysym;
        }
    }
    return std::nullopt;
}

// Several keysyms may lead to one code, so a round trip need not return the keysym it began with:
// Meta_L gives 58, and 58 gives Alt_L.
std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym) {
    // Built on the first call and only read afterwards; the language makes that first
    // initialisation safe between threads.
    static const std::map<std::uint32_t, std::uint16_t> reverse = [] {
        std::map<std::uint32_t, std::uint16_t> map;
        for (const auto& [code, sym] : table()) {
            // emplace() leaves an existing entry alone, so for a repeated keysym the earlier row
            // would win, and table() goes before shiftedTable(). The codes reach 126 at most, so
            // narrowing them to 16 bits loses nothing.
            map.emplace(sym, static_cast<std::uint16_t>(code));
            // The table lists lower-case letters only, so the capitals are derived here: XK_s is
            // 18 past XK_a, and 18 past XK_A is XK_S, which gets code 1 as well.
            if (sym >= XK_a && sym <= XK_z) {
                map.emplace(sym - XK_a + XK_A, static_cast<std::uint16_t>(code));
            }
        }
        // Adds the shifted symbols under their key's code, so XK_exclam gives 18 just as XK_1
        // does.
        for (const auto& [code, sym] : shiftedTable()) {
            map.emplace(sym, static_cast<std::uint16_t>(code));
        }
        return map;
    }();
    const auto it = reverse.find(keysym);
    return it != reverse.end() ? std::optional<std::uint16_t>(it->second) : std::nullopt;
}

namespace {
// These are bit positions of the X protocol's modifier state and must keep its values. Lock, bit
// 1, and Mod2, bit 4, which usually carries NumLock, are not among them.
constexpr unsigned int xShiftMask = 1U << 0;
constexpr unsigned int xControlMask = 1U << 2;
constexpr unsigned int xMod1Mask = 1U << 3;
constexpr unsigned int xMod4Mask = 1U << 6;
}  // namespace

// Each stored bit is tested by itself and the results are joined: 0x300 has 0x100 and 0x200 set,
// which gives Control (4) and Shift (1), so 5. Bits other than the four tested here are ignored,
// and 0 gives 0.
std::uint32_t xModifiersForKeyCode(std::uint32_t carbonModifiers) {
    std::uint32_t mask = 0;
    mask |= (carbonModifiers & 0x100) != 0 ? xControlMask : 0;
    mask |= (carbonModifiers & 0x200) != 0 ? xShiftMask : 0;
    mask |= (carbonModifiers & 0x800) != 0 ? xMod1Mask : 0;
    mask |= (carbonModifiers & 0x1000) != 0 ? xMod4Mask : 0;
    return mask;
}

// Takes the state field of an X event. A state of 5, Shift and Control, becomes shiftFlag with
// commandFlag. Lock and Mod2 have no branch here, so Caps Lock or NumLock being on does not alter
// the flags.
std::uint64_t inputFlagsForXState(unsigned int state) {
    std::uint64_t flags = 0;
    flags |= (state & xShiftMask) != 0 ? InputEvent::shiftFlag : 0;
    // The same swap as in the table, where Control_L has code 55, the Command key; changing one
    // without the other would make a modifier key and its flag disagree.
    flags |= (state & xControlMask) != 0 ? InputEvent::commandFlag : 0;
    flags |= (state & xMod1Mask) != 0 ? InputEvent::optionFlag : 0;
    flags |= (state & xMod4Mask) != 0 ? InputEvent::controlFlag : 0;
    return flags;
}

}  // namespace glimmet::KeyCodeKeysyms
