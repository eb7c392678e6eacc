#include <gtest/gtest.h>

#include "core/text/detail/EnclosingPair.h"

namespace glimmet {
namespace {

TEST(EnclosingPairTest, UnwrapsTheSixPairsLayerByLayer) {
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
