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

}  // namespace
}  // namespace glimmet
