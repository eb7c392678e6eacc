/*
 * Checks the built-in update addresses, the environment override for the feed, and the user agent
 * text. The override is resolved from a map passed in, so the tests neither read nor change the
 * real process environment.
 */
#include <gtest/gtest.h>

#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateSecurityValidator.h"

namespace glimmet {
namespace {

TEST(UpdateDefaultsTest, FeedAddressOverride) {
    const std::string fallback(UpdateDefaults::defaultFeedURLString);
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // The variable name is case-sensitive. Its value is trimmed, and a blank one counts as unset,
    // so an empty setting cannot leave the feed without an address.
    const Case cases[] = {
        {{}, fallback},
        {{{"GLIMMET_UPDATE_URL", ""}}, fallback},
        {{{"GLIMMET_UPDATE_URL", " \t\n"}}, fallback},
        {{{"GLIMMET_UPDATE_URL", "  http://127.0.0.1:8000/feed.json \n"}}, "http://127.0.0.1:8000/feed.json"},
        // Not checked here: the caller validates whatever comes back.
        {{{"GLIMMET_UPDATE_URL", "ftp://x"}}, "ftp://x"},
        {{{"glimmet_update_url", "https://x/f"}}, fallback},
        {{{"OTHER", "https://x/f"}}, fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDefaults::resolvedFeedURLString(c.environment), c.expected);
    }
}

TEST(UpdateDefaultsTest, DefaultAddressesLiveOnTheTrustedHost) {
    // Both built-in addresses must pass the same validator as foreign ones. A change to the host
    // constant alone, or to one address alone, fails here.
    const UpdateURL feed = UpdateSecurityValidator::validateFeedURL(UpdateDefaults::defaultFeedURLString);
    EXPECT_EQ(feed.host, UpdateDefaults::trustedDownloadHost);
    EXPECT_EQ(feed.path, "/glimmet/latest.json");
    const auto page =
        UpdateSecurityValidator::validateExternalPageURL(UpdateDefaults::defaultDownloadPageURLString);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->host, UpdateDefaults::trustedDownloadHost);
    EXPECT_EQ(page->path, "/glimmet/");
}

TEST(UpdateDefaultsTest, UserAgentNamesVersionAndArchitecture) {
    const std::string architecture(rawValue(UpdateArchitectures::current));
    // The pre-release stays in the user agent, while the metadata "sha.1" and the build 57 are
    // left out.
    EXPECT_EQ(UpdateDefaults::userAgent(*SemanticVersion::parse("1.4.0-beta.2+sha.1", 57)),
              "Glimmet/1.4.0-beta.2 (Linux; " + architecture + ")");
#if defined(__x86_64__)
    EXPECT_EQ(architecture, "x86_64");
#endif
}

}  // namespace
}  // namespace glimmet
