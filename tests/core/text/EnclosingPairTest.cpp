#include <gtest/gtest.h>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/Whitespace.h"

namespace glimmet {
namespace {

TEST(WhitespaceTest, TrimsWhitespaceScalarsAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"abc", "abc"},
        {"  a b  ", "a b"},
        {"\xC2\xA0x\xC2\xA0", "x"},                                // no-break space
        {"\xE3\x80\x80\xE4\xBD\xA0\xE3\x80\x80", "\xE4\xBD\xA0"},  // ideographic space
        {"\xE2\x80\xA8x\xC2\x85", "x"},                            // line separator, NEL
        {"\xE3\x80\x82", "\xE3\x80\x82"},                          // ideographic full stop stays
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                        // zero-width space has no White_Space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::trimWhitespaceAndNewlines(c.input), c.expected) << c.input;
    }
}

TEST(WhitespaceTest, UnwrapsTheSixPairsLayerByLayer) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\xE2\x80\x9C\xE4\xBD\xA0\xE5\xA5\xBD\xE2\x80\x9D", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"\"'x'\"", "x"},
        {"\" 'x' \"", "x"},
        {"<a>", "a"},
        {"`cmd`", "cmd"},
        {"\xE2\x80\x98x\xE2\x80\x99", "x"},
        {"\"", "\""},
        {"\"\"", ""},
        {"(x)", "(x)"},
        {"\"x'", "\"x'"},
        // A mark after the opening sign, or a prepended sign before the closing one, makes that
        // end another character, and the pair no longer matches.
        {"\"\xCC\x81\"", "\"\xCC\x81\""},
        {"\"\xCC\x81x\"", "\"\xCC\x81x\""},
        {"<\xE2\x80\x8Dx>", "<\xE2\x80\x8Dx>"},  // zero-width joiner
        {"'x\xD8\x80'", "'x\xD8\x80'"},          // U+0600 is prepended to what follows
        {"<a\xCC\x81>", "a\xCC\x81"},            // a mark inside does not touch the ends
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unwrapEnclosingPair(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace glimmet
