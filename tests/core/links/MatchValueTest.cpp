#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/links/detail/MatchValue.h"

namespace glimmet::URLMatcher {
namespace {

TEST(MatchValueTest, EveryFormGivesTheSameTextThroughEveryAccessor) {
    const std::string text = "See HTTPS://Example.COM/Path and mail Ops@Example.Net";
    const std::string_view bytes = text;
    struct Case {
        MatchValue value;
        std::string expected;
    };
    const Case cases[] = {
        {MatchValue(std::string("held text")), "held text"},
        {MatchValue("literal"), "literal"},
        {MatchValue(), ""},
        {MatchValue::joined({}, bytes.substr(4, 24)), "HTTPS://Example.COM/Path"},
        {MatchValue::joined("mailto:", bytes.substr(38)), "mailto:Ops@Example.Net"},
        {MatchValue::joined("https://", {}), "https://"},
        {MatchValue::asciiLowered(bytes.substr(12, 11)), "example.com"},
        {MatchValue::asciiLowered({}), ""},
    };
    for (const Case& c : cases) {
        // A buffer left over from a longer value must not leak into a shorter one.
        std::string buffer = "a much longer text left in the buffer by the value before";
        EXPECT_EQ(c.value.view(buffer), c.expected);
        EXPECT_EQ(c.value.str(), c.expected);
        EXPECT_EQ(static_cast<std::string>(c.value), c.expected);
        MatchValue moved = c.value;
        EXPECT_EQ(moved.take(), c.expected);
        EXPECT_EQ(c.value, MatchValue(c.expected));
    }
}

TEST(MatchValueTest, LoweringLeavesNonASCIIBytesAlone) {
    const std::string text =
        "B\xC3\x9C"
        "CHER.De";
    EXPECT_EQ(MatchValue::asciiLowered(text).str(),
              "b\xC3\x9C"
              "cher.de");
}

}  // namespace
}  // namespace glimmet::URLMatcher
