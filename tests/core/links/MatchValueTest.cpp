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
        {MatchValue::joinedEscapingZone("http://", bytes.substr(4, 10), 5), "http://HTTPS25://Ex"},
        {MatchValue::joinedEscapingZone({}, bytes.substr(4, 5), 0), "25HTTPS"},
        {MatchValue::joinedEscapingZone({}, bytes.substr(4, 5), 5), "HTTPS25"},
        {MatchValue::joinedEscapingZone("a", {}, 3), "a25"},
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

TEST(MatchValueTest, RepeatsAreValuesOfTheSameParts) {
    // Two copies of each link at different places, so equal parts never share an address.
    const std::string text = "a.example/x b.example/x a.example/x B.example/x a.example/xy";
    const std::string_view bytes = text;
    const auto at = [&bytes](std::size_t start, std::size_t length) { return bytes.substr(start, length); };
    struct Case {
        MatchValue value;
        bool repeated;
    };
    const Case cases[] = {
        {MatchValue::joined("https://", at(0, 11)), false},
        {MatchValue::joined("https://", at(12, 11)), false},
        {MatchValue::joined("https://", at(24, 11)), true},
        // The same text from other parts, another prefix, another form, a longer stretch: new.
        {MatchValue::joined({}, "https://a.example/x"), false},
        {MatchValue::joined("http://", at(24, 11)), false},
        {MatchValue::asciiLowered(at(0, 11)), false},
        {MatchValue::asciiLowered(at(36, 11)), false},
        {MatchValue::asciiLowered(at(12, 11)), false},
        {MatchValue::joined("https://", at(48, 12)), false},
        {MatchValue::joined("https://", at(48, 11)), true},
        // An escaped zone counts with its place.
        {MatchValue::joinedEscapingZone("https://", at(0, 11), 3), false},
        {MatchValue::joinedEscapingZone("https://", at(24, 11), 3), true},
        {MatchValue::joinedEscapingZone("https://", at(24, 11), 4), false},
        {MatchValue::joinedEscapingZone("http://", at(24, 11), 3), false},
        // A held value is never taken for a repeat, even of itself.
        {MatchValue("https://a.example/x"), false},
        {MatchValue("https://a.example/x"), false},
    };
    // A filter sized for fewer values than it is given still finds every repeat.
    for (const std::size_t sized : {std::size(cases), std::size_t{1}}) {
        RepeatedValueFilter filter(sized);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(filter.repeated(cases[i].value), cases[i].repeated) << i << " sized " << sized;
        }
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
