#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/Unicode.h"
#include "core/text/Characters.h"

namespace glimmet {
namespace {

TEST(CharactersTest, SplitsIntoUserPerceivedCharacters) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(characters::split(""), V{});
    EXPECT_EQ(characters::split("a\r\nb"), (V{"a", "\r\n", "b"}));
    EXPECT_EQ(characters::split("e\xCC\x81x"), (V{"e\xCC\x81", "x"}));
    EXPECT_EQ(characters::split("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3!"),
              (V{"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", "!"}));
}

// Text of scalars that are characters on their own is split without the break iterator; the
// result must be the iterator's wherever a joining scalar turns up.
TEST(CharactersTest, SplitsMixedTextLikeTheBreakIterator) {
    const std::string texts[] = {
        "文本 café\r\nnext\rline\n",  // standalone scalars only
        "한국어 각\u11A8",            // a syllable joined by a trailing jamo
        "e\u0301 文",                 // a combining mark
        "👍🏽 ok",                // an emoji modifier
        "🇺🇸🇫🇷 flags",                 // regional indicators pair up
        "👩\u200D💻 dev",               // a zero-width-joiner sequence
        "क्षत्रिय",                     // Devanagari conjuncts
        "\u0600\u0661 prepend",       // a prepended mark
        "\xC3 bad \xFF bytes",        // ill-formed UTF-8 goes to the iterator as before
    };
    for (const std::string& text : texts) {
        std::vector<std::size_t> ends;
        std::size_t at = 0;
        characters::forEach(text, [&](std::string_view character) {
            at += character.size();
            ends.push_back(at);
        });
        std::vector<std::size_t> want = unicode::graphemeBoundaries(text);
        want.erase(want.begin());
        EXPECT_EQ(ends, want) << text;
    }
}

TEST(CharactersTest, JudgesCharactersByTheirFirstScalar) {
    struct Case {
        std::string ch;
        bool letter, number, whitespace, upper, lower;
    };
    const Case cases[] = {
        {"a", true, false, false, false, true},
        {"A", true, false, false, true, false},
        {"7", false, true, false, false, false},
        {" ", false, false, true, false, false},
        {"\r\n", false, false, true, false, false},
        {"\xE3\x80\x80", false, false, true, false, false},  // ideographic space
        {"\xE5\xAD\x97", true, false, false, false, false},  // Han: a letter without case
        {"\xC3\x89", true, false, false, true, false},
        {"E\xCC\x81", true, false, false, true, false},
        {"\xC3\x9F", true, false, false, false, true},     // ß upper-cases to SS
        {"\xC2\xBD", false, true, false, false, false},    // ½
        {"\xE2\x85\xA0", true, true, false, true, false},  // Roman numeral one: alphabetic and numeric
        {"\xC7\x85", true, false, false, false, false},    // title-case digraph Dž: neither
        {"'", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(characters::isLetter(c.ch), c.letter) << c.ch;
        EXPECT_EQ(characters::isNumber(c.ch), c.number) << c.ch;
        EXPECT_EQ(characters::isWhitespace(c.ch), c.whitespace) << c.ch;
        EXPECT_EQ(characters::isUppercase(c.ch), c.upper) << c.ch;
        EXPECT_EQ(characters::isLowercase(c.ch), c.lower) << c.ch;
    }
}

TEST(CharactersTest, SplitsLinesAtEveryBreak) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(characters::splitLines(""), V{""});
    EXPECT_EQ(characters::splitLines("a"), V{"a"});
    EXPECT_EQ(characters::splitLines("a\r\nb\n"), (V{"a", "", "b", ""}));
    EXPECT_EQ(characters::splitLines("a\x0B"
                                     "b\x0C"
                                     "c\xC2\x85"
                                     "d\xE2\x80\xA8"
                                     "e\xE2\x80\xA9"
                                     "f"),
              (V{"a", "b", "c", "d", "e", "f"}));
    // Neighbours of the break scalars' lead bytes are not breaks.
    EXPECT_EQ(characters::splitLines("\xC2\xA0\xE2\x80\xA6\t"), V{"\xC2\xA0\xE2\x80\xA6\t"});
}

}  // namespace
}  // namespace glimmet
