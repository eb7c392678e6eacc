/*
 * Runs parseUriReference and isValidUriScheme over tables of accepted and refused text. A parsed
 * reference has a path in every case, while scheme, host, port, query and fragment are optional,
 * and the tests hold absent and empty apart. The refusals cover characters, percent escapes,
 * ports, bracketed hosts and schemes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/support/UriReference.h"

namespace glimmet {
namespace {

using Part = std::optional<std::string>;

// Copies the view into an owning string so it compares directly with the table's type. An absent
// part stays nullopt and does not become "".
Part part(const std::optional<std::string_view>& v) {
    return v ? Part(std::string(*v)) : std::nullopt;
}

TEST(UriReferenceTest, SplitsIntoParts) {
    struct Case {
        std::string text;
        Part scheme, host, port;
        std::string path;
        Part query, fragment;
    };
    const Case cases[] = {
        {"https://u@h.example:8080/p/a?q=1&r#f", "https", "h.example", "8080", "/p/a", "q=1&r", "f"},
        {"http://", "http", "", std::nullopt, "", std::nullopt, std::nullopt},
        {"mailto:a@b.example", "mailto", std::nullopt, std::nullopt, "a@b.example", std::nullopt,
         std::nullopt},
        {"file:///tmp/x", "file", "", std::nullopt, "/tmp/x", std::nullopt, std::nullopt},
        {"x:?", "x", std::nullopt, std::nullopt, "", "", std::nullopt},
        {"http://[::1]:80", "http", "[::1]", "80", "", std::nullopt, std::nullopt},
        {"http://h:/", "http", "h", "", "/", std::nullopt, std::nullopt},
        {"a/b:c", std::nullopt, std::nullopt, std::nullopt, "a/b:c", std::nullopt, std::nullopt},
        {"//h/p", std::nullopt, "h", std::nullopt, "/p", std::nullopt, std::nullopt},
        {"x:#a?b/c", "x", std::nullopt, std::nullopt, "", std::nullopt, "a?b/c"},
        {"", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto uri = parseUriReference(c.text);
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(uri.has_value()) << c.text;
        EXPECT_EQ(part(uri->scheme), c.scheme) << c.text;
        EXPECT_EQ(part(uri->host), c.host) << c.text;
        EXPECT_EQ(part(uri->port), c.port) << c.text;
        EXPECT_EQ(uri->path, c.path) << c.text;
        EXPECT_EQ(part(uri->query), c.query) << c.text;
        EXPECT_EQ(part(uri->fragment), c.fragment) << c.text;
    }
}

TEST(UriReferenceTest, RefusesWhatTheGrammarDoesNotAllow) {
    // A percent sign needs two hex digits, so "%4" fails as "%GG" does. "::" may appear once in an
    // address, a group has at most four hex digits, and a dotted part stops at 255. "1a:b" fails
    // both ways: a scheme cannot start with a digit, and a relative path cannot have a colon in
    // its first segment.
    const char* const invalid[] = {
        "http://a b",
        "http://h/%",
        "http://h/%4",
        "http://h/%GG",
        "http://h/{x}",
        "http://h/a\"b",
        "http://h/\xC3\xA9",
        "http://h:8a/",
        "http://h#a#b",
        "http://[::1",
        "http://[1::2::3]/",
        "http://[::12345]/",
        "http://[1.2.3.4]/",
        "http://[::1.2.3.256]/",
        "http://u@v@h/",
        "1a:b",
        "a:b/c:d?x|y",
        "http://h/\\",
        "c:d:e^",
        ":x",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(parseUriReference(text).has_value(), false) << text;
    }
}

TEST(UriReferenceTest, AcceptsEveryFormOfIPv6Literal) {
    // An address has eight groups. "::" fills in the missing ones, even a single one as in
    // "1:2:3:4:5:6:7::", and a dotted IPv4 tail counts as two. "v7.a:b" is the grammar's form for
    // future address versions.
    const char* const valid[] = {
        "http://[1:2:3:4:5:6:7:8]/", "http://[::]/",        "http://[1::]/",   "http://[1:2:3:4:5:6:7::]/",
        "http://[::ffff:1.2.3.4]/",  "http://[fe80::1:2]/", "http://[v7.a:b]/"};
    for (const char* text : valid) {
        EXPECT_TRUE(parseUriReference(text).has_value()) << text;
    }
    // Eight groups leave nothing for "::" to stand for, and seven without it are one short.
    EXPECT_FALSE(parseUriReference("http://[1:2:3:4:5:6:7:8::]/").has_value());
    EXPECT_FALSE(parseUriReference("http://[1:2:3:4:5:6:7]/").has_value());
}

TEST(UriReferenceTest, ChecksSchemeSyntax) {
    EXPECT_TRUE(isValidUriScheme("a"));
    EXPECT_TRUE(isValidUriScheme("coap+tcp"));
    EXPECT_TRUE(isValidUriScheme("x-1.b"));
    EXPECT_FALSE(isValidUriScheme(""));
    EXPECT_FALSE(isValidUriScheme("1a"));
    EXPECT_FALSE(isValidUriScheme("+a"));
    EXPECT_FALSE(isValidUriScheme("a_b"));
}

}  // namespace
}  // namespace glimmet
