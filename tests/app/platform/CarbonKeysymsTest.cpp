/*
 * Checks the translation between Carbon key codes and modifiers and those of X11. Key codes are
 * sent to keysyms and back, and modifier masks are turned from Carbon to X and from X to the
 * program's input flags. Both directions have to agree on the same swap, with Ctrl as Command and
 * Super as Control.
 */
#include <gtest/gtest.h>

#include "app/platform/InputEventTap.h"
#include "app/platform/linux/CarbonKeysyms.h"

namespace glimmet {
namespace {

TEST(CarbonKeysymsTest, KeyCodesRoundTripThroughKeysyms) {
    // Every named key of the hotkey labels, plus the modifier keys, has a keysym that maps back.
    for (std::uint32_t code = 0; code < 127; ++code) {
        const auto keysym = CarbonKeysyms::keysymForKeyCode(code);
        // Codes without a keysym are passed over, so this loop alone would accept an empty table;
        // the list below names codes that must have one. A keysym shared by two codes fails here,
        // as it can lead back to just one of them.
        if (keysym) {
            EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(*keysym), code) << code;
        }
    }
    for (const std::uint32_t code :
         {0u, 8u, 9u, 49u, 36u, 53u, 122u, 90u, 123u, 126u, 82u, 92u, 55u, 58u, 59u}) {
        EXPECT_TRUE(CarbonKeysyms::keysymForKeyCode(code)) << code;
    }
    EXPECT_FALSE(CarbonKeysyms::keysymForKeyCode(10));
    EXPECT_EQ(CarbonKeysyms::keysymForKeyCode(8), 0x63u) << "c, lower case";
    EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(0x43), 8) << "C maps like c";
    EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(0xffe3), 55) << "Control_L is Command";
    EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(0xffeb), 59) << "Super_L is Control";
    EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(0xffe9), 58) << "Alt_L is Option";
    EXPECT_EQ(CarbonKeysyms::keyCodeForKeysym(0xff96), 86) << "KP_Left is keypad 4 without NumLock";
    // A keysym without a key code gives no value, not a default such as 0, which is itself a valid
    // code.
    EXPECT_FALSE(CarbonKeysyms::keyCodeForKeysym(0x20ac));
}

TEST(CarbonKeysymsTest, ModifiersMapCtrlToCommandAndSuperToControl) {
    // 0x900 is 0x100 for Command plus 0x800 for Option. They become bit 2, Control in X, and bit
    // 3, which is Alt.
    EXPECT_EQ(CarbonKeysyms::xModifiersForCarbon(0x900), (1u << 2) | (1u << 3)) << "⌥⌘ is Ctrl+Alt";
    EXPECT_EQ(CarbonKeysyms::xModifiersForCarbon(0x1200), (1u << 6) | 1u) << "⌃⇧ is Super+Shift";
    EXPECT_EQ(CarbonKeysyms::inputFlagsForXState(1u | (1u << 2)),
              InputEvent::shiftFlag | InputEvent::commandFlag);
    // Four bits go in and two flags come out: bits 3 and 6 count, while the lock bits 1 and 4 are
    // dropped so that a shortcut works whether or not a lock is on.
    EXPECT_EQ(CarbonKeysyms::inputFlagsForXState((1u << 3) | (1u << 6) | (1u << 1) | (1u << 4)),
              InputEvent::optionFlag | InputEvent::controlFlag)
        << "Caps Lock and NumLock are no modifiers";
}

}  // namespace
}  // namespace glimmet
