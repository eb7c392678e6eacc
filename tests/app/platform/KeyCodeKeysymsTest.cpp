/*
 * Pins the translation between the hotkeys' key codes and X11 keysyms, and between their modifier
 * bits and X's modifier mask. Several keysyms may share one key code, but a key code gives back a
 * single keysym, the unshifted one. Keysyms and codes without a counterpart give an empty
 * optional.
 */
#include <gtest/gtest.h>

#include <ios>
#include <utility>

#include "app/platform/InputEventTap.h"
#include "app/platform/linux/KeyCodeKeysyms.h"

namespace glimmet {
namespace {

TEST(KeyCodeKeysymsTest, KeyCodesRoundTripThroughKeysyms) {
    // Every named key of the hotkey labels, plus the modifier keys, has a keysym that maps back.
    for (std::uint32_t code = 0; code < 127; ++code) {
        // Codes without a keysym are passed over here, so the list below names codes that must
        // have one.
        const auto keysym = KeyCodeKeysyms::keysymForKeyCode(code);
        if (keysym) {
            EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(*keysym), code) << code;
        }
    }
    for (const std::uint32_t code :
         {0u, 8u, 9u, 49u, 36u, 53u, 122u, 90u, 123u, 126u, 82u, 92u, 55u, 58u, 59u}) {
        EXPECT_TRUE(KeyCodeKeysyms::keysymForKeyCode(code)) << code;
    }
    EXPECT_FALSE(KeyCodeKeysyms::keysymForKeyCode(10));
    EXPECT_EQ(KeyCodeKeysyms::keysymForKeyCode(8), 0x63u) << "c, lower case";
    // Here the two directions differ: 0x63 and 0x43 both give 8, while 8 gives only 0x63.
    EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(0x43), 8) << "C maps like c";
    EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(0xffe3), 55) << "Control_L is Command";
    EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(0xffeb), 59) << "Super_L is Control";
    EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(0xffe9), 58) << "Alt_L is Option";
    EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(0xff96), 86) << "KP_Left is keypad 4 without NumLock";
    // The answer must be empty and not 0, because 0 is itself a valid key code, as the list above
    // shows.
    EXPECT_FALSE(KeyCodeKeysyms::keyCodeForKeysym(0x20ac));
}

TEST(KeyCodeKeysymsTest, ShiftedSymbolsReadBackAsTheirKeysPosition) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0x21, 18} /* ! */, {0x40, 19} /* @ */,
        {0x23, 20} /* # */, {0x24, 21} /* $ */,
        {0x25, 23} /* % */, {0x5e, 22} /* ^ */,
        {0x26, 26} /* & */, {0x2a, 28} /* * */,
        {0x28, 25} /* ( */, {0x29, 29} /* ) */,
        {0x5f, 27} /* _ */, {0x2b, 24} /* + */,
        {0x7b, 33} /* { */, {0x7d, 30} /* } */,
        {0x7c, 42} /* | */, {0x3a, 41} /* : */,
        {0x22, 39} /* " */, {0x3c, 43} /* < */,
        {0x3e, 47} /* > */, {0x3f, 44} /* ? */,
        {0x7e, 50} /* ~ */, {0xfe20, 48} /* ISO_Left_Tab */,
    };
    for (const auto& [keysym, code] : cases) {
        EXPECT_EQ(KeyCodeKeysyms::keyCodeForKeysym(keysym), code) << std::hex << keysym;
        // Grabbed and posted by the unshifted key, so a Shift hotkey grabs the key with Shift.
        EXPECT_NE(KeyCodeKeysyms::keysymForKeyCode(code), keysym) << code;
    }
    // The full path of "!": keysym 0x21 reads as code 18, and code 18 is grabbed as 0x31, the "1"
    // on the same key.
    EXPECT_EQ(KeyCodeKeysyms::keysymForKeyCode(18), 0x31u) << "the 1 key";
}

TEST(KeyCodeKeysymsTest, ModifiersMapCtrlToCommandAndSuperToControl) {
    // In X's mask bit 0 is Shift, bit 1 Lock, bit 2 Control, bit 3 Mod1, bit 4 Mod2 and bit 6
    // Mod4. Alt, NumLock and Super usually sit on Mod1, Mod2 and Mod4.
    EXPECT_EQ(KeyCodeKeysyms::xModifiersForKeyCode(0x900), (1u << 2) | (1u << 3)) << "⌥⌘ is Ctrl+Alt";
    EXPECT_EQ(KeyCodeKeysyms::xModifiersForKeyCode(0x1200), (1u << 6) | 1u) << "⌃⇧ is Super+Shift";
    EXPECT_EQ(KeyCodeKeysyms::inputFlagsForXState(1u | (1u << 2)),
              InputEvent::shiftFlag | InputEvent::commandFlag);
    // Four bits go in and two flags come out: bits 3 and 6 count, bits 1 and 4 are dropped.
    EXPECT_EQ(KeyCodeKeysyms::inputFlagsForXState((1u << 3) | (1u << 6) | (1u << 1) | (1u << 4)),
              InputEvent::optionFlag | InputEvent::controlFlag)
        << "Caps Lock and NumLock are no modifiers";
}

}  // namespace
}  // namespace glimmet
