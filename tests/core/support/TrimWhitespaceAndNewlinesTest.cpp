#include <gtest/gtest.h>

#include <string>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

TEST(TrimWhitespaceAndNewlinesTest, TrimsThePlatformSetAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\x0B\x0C", ""},
        {"  a b  ", "a b"},
        {"\xC2\x85x\xE2\x80\xA9", "x"},                              // NEL, paragraph separator
        {"\xC2\xA0x\xE3\x80\x80", "x"},                              // no-break space, ideographic space
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space stays
        {"a\n b", "a\n b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::trimWhitespaceAndNewlines(c.input), c.expected) << c.input;
    }
}

TEST(TrimWhitespaceAndNewlinesTest, TrimsWhitespaceScalarsAtBothEnds) {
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

}  // namespace
}  // namespace glimmet
