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

}  // namespace
}  // namespace glimmet
