/*
 * Checks how a key code and modifier mask become a stored key name and a Linux label.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

TEST(HotkeyKeyNamesTest, LabelsNameTheKeyByItsPositionWhateverShiftPrints) {
    // Shift+1 is recorded as the "1" key with Shift; the label never shows the shifted "!".
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        const char* stored;
        const char* linux;
    };
    // The masks add up bit by bit: 0x100 is Ctrl, 0x200 Shift, 0x800 Alt and 0x1000 Super, so
    // 0xA00 gives "Alt+Shift". Key 48 has a symbol as its stored name but a word in the label, and
    // code 10 falls back to its number.
    const Case cases[] = {
        {18, 0x200, "1", "Shift+1"},        {19, 0x300, "2", "Ctrl+Shift+2"},
        {20, 0xA00, "3", "Alt+Shift+3"},    {24, 0x200, "=", "Shift+="},
        {27, 0x1200, "-", "Shift+Super+-"}, {33, 0x200, "[", "Shift+["},
        {41, 0x200, ";", "Shift+;"},        {42, 0x200, "\\", "Shift+\\"},
        {44, 0x900, "/", "Ctrl+Alt+/"},     {50, 0x200, "`", "Shift+`"},
        {48, 0x200, "⇥", "Shift+Tab"},      {10, 0x200, "Key(10)", "Shift+Key(10)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hotkeyKeyName(c.keyCode), c.stored) << c.keyCode;
        EXPECT_EQ(hotkeyLinuxLabel(c.keyCode, c.modifiers), c.linux) << c.keyCode;
    }
}

}  // namespace
}  // namespace glimmet
