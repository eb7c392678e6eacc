/*
 * Checks the unicode:: functions for counting, cutting, case mapping and classifying text against
 * expected values written as literal UTF-8 bytes and code points. Counts and prefix lengths are in
 * user-perceived characters, while boundaries are byte offsets. The tests share no state, so each
 * can run alone.
 */
#include <gtest/gtest.h>

#include "core/support/Unicode.h"

namespace glimmet {
namespace {

TEST(UnicodeTest, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 2},
        {"e\xCC\x81", 1},                                     // e + combining acute
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 1},  // man ZWJ woman
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 1},              // flag
        {"ab\xE4\xBD\xA0"
         "e\xCC\x81x\r\n",
         6},  // a mark after plain characters
        {"\r\n\xE4\xBD\xA0\xCC\x81\xF0\x9F\x87\xA8", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::graphemeCount(c.text), c.count) << c.text;
        // A count capped at the real one, or just below it, is exact or stops one past the cap.
        EXPECT_EQ(unicode::graphemeCountUpTo(c.text, c.count), c.count) << c.text;
        // The count is unsigned, so taking 1 from 0 would wrap to a huge cap. For "abc", a cap of
        // 2 gives 3, one past the cap.
        if (c.count > 0) {
            EXPECT_EQ(unicode::graphemeCountUpTo(c.text, c.count - 1), c.count) << c.text;
        }
        // For "abc", a cap of 1 gives 2 and not 3: a result above the cap says only that there is
        // more.
        if (c.count > 1) {
            EXPECT_EQ(unicode::graphemeCountUpTo(c.text, c.count - 2), c.count - 1) << c.text;
        }
    }
    EXPECT_EQ(unicode::graphemeCountUpTo("a\r\n\r\nb", 0), 1u);
    EXPECT_EQ(unicode::graphemeCountUpTo("a\r\n\r\nb", 10), 4u);
    EXPECT_EQ(unicode::graphemePrefix("e\xCC\x81xyz", 2), "e\xCC\x81x");
    EXPECT_EQ(unicode::graphemePrefix("ab", 5), "ab");
    // Both ends are included: "a" ends at byte 1 and the three-byte ideograph at byte 4.
    EXPECT_EQ(unicode::graphemeBoundaries("a\xE4\xBD\xA0"), (std::vector<std::size_t>{0, 1, 4}));
}

TEST(UnicodeTest, MapsCaseInTheRootLocale) {
    // The literal is split because a hex escape would swallow the following "e" as another digit.
    // One sharp s becomes two letters, so mapping can change the number of characters.
    EXPECT_EQ(unicode::toUpper("stra\xC3\x9F"
                               "e"),
              "STRASSE");
    EXPECT_EQ(unicode::toLower("\xC4\xB0"), "i\xCC\x87");  // no Turkish tailoring
    EXPECT_EQ(unicode::toLower("ABC\xC3\x89"), "abc\xC3\xA9");
    EXPECT_EQ(unicode::toNFC("e\xCC\x81"), "\xC3\xA9");
}

TEST(UnicodeTest, ReportsProperties) {
    EXPECT_TRUE(unicode::hasWhiteSpaceProperty(0x3000));
    EXPECT_FALSE(unicode::hasWhiteSpaceProperty(0x200B));
    EXPECT_TRUE(unicode::isWhitespaceOrNewline(0x00A0));
    EXPECT_TRUE(unicode::isWhitespaceOrNewline(0x2028));
    EXPECT_FALSE(unicode::isWhitespaceOrNewline(U'.'));
    EXPECT_TRUE(unicode::isAlphabetic(U'\u4F60'));
    EXPECT_TRUE(unicode::isNumeric(U'\u00BD'));
    EXPECT_TRUE(unicode::isPunctuation(U'\u3002'));
    EXPECT_TRUE(unicode::isHan(U'\u4F60'));
    EXPECT_FALSE(unicode::isHan(U'a'));
}

}  // namespace
}  // namespace glimmet
