#include <gtest/gtest.h>

#include "core/update/UpdateURL.h"

namespace glimmet {
namespace {

TEST(UpdateURLTest, SplitsAbsoluteAddresses) {
    struct Case {
        std::string text;
        std::optional<std::string> absolute;  // absent: not an address
        std::string scheme;
        std::optional<std::string> host;
        std::string extension;
    };
    const Case cases[] = {
        {"https://a.example/dl/p.tar.gz?x=1.zip#f.dmg", "https://a.example/dl/p.tar.gz?x=1.zip#f.dmg",
         "https", "a.example", "gz"},
        {"HTTPS://A.example", "https://A.example/", "https", "A.example", ""},
        {"http://[::1]:8080/p.zip", "http://[::1]:8080/p.zip", "http", "[::1]", "zip"},
        {"ftp://h/p.", "ftp://h/p.", "ftp", "h", ""},
        {"https://h/dl/p%2Etar%2Egz", "https://h/dl/p%2Etar%2Egz", "https", "h", "gz"},
        {"https://h/dl/p.%7a%69p", "https://h/dl/p.%7a%69p", "https", "h", "zip"},
        {"https://h/dl/p.a%2", "https://h/dl/p.a%2", "https", "h", "a%2"},
        {"file:///tmp/x.zip", "file:///tmp/x.zip", "file", std::nullopt, "zip"},
        // An empty authority has no host, whatever follows it.
        {"https:///evil.example/p", "https://evil.example/p", "https", std::nullopt, ""},
        // Nor has an address whose scheme is not followed by "//".
        {"https:/evil.example/p", "https://evil.example/p", "https", std::nullopt, ""},
        {"https:/u:p@evil.example/p", "https://u:p@evil.example/p", "https", std::nullopt, ""},
        {"https://", std::nullopt, "", std::nullopt, ""},
        {"a.example/p", std::nullopt, "", std::nullopt, ""},
        {"mailto:a@b", std::nullopt, "", std::nullopt, ""},
        {"https://a.example/with space", std::nullopt, "", std::nullopt, ""},
        {std::string("https://a.example/\0x", 20), std::nullopt, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto url = UpdateURL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.absolute.has_value()) << c.text;
        if (!url) {
            continue;
        }
        EXPECT_EQ(url->scheme, c.scheme) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->pathExtension(), c.extension) << c.text;
        if (c.host) {
            EXPECT_EQ(url->absoluteString, *c.absolute) << c.text;
            // The normalised text reads back to the same address.
            EXPECT_EQ(UpdateURL::parse(url->absoluteString), url) << c.text;
        }
    }
    const auto credentials = UpdateURL::parse("https://u:p@a.example/");
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->user, "u");
    EXPECT_EQ(credentials->password, "p");
    EXPECT_EQ(UpdateURL::parse("https://a.example/")->user, std::nullopt);
    EXPECT_EQ(UpdateURL::parse("https:/u:p@a.example/")->user, std::nullopt);
}

}  // namespace
}  // namespace glimmet
