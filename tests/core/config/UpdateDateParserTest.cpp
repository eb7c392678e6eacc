/*
 * Feeds update timestamps to the date parser and compares the resulting instant, printed in UTC
 * with milliseconds, or checks that none comes back.
 */
#include <gtest/gtest.h>

#include "core/config/UpdateDateParser.h"

namespace glimmet {
namespace {

TEST(UpdateDateParserTest, AcceptsTheThreeShapes) {
    struct Case {
        std::string text;
        std::optional<std::string> instant;  // as ISO text with milliseconds
    };
    // An offset is taken off to reach UTC: 08:00:00.5-01:30 becomes 09:30:00.500, and
    // 08:00:00+08:00 becomes midnight. The ideographic space has a literal of its own because its
    // hex escape would swallow the digits of 2024.
    const Case cases[] = {
        {"2025-03-01T08:00:00.250Z", "2025-03-01T08:00:00.250Z"},
        {"2025-03-01T08:00:00Z", "2025-03-01T08:00:00.000Z"},
        {"2025-03-01T08:00:00+08:00", "2025-03-01T00:00:00.000Z"},
        {"2025-03-01T08:00:00.5-01:30", "2025-03-01T09:30:00.500Z"},
        {"2025-03-01", "2025-03-01T00:00:00.000Z"},
        {"  2025-03-01T08:00:00Z \n", "2025-03-01T08:00:00.000Z"},
        {"\xE3\x80\x80"
         "2024-02-29\xC2\xA0",
         "2024-02-29T00:00:00.000Z"},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"yesterday", std::nullopt},
        {"2025-03-01T08:00:00", std::nullopt},       // a date-time needs its zone
        {"2025-03-01T08:00:00.Z", std::nullopt},     // a point needs digits
        {"2025-03-01T08:00:00+0800", std::nullopt},  // zone needs its colon
        {"2025-02-30", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-3-1", std::nullopt},
        {"2025-03-01 08:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = UpdateDateParser::parseISO8601(c.text);
        // Stops at the first disagreement, so c.instant is dereferenced below only when both
        // values are present.
        ASSERT_EQ(parsed.has_value(), c.instant.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->iso8601WithMilliseconds(), *c.instant) << c.text;
        }
    }
}

}  // namespace
}  // namespace glimmet
