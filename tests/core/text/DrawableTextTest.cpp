/*
 * Checks the text clean-up done before drawing and the counting of characters as a reader
 * perceives them. The first test compares whole strings after escape sequences and controls are
 * removed; the second compares counts, where several code points may form one character.
 */
#include <gtest/gtest.h>

#include "core/text/DrawableText.h"

namespace glimmet {
namespace {

struct DrawableCase {
    const char* name;
    std::string input;
    std::string drawn;
};

TEST(DrawableText, DropsEscapeSequencesAndControlsButKeepsTabsAndLineFeeds) {
    // Some literals are split in two because a hex escape swallows each hex digit that follows:
    // "\x1b7b" would be one escape and not ESC, "7", "b". The NUL row passes a length, since
    // building from the bare literal would stop at the zero byte.
    const std::vector<DrawableCase> cases = {
        {"plain", "Hello 世界\tnext\nline", "Hello 世界\tnext\nline"},
        {"colour CSI", "\x1b[31mred\x1b[0m text", "red text"},
        {"cursor moves", "a\x1b[2J\x1b[10;20Hb", "ab"},
        {"private CSI", "x\x1b[?1049hy", "xy"},
        {"OSC title with BEL", "\x1b]0;owned\x07visible", "visible"},
        {"OSC link with ST", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"unterminated OSC swallows the rest", "before\x1b]2;title and more", "before"},
        {"two-byte ESC",
         "a\x1b"
         "7b\x1b"
         "cc",
         "abc"},
        {"charset designation", "a\x1b(Bb", "ab"},
        {"8-bit CSI",
         "a\xc2\x9b"
         "31mb",
         "ab"},
        {"8-bit OSC",
         "a\xc2\x9d"
         "0;t\xc2\x9c"
         "b",
         "ab"},
        {"carriage return, backspace, bell, DEL",
         "ab\rc\bd\x07\x7f"
         "e",
         "abcde"},
        {"C1 control",
         "a\xc2\x85"
         "b",
         "ab"},
        {"NUL", std::string("a\0b", 3), "ab"},
        {"trailing ESC", "a\x1b", "a"},
        {"invalid UTF-8",
         "a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},
    };
    for (const DrawableCase& c : cases) {
        EXPECT_EQ(drawableText(c.input), c.drawn) << c.name;
    }
}

// Line ends need care: CR LF counts once, so "你好\r\n" gives 3, while a lone CR counts by itself.
TEST(DrawableText, CountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(""), 0U);
    EXPECT_EQ(characterCount("abc"), 3U);
    EXPECT_EQ(characterCount("e\xcc\x81"), 1U);                         // e + combining acute
    EXPECT_EQ(characterCount("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), 1U);  // thumbs up + skin tone
    EXPECT_EQ(characterCount("你好\r\n"), 3U);
    // ASCII alone is a character a byte, but for CR LF; anything else in it is segmented.
    EXPECT_EQ(characterCount("a\r\nb\tc"), 5U);
    EXPECT_EQ(characterCount("a\rb"), 3U);
    EXPECT_EQ(characterCount(std::string(100000, 'x') + "\n"), 100001U);
    // A single accent after a long ASCII run must still join its letter: 1000 + 1 characters,
    // although the text holds 1002 code points.
    EXPECT_EQ(characterCount(std::string(1000, 'x') + "e\xcc\x81"), 1001U);
}

}  // namespace
}  // namespace glimmet
