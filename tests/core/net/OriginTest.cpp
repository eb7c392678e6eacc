/*
 * Checks how a URL is reduced to scheme, host and port, and when a change of scheme counts as
 * leaving https. The parsing cases run through one table; comparison, formatting and the scheme
 * rule are checked directly.
 */
#include <gtest/gtest.h>

#include "core/net/Origin.h"

namespace glimmet {
namespace {

TEST(OriginTest, SchemeHostAndPortWithTheSchemesOwnPort) {
    const struct {
        const char* url;
        std::optional<Origin> expected;
    } cases[] = {
        {"http://Example.COM/a?b", Origin{"http", "example.com", 80}},
        {"HTTPS://example.com", Origin{"https", "example.com", 443}},
        {"https://example.com:8443/x", Origin{"https", "example.com", 8443}},
        {"http://user:pw@127.0.0.1:11434/v1", Origin{"http", "127.0.0.1", 11434}},
        {"http://[::1]:8080/", Origin{"http", "::1", 8080}},
        {"ftp://example.com/", std::nullopt},
        {"ftp://example.com:21/", Origin{"ftp", "example.com", 21}},
        {"/relative", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    // A URL with no port takes 80 for http or 443 for https, while ftp yields an origin only when
    // its port is written.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        EXPECT_EQ(Origin::of(std::string(entry.url)), entry.expected);
    }
    // The missing port becomes 80 and the path /x takes no part, so both are equal.
    EXPECT_EQ(Origin::of(std::string("http://127.0.0.1")), Origin::of(std::string("http://127.0.0.1:80/x")));
    // Both ports are 80 here, so the scheme alone must keep the two apart.
    EXPECT_NE(Origin::of(std::string("http://127.0.0.1")), Origin::of(std::string("https://127.0.0.1:80")));
    // The host is held without brackets, and they return only when a port is appended to an IPv6
    // address.
    EXPECT_EQ((Origin{"http", "::1", 8080}).hostAndPort(), "[::1]:8080");
    EXPECT_EQ((Origin{"https", "example.com", 443}).hostAndPort(), "example.com:443");
}

TEST(OriginTest, OnlyLeavingHttpsIsADowngrade) {
    EXPECT_TRUE(downgradesFromHttps("https", "http"));
    EXPECT_TRUE(downgradesFromHttps("HTTPS", "ftp"));
    EXPECT_FALSE(downgradesFromHttps("https", "HTTPS"));
    EXPECT_FALSE(downgradesFromHttps("http", "http"));
    EXPECT_FALSE(downgradesFromHttps("http", "https"));
}

}  // namespace
}  // namespace glimmet
