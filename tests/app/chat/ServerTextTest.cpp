/*
 * Checks how text from a server is made fit to show: cleaned and shortened, reduced to a length
 * for the log, and masked where it repeats the request's key.
 */
#include <gtest/gtest.h>

#include "app/chat/ServerText.h"

namespace glimmet {
namespace {

TEST(ServerTextTest, CleansAndBoundsShownText) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Some literals are split because a hex escape swallows following hex digits: \x85 directly
    // before "d" would be read as one number.
    const Case cases[] = {
        {"plain", 300, "plain"},
        {"  \r\n two\r\nlines\n\n ", 300, "two lines"},
        {"a\rb\tc\xC2\x85"
         "d\xE2\x80\xA8"
         "e",
         300, "a b c d e"},
        {"x\x1B[0m\x7F\xC2\x9By", 300, "x[0my"},  // ESC, DEL, C1
        {"\xE2\x80\xAE"
         "evil\xE2\x81\xA6\xE2\x80\x8F",
         300, "evil"},  // bidi overrides and marks
        {"bad \xFF byte", 300, "bad \xEF\xBF\xBD byte"},
        {"abcdef", 3, "abc…"},
        {"e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81",
         2,
         "e\xCC\x81"
         "e\xCC\x81…"},  // whole characters only
        {"abc", 3, "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerText::sanitized(c.text, c.limit), c.expected) << c.text;
    }
    // The accented "e" is two code points but counts as one character, so the total is 2.
    EXPECT_EQ(ServerText::logForm("e\xCC\x81x"), "[server text, 2 characters]");
}

TEST(ServerTextTest, KeySentWithTheRequestIsNeverQuotedBack) {
    struct Case {
        std::string text;
        std::optional<std::string> secret;
        std::string expected;
    };
    // Each full occurrence is masked, even back to back, while a mere prefix of the key stays. A
    // secret as short as "abc" is not masked at all.
    const Case cases[] = {
        {"Invalid key sk-abc123 (sk-abc123)", "sk-abc123", "Invalid key •••• (••••)"},
        {"Bearer sk-abc123sk-abc123", "sk-abc123", "Bearer ••••••••"},
        {"sk-abc12 is near", "sk-abc123", "sk-abc12 is near"},
        {"no key here", std::nullopt, "no key here"},
        {"a short abc", "abc", "a short abc"},  // no real key: ordinary words stay
        {"", "sk-abc123", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerText::withoutSecret(c.text, c.secret), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace glimmet
