/*
 * Checks how one piece of selected text becomes a link that can be opened.
 * normalizeOpenableURLString is driven by a table that runs from enclosing quotes to schemes, bare
 * hosts and addresses, and an absent result means the selection is not one link. The steps with
 * rules of their own, such as peeling quotes, repairing the colon and escaping the zone, are then
 * tested alone, and resolveOpenableURL is tested on finished links and on text that is none.
 */
#include <gtest/gtest.h>

#include "core/text/links/OpenableURL.h"

namespace glimmet::URLMatcher {
namespace {

using Optional = std::optional<std::string>;

TEST(OpenableURLTest, NormalizesOneSelection) {
    struct Case {
        std::string text;
        Optional expected;
    };
    // These two pin the length limit of a scheme name: 32 letters before "://x" pass unchanged and
    // 33 give no link.
    const std::string scheme32(32, 'a');
    const std::string scheme33(33, 'a');
    const std::vector<Case> cases{
        // Quotes, brackets and spaces around a link go, layer by layer.
        {"  \xE2\x80\x9Chttps://example.com/a\xE2\x80\x9D  ", "https://example.com/a"},
        {"(\"https://example.com/a\")", "https://example.com/a"},
        {"\xE3\x80\x8Ahttps://example.com\xE3\x80\x8B", "https://example.com"},
        {"<https://example.com>", "https://example.com"},
        {"https://example.com/a.", "https://example.com/a"},
        // A quote on one side only stays, so the scheme then starts with it.
        {"\"https://example.com\".", std::nullopt},
        {"\"https://example.com", std::nullopt},
        // Full-width colon after a web scheme.
        {"https\xEF\xBC\x9A//example.com/x", "https://example.com/x"},
        {"see https\xEF\xBC\x9A//example.com", std::nullopt},
        // Letter case is kept.
        {"HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path"},
        {"http://[fe80::1%en0]/", "http://[fe80::1%25en0]/"},
        {"https://", std::nullopt},
        // Other schemes pass unchecked unless a third slash follows.
        {"vscode://file/x", "vscode://file/x"},
        {"vscode:///x", std::nullopt},
        {"3d://x", std::nullopt},
        {scheme32 + "://x", scheme32 + "://x"},
        {scheme33 + "://x", std::nullopt},
        // Schemes without "//".
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"magnet:xt", std::nullopt},
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {"tel:+1555", "tel:+1555"},
        // Scheme-relative and bare hosts.
        {"///x", std::nullopt},
        {"//example.com/a", "https://example.com/a"},
        {"//10.0.0.1/a", "http://10.0.0.1/a"},
        {"//", std::nullopt},
        {"example.com", "https://example.com"},
        {"example.com:80/x", "http://example.com:80/x"},
        {"example.com:8080", "https://example.com:8080"},
        {"10.0.0.1", "http://10.0.0.1"},
        {"10.0.0.1:443", "https://10.0.0.1:443"},
        {"10.0.0.1:8443/x", "https://10.0.0.1:8443/x"},
        {"localhost:3000", "http://localhost:3000"},
        {"fe80::1", "http://[fe80::1]"},
        {"fe80::1%en0", "http://[fe80::1%25en0]"},
        {"fe80::/64", std::nullopt},
        {"fe80::1/x", "http://[fe80::1]/x"},
        {"someone@example.com", "mailto:someone@example.com"},
        // Not one link.
        {"name=bob@example.com", std::nullopt},
        {".bob@example.com", std::nullopt},
        {"example .com", std::nullopt},
        {"hello world", std::nullopt},
        {"hello", std::nullopt},
        {"", std::nullopt},
        {"  \"\" ", std::nullopt},
        {"(((", std::nullopt},
    };
    for (const auto& c : cases) {
        // The optionals are compared whole, so an empty string would not pass where no result is
        // expected.
        EXPECT_EQ(normalizeOpenableURLString(c.text), c.expected) << c.text;
    }
}

TEST(OpenableURLTest, StripEnclosingQuotesCountsCharactersNotBytes) {
    // A layer needs two separate characters: a pair with nothing inside peels to the empty string,
    // while a lone quote cannot be both opener and closer and stays.
    EXPECT_EQ(stripEnclosingQuotes("\"\""), "");
    EXPECT_EQ(stripEnclosingQuotes("\""), "\"");
    // Spaces go between layers too: the brackets, the spaces inside them, the quotes and the
    // spaces inside those are removed in turn until x is left.
    EXPECT_EQ(stripEnclosingQuotes("( ' x ' )"), "x");
    EXPECT_EQ(stripEnclosingQuotes("'x\""), "'x\"");
    // A combining mark on the closing quote makes it another character.
    EXPECT_EQ(stripEnclosingQuotes("\"x\"\xCC\x81"), "\"x\"\xCC\x81");
    EXPECT_EQ(stripEnclosingQuotes("\"\xCC\x81x\""), "\"\xCC\x81x\"");
    // Deep nesting is peeled in linear time.
    const std::string deep = std::string(20000, '(') + "x" + std::string(20000, ')');
    // Twenty thousand layers must all go, so peeling may not stop at a fixed depth.
    EXPECT_EQ(stripEnclosingQuotes(deep), "x");
}

TEST(OpenableURLTest, Helpers) {
    // The letter case of the scheme survives the repair, and a scheme such as ssh keeps its
    // full-width colon.
    EXPECT_EQ(repairFullwidthSchemeSeparator("FTP\xEF\xBC\x9A//x"), "FTP://x");
    EXPECT_EQ(repairFullwidthSchemeSeparator("ssh\xEF\xBC\x9A//x"), "ssh\xEF\xBC\x9A//x");
    EXPECT_TRUE(isValidSchemeName("a+b-c.d"));
    EXPECT_FALSE(isValidSchemeName(""));
    EXPECT_FALSE(isValidSchemeName("a_b"));
    EXPECT_TRUE(hasNonHierarchicalSchemeForm("SMS:1"));
    // Something must follow the colon: "SMS:1" has the form, "sms:" alone does not.
    EXPECT_FALSE(hasNonHierarchicalSchemeForm("sms:"));
    EXPECT_FALSE(hasNonHierarchicalSchemeForm("http:x"));
    EXPECT_TRUE(
        containsWhitespace("a\xC2\xA0"
                           "b"));
    EXPECT_FALSE(containsWhitespace("ab"));
    EXPECT_EQ(escapeZoneInAuthority("http://x/[fe80::1%en0]", 7), "http://x/[fe80::1%en0]");
    EXPECT_EQ(escapeZoneInAuthority("http://[fe80::1%en0]/", 7), "http://[fe80::1%25en0]/");
}

TEST(OpenableURLTest, ResolvesStrictlyThenEncoding) {
    const auto strict = resolveOpenableURL("https://example.com/a?b=c#d");
    ASSERT_TRUE(strict);
    EXPECT_EQ(strict->host, "example.com");
    EXPECT_EQ(strict->string(), "https://example.com/a?b=c#d");

    // A path with characters a strict parse refuses is percent-encoded.
    const auto encoded = resolveOpenableURL("https://example.com/a|b/\xE4\xBE\x8B");
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->string(), "https://example.com/a%7Cb/%E4%BE%8B");

    EXPECT_FALSE(resolveOpenableURL("not a link"));
}

}  // namespace
}  // namespace glimmet::URLMatcher
