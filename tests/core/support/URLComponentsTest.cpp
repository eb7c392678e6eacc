#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/support/URLComponents.h"

namespace glimmet {
namespace {

TEST(URLComponentsTest, ParsesPartsAndWritesThemBack) {
    const auto url = URLComponents::parse("HTTPS://user:p%40ss@Api.Example.com:8443/v1/a%20b?x=1&y=/z#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "HTTPS");
    EXPECT_EQ(url->user, "user");
    EXPECT_EQ(url->password, "p%40ss");
    EXPECT_EQ(url->host, "Api.Example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/v1/a%20b");
    EXPECT_EQ(url->query, "x=1&y=/z");
    EXPECT_EQ(url->fragment, "frag");
    EXPECT_EQ(url->string(), "HTTPS://user:p%40ss@Api.Example.com:8443/v1/a%20b?x=1&y=/z#frag");

    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::optional<int> port;
        const char* path;
    };
    const Case cases[] = {
        {"http://[::1]:11434/v1", "[::1]", 11434, "/v1"},
        {"http://host:/v1", "host", std::nullopt, "/v1"},
        {"https://", "", std::nullopt, ""},
        {"localhost:11434", std::nullopt, std::nullopt, "11434"},  // "localhost" reads as a scheme
        {"/relative/path", std::nullopt, std::nullopt, "/relative/path"},
        {"mailto:a@b.example", std::nullopt, std::nullopt, "a@b.example"},
    };
    for (const Case& c : cases) {
        const auto parsed = URLComponents::parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
        EXPECT_EQ(parsed->path, c.path) << c.text;
        EXPECT_EQ(parsed->string(), c.text == std::string("http://host:/v1") ? "http://host/v1" : c.text);
    }
}

TEST(URLComponentsTest, RejectsWhatIsNoURL) {
    const char* const texts[] = {
        "http://exa mple.com",    "http://example.com/\xE4\xB8\xAD",
        "http://example.com/%zz", "http://example.com/%4",
        "http://host:port/",      "http://host:65536/",
        "http://[::1/",           "http://[::1]x/",
        "127.0.0.1:11434",        "http://a\nb",
        "http://h/<script>",      "http://h/a\\b",
        "http://us er@h/",        "http://h/a#b#c",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(URLComponents::parse(text)) << text;
    }
}

TEST(URLComponentsTest, EncodingModeEncodesWhatIsInvalidAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::optional<std::string> written;
    };
    const std::vector<Case> cases{
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"https://example.com/a%20b", "https://example.com/a%20b"},
        {"https://example.com/100%", "https://example.com/100%25"},
        {"https://example.com/%zz", "https://example.com/%25zz"},
        {"https://example.com/\xE4\xBE\x8B?q=\xE4\xBE\x8B#f g",
         "https://example.com/%E4%BE%8B?q=%E4%BE%8B#f%20g"},
        {"https://example.com/a#b#c", "https://example.com/a#b%23c"},
        {"https://us er@example.com/", "https://us%20er@example.com/"},
        {"https://ex ample.com/", "https://ex%20ample.com/"},
        {"https://[fe80::1%25en0]/", "https://[fe80::1%25en0]/"},
        {"mailto:a b@example.com", "mailto:a%20b@example.com"},
        // What encoding cannot mend.
        {"https://example.com:99999/", std::nullopt},
        {"https://example.com:8x/", std::nullopt},
        {"https://[zz]/", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = URLComponents::parseEncodingInvalid(c.text);
        EXPECT_EQ(url ? std::optional<std::string>(url->string()) : std::nullopt, c.written) << c.text;
        // A URL the strict parse takes comes out the same from both.
        if (const auto strict = URLComponents::parse(c.text)) {
            EXPECT_EQ(url, strict) << c.text;
        }
    }
}

// The strict reading of references (search templates check theirs with it).
TEST(URLComponentsTest, SplitsReferencesIntoParts) {
    using Part = std::optional<std::string>;
    struct Case {
        std::string text;
        Part scheme, host;
        std::optional<int> port;
        std::string path;
        Part query, fragment;
    };
    const Case cases[] = {
        {"https://u@h.example:8080/p/a?q=1&r#f", "https", "h.example", 8080, "/p/a", "q=1&r", "f"},
        {"http://", "http", "", std::nullopt, "", std::nullopt, std::nullopt},
        {"mailto:a@b.example", "mailto", std::nullopt, std::nullopt, "a@b.example", std::nullopt,
         std::nullopt},
        {"file:///tmp/x", "file", "", std::nullopt, "/tmp/x", std::nullopt, std::nullopt},
        {"x:?", "x", std::nullopt, std::nullopt, "", "", std::nullopt},
        {"http://[::1]:80", "http", "[::1]", 80, "", std::nullopt, std::nullopt},
        {"http://h:/", "http", "h", std::nullopt, "/", std::nullopt, std::nullopt},
        {"a/b:c", std::nullopt, std::nullopt, std::nullopt, "a/b:c", std::nullopt, std::nullopt},
        {"//h/p", std::nullopt, "h", std::nullopt, "/p", std::nullopt, std::nullopt},
        {"x:#a?b/c", "x", std::nullopt, std::nullopt, "", std::nullopt, "a?b/c"},
        {"", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto uri = URLComponents::parse(c.text);
        ASSERT_TRUE(uri.has_value()) << c.text;
        EXPECT_EQ(uri->scheme, c.scheme) << c.text;
        EXPECT_EQ(uri->host, c.host) << c.text;
        EXPECT_EQ(uri->port, c.port) << c.text;
        EXPECT_EQ(uri->path, c.path) << c.text;
        EXPECT_EQ(uri->query, c.query) << c.text;
        EXPECT_EQ(uri->fragment, c.fragment) << c.text;
    }
}

TEST(URLComponentsTest, RefusesWhatTheGrammarDoesNotAllow) {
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
        EXPECT_EQ(URLComponents::parse(text).has_value(), false) << text;
    }
}

TEST(URLComponentsTest, AcceptsEveryFormOfIPv6Literal) {
    const char* const valid[] = {
        "http://[1:2:3:4:5:6:7:8]/", "http://[::]/",        "http://[1::]/",   "http://[1:2:3:4:5:6:7::]/",
        "http://[::ffff:1.2.3.4]/",  "http://[fe80::1:2]/", "http://[v7.a:b]/"};
    for (const char* text : valid) {
        EXPECT_TRUE(URLComponents::parse(text).has_value()) << text;
    }
    EXPECT_FALSE(URLComponents::parse("http://[1:2:3:4:5:6:7:8::]/").has_value());
    EXPECT_FALSE(URLComponents::parse("http://[1:2:3:4:5:6:7]/").has_value());
}

TEST(URLComponentsTest, ChecksSchemeSyntax) {
    EXPECT_TRUE(URLComponents::isValidScheme("a"));
    EXPECT_TRUE(URLComponents::isValidScheme("coap+tcp"));
    EXPECT_TRUE(URLComponents::isValidScheme("x-1.b"));
    EXPECT_FALSE(URLComponents::isValidScheme(""));
    EXPECT_FALSE(URLComponents::isValidScheme("1a"));
    EXPECT_FALSE(URLComponents::isValidScheme("+a"));
    EXPECT_FALSE(URLComponents::isValidScheme("a_b"));
}

}  // namespace
}  // namespace glimmet
